#!/usr/bin/env bash
# The home page signed in (Ann Lee, 3 credits) against the stand-in services,
# in English and Arabic: the VIN form empty, typed, with a message, with the
# help overlay open and with the classic question; the plate form with its
# messages and with the state list open.
#   tools/look/home.sh [OUTDIR]   (after a test build; default /tmp/look-home)
here="$(cd "$(dirname "$0")" && pwd)"
exec "$here/signed_in.sh" "${1:-/tmp/look-home}" en:"$here/home_en.txt" ar:"$here/home_ar.txt"
