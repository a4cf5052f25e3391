#pragma once
// The keys of a JSON object in their stored order, for the record tests that
// check what a record writes and in which order.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace korvo::test {

inline std::vector<std::string> keysOf(const nlohmann::ordered_json &map)
{
    std::vector<std::string> keys;
    for (const auto &[key, value] : map.items())
        keys.push_back(key);
    return keys;
}

} // namespace korvo::test
