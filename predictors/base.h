#pragma once
// Common base of the predictors and the failures they raise.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace quillon {

using Features = std::vector<double>;
using ModelMap = nlohmann::ordered_json;

// A list read outside its bounds. The message always ends with ": " and the index
// in decimal; callers read that number back (a tree without a class list reports
// its winning value's index this way).
class IndexError : public std::out_of_range
{
public:
    IndexError(const std::string &what, std::int64_t index);
    std::int64_t index() const { return m_index; }

private:
    std::int64_t m_index;
};

// A model map with a missing key or an element of the wrong kind.
class ModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

class Classifier
{
public:
    virtual ~Classifier() = default;
    // The class of `features`: an element of the model's class list.
    virtual std::int64_t predict(const Features &features) const = 0;
};

namespace detail {

// Bounds-checked element access that throws IndexError naming `list`.
template <typename List>
const auto &at(const List &items, std::int64_t index, const char *list)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= items.size())
        throw IndexError(std::string("index out of range in ") + list, index);
    return items[static_cast<std::size_t>(index)];
}

// Readers of the model map's typed lists; ModelError on a missing key or wrong kind.
const ModelMap &require(const ModelMap &map, const char *key);
std::int64_t readInteger(const ModelMap &map, const char *key);
std::vector<std::int64_t> readIntegers(const ModelMap &map, const char *key);
std::vector<double> readReals(const ModelMap &map, const char *key);
// Numbers of either kind (integers are taken as reals).
std::vector<double> readNumbers(const ModelMap &value, const std::string &what);

} // namespace detail
} // namespace quillon
