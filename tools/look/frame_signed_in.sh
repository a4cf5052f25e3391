#!/usr/bin/env bash
# The frame signed in (Ann Lee, 3 credits) against the stand-in services, in
# English and in Arabic, with the account menu open.
#   tools/look/frame_signed_in.sh [OUTDIR]   (after a test build; default /tmp/look-signed-in)
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/signed_in.sh" "${1:-/tmp/look-signed-in}" en:"$here/frame_signed_in.txt" ar:"$here/frame_signed_in_ar.txt"
