#!/usr/bin/env bash
# The splash screen as a user sees it: a back end that accepts connections and
# never answers keeps the start-up loading (and the splash) on screen.
#   tools/look/splash.sh [OUTDIR]   (after a build; pictures in OUTDIR, default /tmp/look-splash)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-/tmp/look-splash}"
program="${KORVO_PROGRAM:-$repo/build-tests/runtree/korvodesktopapp}"
port=18765
home="$out/home"
mkdir -p "$home/.config/korvo"
python3 - "$repo/deploy/deployment.json" "$home/.config/korvo/deployment.json" "$port" <<'PY'
import json, re, sys
text = json.dumps(json.load(open(sys.argv[1])))
open(sys.argv[2], "w").write(re.sub(r"https://[a-z.\-]+\.invalid", "http://127.0.0.1:" + sys.argv[3], text))
PY
python3 - "$port" <<'PY' &
import socket, sys
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(64)
held = []
while True:
    held.append(s.accept()[0])
PY
server=$!
trap 'kill $server 2>/dev/null' EXIT
steps=$(mktemp)
printf 'wait 2\nshot splash\n' >"$steps"
LOOK_HOME="$home" LOOK_WAIT=20 "$repo/../shared/tools/look" "$program" "$out" "$steps"
