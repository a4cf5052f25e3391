#!/usr/bin/env bash
# The classic-vehicle road signed in (Ann Lee, 3 credits) against the stand-in
# services: a 5-14 character VIN checked and taken as classic, the preview, the
# picker with its year, make, series and model lists, report generation and the
# free-text request form, in English and Arabic.
#   tools/look/classic.sh [OUTDIR]   (after a test build; default /tmp/look-classic)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-classic}"
export LOOK_SCENARIO=classic.json
"$here/signed_in.sh" "$out" en:"$here/classic_en.txt" ar:"$here/classic_ar.txt"
