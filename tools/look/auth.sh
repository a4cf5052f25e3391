#!/usr/bin/env bash
# Runs the program signed out against the stand-in services (scenario
# tests/fixtures/standin/auth.json: sign-in, reset and sign-up answer), once
# per step file, each run in a fresh home of its own.
#   tools/look/auth.sh OUTDIR NAME:STEPS...   (after a test build)
# The pictures of a run go to OUTDIR/NAME; the stand-ins' log to OUTDIR-standin-NAME.log.
# LOOK_SCENARIO names another scenario file by its absolute path.
# LOOK_OFFLINE=1 starts the program with no network interface up.
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
out="$1"
shift
bin="${KORVO_LOOK_BUILD:-$repo/build-tests}"
. "$repo/tools/look/taps.sh"
for run in "$@"; do
  name="${run%%:*}"
  script="${run#*:}"
  home="$out/home-$name"
  rm -rf "$home"
  mkdir -p "$home/.config/korvo"
  "$bin/tests/bin/korvo-standin" "${LOOK_SCENARIO:-$repo/tests/fixtures/standin/auth.json}" "$home/.config/korvo/deployment.json" \
    >"$out-standin-$name.log" 2>&1 &
  standin=$!
  sleep 1
  steps=$(mktemp)
  if [ "${LOOK_OFFLINE:-0}" = 1 ]; then
    mkdir -p "$home/no-net"
    echo "env KORVO_SYSFS_NET=$home/no-net" >"$steps"
  else
    echo "env KORVO_SYSFS_NET=$repo/tests/fixtures/net/wired" >"$steps"
  fi
  look_steps "$script" "$out-taps-$name.txt" >>"$steps"
  LOOK_HOME="$home" LOOK_WAIT=20 "$repo/../shared/tools/look" "$bin/runtree/korvodesktopapp" "$out/$name" "$steps" || true
  rm -f "$steps"
  kill "$standin" 2>/dev/null || true
done
