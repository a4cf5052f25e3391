#include "utils/bench_hooks.h"

namespace korvo {

void reportMainPageShownForBenchmark()
{
}

} // namespace korvo
