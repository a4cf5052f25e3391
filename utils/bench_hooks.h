#pragma once
// Start-up marks for the start-up bench; silent unless the bench asks for them.

namespace korvo {

// Prints the time since process start and the resident memory once, when
// KORVO_BENCH_MAIN_PAGE is set.
void reportMainPageShownForBenchmark();

} // namespace korvo
