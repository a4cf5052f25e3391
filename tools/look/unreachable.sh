#!/usr/bin/env bash
# A VIN lookup with a network interface up and nothing reachable (Wi-Fi without
# internet): the program runs in a network namespace of its own (unshare -n),
# where the host's interfaces still show in sysfs, so it counts as online while
# every name lookup and connection fails. The valid sample VIN must end on its
# vehicle from the offline decoder, not on "Incorrect VIN Detected".
#   tools/look/unreachable.sh [OUTDIR]   (after a test build, as root; default /tmp/look-unreachable)
set -euo pipefail
repo="$(cd "$(dirname "$0")/../.." && pwd)"
out="${1:-/tmp/look-unreachable}"
bin="${KORVO_LOOK_BUILD:-$repo/build-tests}"
home="$out/home"
rm -rf "$home"
mkdir -p "$home/.config/korvo" "$out"
"$bin/tests/bin/korvo-standin" --seed-signed-in ann@example.com uid-ann-lee "$home" >/dev/null
# The shipped addresses: none of them can be reached from inside the namespace.
cp "$repo/deploy/deployment.json" "$home/.config/korvo/deployment.json"
wrapper="$out/korvodesktopapp-unreachable"
printf '#!/bin/sh\nexec unshare -n %q "$@"\n' "$(readlink -f "$bin/runtree/korvodesktopapp")" >"$wrapper"
chmod +x "$wrapper"
steps=$(mktemp)
cat >"$steps" <<'STEPS'
wait 6
shot start
click 646 376
type 5GAKRBKD0HJ216562
click 640 466
wait 1
shot searching
wait 20
shot result
STEPS
LOOK_HOME="$home" LOOK_WAIT=20 "$repo/../shared/tools/look" "$wrapper" "$out" "$steps" || true
rm -f "$steps"
