#!/usr/bin/env bash
# Answers that come after the user has moved on, signed in against the
# stand-in services, in English and Arabic: a VIN check answered 7 s late
# after the user went back and looked up another VIN; a refused VIN answered
# after the user went back; a plate answered "error" after the user went back
# and opened the privacy policy; a plate whose VIN the checks refuse, then the
# corrected search.
#   tools/look/late_answers.sh [OUTDIR]   (after a test build; default /tmp/look-late)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-late}"
for lang in en ar; do
  LOOK_SCENARIO=late_answers.json "$here/signed_in.sh" "$out" \
    "lookup_$lang:$here/late_lookup_$lang.txt" "incorrect_$lang:$here/late_incorrect_$lang.txt" \
    "plate_$lang:$here/late_plate_$lang.txt"
  LOOK_SCENARIO=late_plate_vin.json "$here/signed_in.sh" "$out" "plate_vin_$lang:$here/late_plate_vin_$lang.txt"
done
