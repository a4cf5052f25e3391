#!/usr/bin/env bash
# The account page, the support form and the privacy page, signed in (Ann Lee)
# against the stand-in services, in English and Arabic.
#   tools/look/account.sh [OUTDIR]   (after a test build; default /tmp/look-account)
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-/tmp/look-account}"
export LOOK_SCENARIO=account.json
"$here/signed_in.sh" "$out" account_en:"$here/account_en.txt" support_en:"$here/support_en.txt" \
  account_ar:"$here/account_ar.txt" support_ar:"$here/support_ar.txt"
