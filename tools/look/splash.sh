#!/usr/bin/env bash
# The start against a back end that accepts connections and never answers, as a
# user sees it: the splash with its loading caption while the start waits, then
# the main page once the start's time for the services has run out (within 40 s).
#   tools/look/splash.sh [OUTDIR]   (after a test build; pictures in OUTDIR, default /tmp/look-splash)
# LOOK_PORT: the silent back end's port (default 19101).
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-/tmp/look-splash}"
program="${KORVO_PROGRAM:-$repo/build-tests/runtree/korvodesktopapp}"
port="${LOOK_PORT:-19101}"
home="$out/home"
rm -rf "$home"
mkdir -p "$home/.config/korvo"
# Signed in, so the start also waits for the account summary.
"$repo/build-tests/tests/bin/korvo-standin" --seed-signed-in ann@example.com uid-ann-lee "$home" >/dev/null
python3 "$repo/tests/support/silent_backend.py" "$port" "$repo/deploy/deployment.json" "$home/.config/korvo/deployment.json" &
server=$!
for _ in $(seq 1 50); do [ -s "$home/.config/korvo/deployment.json" ] && break; sleep 0.1; done
trap 'kill $server 2>/dev/null' EXIT
steps=$(mktemp)
printf 'wait 3\nshot splash\nwait 17\nshot splash_20s\nwait 18\nshot after_38s\n' >"$steps"
LOOK_HOME="$home" LOOK_WAIT=20 "$repo/../shared/tools/look" "$program" "$out" "$steps"
