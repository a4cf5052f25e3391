#!/usr/bin/env bash
# The incorrect-VIN screen signed in against the stand-in services: a VIN that
# both checks reject, the screen with its suggestions, a suggestion picked and
# searched, in English and Arabic.
#   tools/look/error_vin.sh [OUTDIR]   (after a test build; default /tmp/look-error-vin)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-error-vin}"
export LOOK_SCENARIO=incorrect_vin.json
"$here/signed_in.sh" "$out" en:"$here/error_vin_en.txt" ar:"$here/error_vin_ar.txt"
