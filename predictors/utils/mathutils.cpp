/*
 * Scans once, keeping the index of the first largest value; only a strictly greater value replaces
 * it.
 */
#include "predictors/utils/mathutils.h"

namespace quillon {

std::int64_t argmax(const std::vector<double> &values)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < values.size(); ++i) {
        if (values[i] > values[best])
            best = i;
    }
    return static_cast<std::int64_t>(best);
}

} // namespace quillon
