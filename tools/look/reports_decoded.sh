#!/usr/bin/env bash
# The reports page's decoded-VIN tab with more saved VINs than one page holds
# (16 saved; the two that already have a report are removed), its paginator
# and the second page, in English and Arabic.
#   tools/look/reports_decoded.sh [OUTDIR]   (after a test build; default /tmp/look-decoded)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-decoded}"
export LOOK_SEED_DECODED=16
"$here/signed_in.sh" "$out" en:"$here/reports_decoded_en.txt" ar:"$here/reports_decoded_ar.txt"
