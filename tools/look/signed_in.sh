#!/usr/bin/env bash
# Runs the program signed in (Ann Lee, 3 credits) against the stand-in
# services, once per step file, each run in a fresh home of its own.
#   tools/look/signed_in.sh OUTDIR NAME:STEPS...   (after a test build)
# The pictures of a run go to OUTDIR/NAME; the stand-ins' log to OUTDIR-standin-NAME.log.
# LOOK_SCENARIO names another scenario of tests/fixtures/standin (default signed_in.json),
# or one elsewhere by its absolute path;
# LOOK_OFFLINE=1 starts the program with no network interface up.
# LOOK_SEED_DECODED=N saves N decoded VINs for the user before the program starts.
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
  "$bin/tests/bin/korvo-standin" --seed-signed-in ann@example.com uid-ann-lee "$home" >/dev/null
  if [ "${LOOK_SEED_DECODED:-0}" != 0 ]; then
    "$bin/tests/bin/korvo-standin" --seed-decoded ann@example.com "$LOOK_SEED_DECODED" "$home" >/dev/null
  fi
  scenario="${LOOK_SCENARIO:-signed_in.json}"
  [ "${scenario#/}" != "$scenario" ] || scenario="$repo/tests/fixtures/standin/$scenario"
  "$bin/tests/bin/korvo-standin" "$scenario" "$home/.config/korvo/deployment.json" \
    >"$out-standin-$name.log" 2>&1 &
  standin=$!
  sleep 1
  steps=$(mktemp)
  if [ "${LOOK_OFFLINE:-0}" = 1 ]; then
    mkdir -p "$home/no-net"
    echo "env KORVO_SYSFS_NET=$home/no-net" >"$steps"
  else
    # Online: one wired interface that is up.
    echo "env KORVO_SYSFS_NET=$repo/tests/fixtures/net/wired" >"$steps"
  fi
  look_steps "$script" "$out-taps-$name.txt" >>"$steps"
  LOOK_HOME="$home" LOOK_WAIT=20 "${KORVO_LOOK_TOOL:-$repo/../shared/tools/look}" "$bin/runtree/korvodesktopapp" "$out/$name" "$steps" || true
  rm -f "$steps"
  kill "$standin" 2>/dev/null || true
done
