/*
 * Prints a startup mark for the benchmark only when its variable is set.
 */
#include "utils/bench_hooks.h"

#include "utils/process_stats.h"

#include <cstdio>
#include <cstdlib>

namespace korvo {

void reportMainPageShownForBenchmark()
{
    // Function-local, so repeated main page shows still print only once.
    static bool reported = false;
    if (reported || !std::getenv("KORVO_BENCH_MAIN_PAGE"))
        return;
    reported = true;
    std::fprintf(stderr, "korvo-main-page seconds=%.4f rss_kb=%ld\n", process::secondsSinceStart(),
                 process::residentKilobytes());
    std::fflush(stderr);
}

} // namespace korvo
