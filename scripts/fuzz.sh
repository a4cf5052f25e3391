#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time.
#   scripts/fuzz.sh [seconds in all, default 60]
set -euo pipefail
source "$(dirname "$0")/common.sh"

total="${1:-60}"
bash "$repo/scripts/setup-deps.sh" --tests
dir="$repo/build-fuzz"
# -O1 with line tables is what a short bounded run and its reports' stack
# traces need; -O2 with full debug information made the build much longer.
CC=clang CXX=clang++ cmake -S "$repo" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVO_FUZZ=ON \
  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -gline-tables-only -DNDEBUG" \
  -DKORVO_TESTS=OFF -DKORVO_BENCH=OFF -DKORVO_CHECK_HEADERS=OFF -DCMAKE_CXX_FLAGS="-fsanitize=fuzzer-no-link,address" \
  -DCMAKE_C_FLAGS="-fsanitize=fuzzer-no-link,address" -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address"
# Only the fuzz targets and what they link: the program and its plug-ins are
# not needed here.
mapfile -t targets < <(ninja -C "$dir" -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): .*/\1/p' | sort -u)
if [ "${#targets[@]}" -gt 0 ]; then
  cmake --build "$dir" -j "$jobs" --target "${targets[@]}"
fi

mapfile -t fuzzers < <(find "$dir/fuzz" -maxdepth 2 -type f -name 'fuzz_*' -perm -u+x | sort)
if [ "${#fuzzers[@]}" -eq 0 ]; then
  echo "no fuzz targets"
  exit 0
fi
each=$(( total / ${#fuzzers[@]} ))
[ "$each" -lt 5 ] && each=5
# Leaks are findings too; the suppressions are the test suite's (Qt's and the
# system libraries' own one-time allocations, by name).
export ASAN_OPTIONS="detect_leaks=1"
export LSAN_OPTIONS="suppressions=$repo/tests/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen
for fuzzer in "${fuzzers[@]}"; do
  name="$(basename "$fuzzer")"
  corpus_src="$repo/fuzz/corpus/${name#fuzz_}"
  short="${name#fuzz_}"
  [ -d "$repo/fuzz/${short%%_*}/corpus" ] && corpus_src="$repo/fuzz/${short%%_*}/corpus"
  [ -d "$repo/fuzz/$short/corpus" ] && corpus_src="$repo/fuzz/$short/corpus"
  work="$dir/corpus/$name"
  mkdir -p "$work"
  [ -d "$corpus_src" ] && cp -r "$corpus_src/." "$work/" 2>/dev/null || true
  # A dictionary beside the seeds (CORPUS.dict) builds the shapes they start.
  dict=()
  [ -f "$corpus_src.dict" ] && dict=(-dict="$corpus_src.dict")
  echo "== $name for ${each}s"
  "$fuzzer" -max_total_time="$each" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 "${dict[@]}" "$work"
done
