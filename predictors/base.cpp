#include "predictors/base.h"

namespace quillon {

IndexError::IndexError(const std::string &what, std::int64_t index)
    : std::out_of_range(what + ": " + std::to_string(index))
    , m_index(index)
{
}

namespace detail {

const ModelMap &require(const ModelMap &map, const char *key)
{
    if (!map.is_object())
        throw ModelError("the model map is not an object");
    const auto found = map.find(key);
    if (found == map.end())
        throw ModelError(std::string("the model map has no \"") + key + "\"");
    return *found;
}

namespace {

std::int64_t integerOf(const ModelMap &value, const std::string &what)
{
    if (value.is_number_unsigned()) {
        const auto v = value.get<std::uint64_t>();
        if (v > static_cast<std::uint64_t>(INT64_MAX))
            throw ModelError(what + " is too large");
        return static_cast<std::int64_t>(v);
    }
    if (!value.is_number_integer())
        throw ModelError(what + " is not an integer");
    return value.get<std::int64_t>();
}

const ModelMap &listOf(const ModelMap &map, const char *key)
{
    const ModelMap &list = require(map, key);
    if (!list.is_array())
        throw ModelError(std::string("\"") + key + "\" is not a list");
    return list;
}

} // namespace

std::int64_t readInteger(const ModelMap &map, const char *key)
{
    return integerOf(require(map, key), std::string("\"") + key + "\"");
}

std::vector<std::int64_t> readIntegers(const ModelMap &map, const char *key)
{
    const ModelMap &list = listOf(map, key);
    std::vector<std::int64_t> out;
    out.reserve(list.size());
    for (const auto &element : list)
        out.push_back(integerOf(element, std::string("an element of \"") + key + "\""));
    return out;
}

std::vector<double> readReals(const ModelMap &map, const char *key)
{
    const ModelMap &list = listOf(map, key);
    std::vector<double> out;
    out.reserve(list.size());
    for (const auto &element : list) {
        // A number written without fraction or exponent is an integer, not a real.
        if (!element.is_number_float())
            throw ModelError(std::string("an element of \"") + key + "\" is not a real");
        out.push_back(element.get<double>());
    }
    return out;
}

std::vector<double> readNumbers(const ModelMap &value, const std::string &what)
{
    if (!value.is_array())
        throw ModelError(what + " is not a list");
    std::vector<double> out;
    out.reserve(value.size());
    for (const auto &element : value) {
        if (!element.is_number())
            throw ModelError("an element of " + what + " is not a number");
        out.push_back(element.get<double>());
    }
    return out;
}

} // namespace detail
} // namespace quillon
