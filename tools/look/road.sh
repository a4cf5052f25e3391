#!/usr/bin/env bash
# The lookup road signed in (Ann Lee, 3 credits) against the stand-in services:
# a VIN typed and checked, the vehicle found, the preview with its photo, Save
# and Delete, and a report generated, in English and Arabic; then the same VIN
# offline, and the sample and the plate form.
#   tools/look/road.sh [OUTDIR]   (after a test build; default /tmp/look-road)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-road}"
export LOOK_SCENARIO=vin_lookup.json
"$here/signed_in.sh" "$out" en:"$here/road_en.txt" ar:"$here/road_ar.txt" sample:"$here/road_sample_plate_en.txt"
LOOK_OFFLINE=1 "$here/signed_in.sh" "$out" offline:"$here/road_offline_en.txt"
