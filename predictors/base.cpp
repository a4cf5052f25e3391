/*
 * Implements the shared failures, the float-or-double RealList and the readers that take typed
 * values out of a parsed model map. Each reader finds its key with require, checks with listOf
 * that the value is a list no longer than the default Limits allow, then converts every element
 * with integerOf or RealList::push. Any missing key, wrong kind or overlong list becomes a
 * ModelError that names the key. A RealList stays in floats until the first value that does not
 * round-trip, then switches to doubles for good, until clear is called.
 */
#include "predictors/base.h"

#include <cmath>
#include <limits>

namespace quillon {

// The message is `what`, then ": ", then the index in decimal, so a caller can read the index back
// from the text as well as from index().
IndexError::IndexError(const std::string &what, std::int64_t index)
    : std::out_of_range(what + ": " + std::to_string(index))
    , m_index(index)
{
}

namespace detail {

// A value counts as exact when the float cast gives back the same double. For example, 0.5 passes
// and 0.1 does not. NaN is accepted because a float holds NaN too, and infinities pass the round
// trip.
bool RealList::exactAsFloat(double value)
{
    if (std::isnan(value))
        return true;
    // Outside the float range the cast is undefined; such a value needs a double anyway.
    if (std::isfinite(value) && std::abs(value) > double(std::numeric_limits<float>::max()))
        return false;
    return double(static_cast<float>(value)) == value;
}

// Copies every stored float into the doubles exactly and frees the float storage. The extra
// reserved slot is for the value that push is about to append. A second call does nothing.
void RealList::widen()
{
    if (m_wide)
        return;
    m_doubles.reserve(m_floats.size() + 1);
    for (const float value : m_floats)
        m_doubles.push_back(double(value));
    m_floats.clear();
    m_floats.shrink_to_fit();
    m_wide = true;
}

// Resets to floats, so a list that is refilled (a key read again) starts narrow once more.
void RealList::clear()
{
    m_wide = false;
    m_floats.clear();
    m_doubles.clear();
}

// memoryBytes counts capacity, so spare capacity left from growth is released here.
void RealList::shrink()
{
    m_floats.shrink_to_fit();
    m_doubles.shrink_to_fit();
}

// The map itself must be an object before a key can be looked up in it.
const ModelMap &require(const ModelMap &map, const char *key)
{
    if (!map.is_object())
        throw ModelError("the model map is not an object");
    const auto found = map.find(key);
    if (found == map.end())
        throw ModelError(std::string("the model map has no \"") + key + "\"");
    return *found;
}

// nlohmann stores non-negative integer literals as unsigned, so most values take the first branch.
// A literal above INT64_MAX is refused as too large. A float such as 1.0 is refused as not an
// integer.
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

void checkLength(std::size_t length, const Limits &limits, const std::string &what)
{
    if (length > limits.maxListLength)
        throw ModelError(what + " has more elements than a model needs");
}

std::int32_t narrow32(std::int64_t value, const char *what)
{
    if (value < INT32_MIN || value > INT32_MAX)
        throw ModelError(std::string(what) + " lies beyond what a model needs: " + std::to_string(value));
    return static_cast<std::int32_t>(value);
}

namespace {

// Uses the default Limits, not the caller's.
const ModelMap &listOf(const ModelMap &map, const char *key)
{
    const ModelMap &list = require(map, key);
    if (!list.is_array())
        throw ModelError(std::string("\"") + key + "\" is not a list");
    checkLength(list.size(), Limits{}, std::string("\"") + key + "\"");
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

// An integer element such as 3 is refused even though a real could hold it exactly.
RealList readReals(const ModelMap &map, const char *key)
{
    const ModelMap &list = listOf(map, key);
    RealList out;
    for (const auto &element : list) {
        // A number written without fraction or exponent is an integer, not a real.
        if (!element.is_number_float())
            throw ModelError(std::string("an element of \"") + key + "\" is not a real");
        out.push(element.get<double>());
    }
    out.shrink();
    return out;
}

// Unlike readReals, integer elements are accepted and converted to double.
std::vector<double> readNumbers(const ModelMap &value, const std::string &what)
{
    if (!value.is_array())
        throw ModelError(what + " is not a list");
    checkLength(value.size(), Limits{}, what);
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
