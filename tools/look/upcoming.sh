#!/usr/bin/env bash
# The upcoming-services page signed in (Ann Lee, 3 credits) against the
# stand-in services: the search form with its suggestions, then a result with
# many recalls, issues and warranty items, its sections opened, a recall and
# the upsell banner, in English and Arabic.
#   tools/look/upcoming.sh [OUTDIR]   (after a test build; default /tmp/look-upcoming)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-upcoming}"
export LOOK_SCENARIO=upcoming_services.json
"$here/signed_in.sh" "$out" en:"$here/upcoming_en.txt" ar:"$here/upcoming_ar.txt"
