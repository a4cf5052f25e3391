#!/usr/bin/env bash
# The home page signed in (Ann Lee, 3 credits) against the stand-in services,
# in English and Arabic: the VIN form empty, typed, with a message, with the
# help overlay open and with the classic question; the plate form with its
# messages and with the state list open.
#   tools/look/home.sh [OUTDIR]   (after a test build; default /tmp/look-home)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-/tmp/look-home}"
bin="$repo/build-tests"
for lang in en ar; do
  home="$out/home-$lang"
  rm -rf "$home"
  "$bin/tests/bin/korvo-standin" --seed-signed-in ann@example.com uid-ann-lee "$home" >/dev/null
  "$bin/tests/bin/korvo-standin" "$repo/tests/fixtures/standin/signed_in.json" "$home/.config/korvo/deployment.json" \
    >"$out-standin-$lang.log" 2>&1 &
  standin=$!
  sleep 1
  steps=$(mktemp)
  # Online: one wired interface that is up.
  echo "env KORVO_SYSFS_NET=$repo/tests/fixtures/net/wired" >"$steps"
  cat "$repo/tools/look/home_$lang.txt" >>"$steps"
  LOOK_HOME="$home" LOOK_WAIT=20 "$repo/../shared/tools/look" "$bin/runtree/korvodesktopapp" "$out/$lang" "$steps" || true
  rm -f "$steps"
  kill "$standin" 2>/dev/null || true
done
