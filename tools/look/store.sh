#!/usr/bin/env bash
# The store purchase on this desktop (no store) and the order history, signed
# in, against the stand-in services, in English and Arabic: a VIN looked up
# with no credit left opens the store purchase from "Check records"; the
# account menu opens the order history with its many orders.
#   tools/look/store.sh [OUTDIR]   (after a test build; default /tmp/look-store)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-store}"
LOOK_SCENARIO=store_no_credits.json "$here/signed_in.sh" "$out" store_en:"$here/store_en.txt" store_ar:"$here/store_ar.txt"
LOOK_SCENARIO=order_history.json "$here/signed_in.sh" "$out" orders_en:"$here/order_history_en.txt" \
  orders_ar:"$here/order_history_ar.txt"
