#!/usr/bin/env bash
# Installs what the program needs, builds the program alone (no tests, benchmarks
# or header check) and starts it. Arguments go to the program.
set -euo pipefail
source "$(dirname "$0")/common.sh"

bash "$repo/scripts/setup-deps.sh"
configure_and_build "$repo/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_TESTS=OFF -DKORVO_BENCH=OFF -DKORVO_CHECK_HEADERS=OFF
exec "$repo/build/runtree/korvodesktopapp" "$@"
