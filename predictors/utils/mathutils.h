#pragma once

#include <cstdint>
#include <vector>

namespace quillon {

// Index of the first largest element: a later one must be strictly greater to take
// over, so a NaN never takes over and a NaN in front is never replaced. 0 when empty.
std::int64_t argmax(const std::vector<double> &values);

} // namespace quillon
