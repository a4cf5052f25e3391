#!/usr/bin/env bash
# Lookups whose answers come after the user has moved on, signed in against
# the stand-in services with the Honda saved, in English and Arabic: a classic
# decode ("No" to the classic question) answered 6 s late while the user opens
# the saved Honda's specifications; an incorrect-VIN screen's suggestions
# answered 8 s late after the user went back and checked another refused VIN;
# and, signed out, a sign-in followed by My Reports and Order history, whose
# requests the stand-ins' log shows once each.
#   tools/look/late_owned.sh [OUTDIR]   (after a test build; default /tmp/look-owned)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-owned}"
for lang in en ar; do
  LOOK_SEED_DECODED=1 LOOK_SCENARIO=late_owned.json "$here/signed_in.sh" "$out" \
    "classic_$lang:$here/late_classic_$lang.txt" "suggestions_$lang:$here/late_suggestions_$lang.txt"
  "$here/auth.sh" "$out" "signin_$lang:$here/late_signin_frame_$lang.txt"
done
