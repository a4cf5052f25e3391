#!/usr/bin/env bash
# The purchase road signed in (Ann Lee) against the stand-in services: the plans
# page, the checkout with and without a coupon, a refused card and a payment
# whose connection drops, in English and Arabic.
#   tools/look/checkout.sh [OUTDIR]   (after a test build; default /tmp/look-checkout)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-checkout}"
export LOOK_SCENARIO=checkout.json
exec "$here/signed_in.sh" "$out" en:"$here/checkout_en.txt" ar:"$here/checkout_ar.txt"
