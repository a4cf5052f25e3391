#!/usr/bin/env bash
# Installs what is missing, builds and runs the whole test suite through CTest.
#   scripts/test.sh              debug build with AddressSanitizer, LeakSanitizer
#                                and UndefinedBehaviorSanitizer (--sanitize says the same)
#   scripts/test.sh --plain      the same suite in a plain debug build (quicker to run)
# One build runs every test under the sanitizers: building the whole tree a
# second time without them doubled the time CI takes and found nothing more.
set -euo pipefail
source "$(dirname "$0")/common.sh"

mode="sanitize"
case "${1:-}" in
  ""|--sanitize) ;;
  --plain) mode="debug" ;;
  *) echo "usage: scripts/test.sh [--plain | --sanitize]" >&2; exit 2 ;;
esac

bash "$repo/scripts/setup-deps.sh" --tests

export QT_QPA_PLATFORM=offscreen
if [ "$mode" = "sanitize" ]; then
  dir="$repo/build-asan"
  # The benchmarks are built too (not run), so they keep compiling.
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug -DKORVO_SANITIZE=ON -DKORVO_BENCH=ON
  # Leak detection is on. Only one-time allocations of Qt and the system
  # libraries may be suppressed, by name, in tests/lsan.supp.
  export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_init_order=1"
  export LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp:print_suppressions=0"
  export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
else
  dir="$repo/build-tests"
  configure_and_build "$dir" -DCMAKE_BUILD_TYPE=Debug
fi

# Two stages: every test but the display ones at full parallelism, then the
# tests that start the program or an X server two at a time, so that a slow
# program start on a loaded machine cannot push a unit test past its time. Both
# stages run; a failure in either fails the script.
status=0
stage() {
  local name="$1"; shift
  local start=$SECONDS
  echo "== $name"
  ctest --test-dir "$dir" --output-on-failure --timeout 300 "$@" || status=1
  echo "== $name: $((SECONDS - start)) s"
}
stage "tests without a display (-LE display)" -j "$jobs" -LE display
stage "display tests (-L display)" -j 2 -L display
exit "$status"
