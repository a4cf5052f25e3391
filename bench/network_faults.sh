#!/usr/bin/env bash
# The start against unhappy services, against the program at rest:
#   - the time from process start to the main page with a back end that accepts
#     connections and never answers, and with the stand-ins answering at once;
#   - the peak resident memory (VmHWM) with a 300 MB answer to the account
#     summary (with and without its Content-Length), and at rest.
# Each figure is the median of RUNS starts (default 3) on an X server of its own.
#   bench/network_faults.sh [BUILD_DIR] [RUNS]   (default build-tests, 3)
# Ports 19150-19159 for the silent back end.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
build="$(readlink -f "${1:-$repo/build-tests}")"
runs="${2:-3}"
program="$build/runtree/korvodesktopapp"
standin="$build/tests/bin/korvo-standin"
work="$(mktemp -d /tmp/korvo-net-bench.XXXXXX)"
port=19150
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -rf "$work"; }
trap cleanup EXIT

# One start: prints "seconds peak_kb" once the main page has shown and the
# program has run `settle` more seconds (so a late answer is in the peak).
start_once() {
  local home="$1" settle="$2" log="$work/run.log"
  HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" KORVO_BENCH_MAIN_PAGE=1 \
    xvfb-run -a -s "-screen 0 1600x1000x24" "$program" >"$log" 2>&1 &
  local runner=$!
  local seconds=""
  for _ in $(seq 1 900); do
    seconds=$(sed -n 's/.*korvo-main-page seconds=\([0-9.]*\).*/\1/p' "$log" | head -1)
    [ -n "$seconds" ] && break
    sleep 0.1
  done
  sleep "$settle"
  local app peak=0
  app=$(pgrep -n -f "^$program" || true)
  [ -n "$app" ] && peak=$(awk '/VmHWM/ {print $2}' "/proc/$app/status")
  kill "$app" 2>/dev/null || true
  wait "$runner" 2>/dev/null || true
  echo "${seconds:-none} $peak"
}

median() { sort -g | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

# Prints "name: main page after S s (median), peak resident P MB (median)".
measure() {
  local name="$1" home="$2" settle="$3" times=() peaks=()
  for _ in $(seq 1 "$runs"); do
    read -r s p < <(start_once "$home" "$settle")
    times+=("$s"); peaks+=("$p")
  done
  printf '%-44s main page after %6s s   peak resident %6.1f MB   (runs: %s)\n' "$name" \
    "$(printf '%s\n' "${times[@]}" | median)" "$(printf '%s\n' "${peaks[@]}" | median | awk '{print $1/1024}')" "${times[*]}"
}

# A signed-in user's home whose deployment file points at the stand-ins
# answering from `scenario`.
standin_home() {
  local name="$1" scenario="$2"
  local home="$work/$name"
  mkdir -p "$home/.config/korvo"
  "$standin" --seed-signed-in ann@example.com uid-ann-lee "$home" >/dev/null
  "$standin" "$scenario" "$home/.config/korvo/deployment.json" >/dev/null 2>&1 &
  pids+=($!)
  for _ in $(seq 1 50); do [ -s "$home/.config/korvo/deployment.json" ] && break; sleep 0.1; done
  echo "$home"
}

# The scenario with the account summary answered by a streamed 300 MB body.
python3 - "$repo/tests/fixtures/standin/signed_in.json" "$work" <<'PY'
import json, os, sys
base = json.load(open(sys.argv[1]))
for name, sized in (("huge_sized", True), ("huge_unsized", False)):
    scenario = json.loads(json.dumps(base))
    for route in scenario["routes"]:
        if route["path"] == "//api/search-page":
            route["huge_bytes"] = 300 * 1024 * 1024
            route["huge_length"] = sized
    json.dump(scenario, open(os.path.join(sys.argv[2], name + ".json"), "w"))
PY
cp -r "$repo/tests/fixtures/standin/." "$work/" 2>/dev/null || true

rest=$(standin_home rest "$repo/tests/fixtures/standin/signed_in.json")
sized=$(standin_home huge_sized "$work/huge_sized.json")
unsized=$(standin_home huge_unsized "$work/huge_unsized.json")

# A back end that takes every connection and never says a word.
silent="$work/silent"
mkdir -p "$silent/.config/korvo"
"$standin" --seed-signed-in ann@example.com uid-ann-lee "$silent" >/dev/null
python3 "$repo/tests/support/silent_backend.py" "$port" "$repo/deploy/deployment.json" "$silent/.config/korvo/deployment.json" &
pids+=($!)
for _ in $(seq 1 50); do [ -s "$silent/.config/korvo/deployment.json" ] && break; sleep 0.1; done

measure "at rest (stand-ins answer at once)" "$rest" 5
measure "back end accepts and never answers" "$silent" 2
measure "300 MB account summary with Content-Length" "$sized" 8
measure "300 MB account summary without a length" "$unsized" 8
