#pragma once
// Marks for bench/bench_startup, printed on standard error only when the
// bench asks for them through the environment.

namespace korvo {

// With KORVO_BENCH_MAIN_PAGE set, prints
//   korvo-main-page seconds=<since process start> rss_kb=<resident memory>
// to standard error, once per run; otherwise does nothing.
void reportMainPageShownForBenchmark();

} // namespace korvo
