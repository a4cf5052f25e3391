#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite through CTest.
#   scripts/test.sh              debug build
#   scripts/test.sh --sanitize   the same with AddressSanitizer and UndefinedBehaviorSanitizer
set -euo pipefail
source "$(dirname "$0")/common.sh"

mode="debug"
if [ "${1:-}" = "--sanitize" ]; then
  mode="sanitize"
fi

bash "$repo/scripts/setup-deps.sh"

export QT_QPA_PLATFORM=offscreen
if [ "$mode" = "sanitize" ]; then
  dir="$repo/build-asan"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DKORVO_SANITIZE=ON -DKORVO_BENCH=OFF
  # Leak detection is on. Only one-time allocations of Qt and the system
  # libraries may be suppressed, by name, in tests/lsan.supp.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  dir="$repo/build-tests"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug
fi

ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 300
