#!/usr/bin/env bash
# The keyboard tour: the frame signed in (Ann Lee, 3 credits) against the
# stand-in services walked by keys alone, in English and Arabic, a picture
# after each key that moves the focus: the VIN form and Enter, the mode
# switch, the plate form and its state picker, the account menu opened,
# walked and closed, the plans, the checkout and back with Alt+Left.
#   tools/look/keys.sh [OUTDIR]   (after a test build; default /tmp/look-keys)
here="$(cd "$(dirname "$0")" && pwd)"
export LOOK_SCENARIO="${LOOK_SCENARIO:-checkout.json}"
exec "$here/signed_in.sh" "${1:-/tmp/look-keys}" en:"$here/keys_en.txt" ar:"$here/keys_ar.txt"
