#pragma once
// Common base of the predictors, the failures they raise and the compact lists
// they keep their models in.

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

// A model map with a missing key, an element of the wrong kind, or more than a
// model needs (see Limits).
class ModelError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// What a model may hold at most. The trained models stay far below these; a file
// beyond them is damaged or hostile and is refused before it costs much memory.
struct Limits
{
    // The model map (1), its lists (2) and their rows (3).
    std::size_t maxDepth = 3;
    // Elements of any one list: nodes of a tree, training rows, one row's numbers.
    std::size_t maxListLength = std::size_t(1) << 22;
    // Training numbers a k-nearest-neighbour model keeps, all rows together.
    std::size_t maxStoredNumbers = std::size_t(1) << 24;
    // Keys of the model map.
    std::size_t maxKeys = 256;
};

class Classifier
{
public:
    virtual ~Classifier() = default;
    // The class of `features`: an element of the model's class list.
    virtual std::int64_t predict(const Features &features) const = 0;
    // Bytes the model's lists take (capacity included), for the memory figures.
    virtual std::size_t memoryBytes() const { return 0; }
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

template <typename T>
std::size_t bytesOf(const std::vector<T> &list)
{
    return list.capacity() * sizeof(T);
}

// Reals kept as floats while every one of them is exactly a float (the character
// codes and the half-way thresholds between them are), as doubles from the first
// one that is not: the answers stay those of the doubles either way.
class RealList
{
public:
    void push(double value)
    {
        if (!m_wide && exactAsFloat(value)) {
            m_floats.push_back(static_cast<float>(value));
            return;
        }
        widen();
        m_doubles.push_back(value);
    }
    std::size_t size() const { return m_wide ? m_doubles.size() : m_floats.size(); }
    double operator[](std::size_t i) const { return m_wide ? m_doubles[i] : double(m_floats[i]); }
    void clear();
    void shrink();
    std::size_t memoryBytes() const { return bytesOf(m_floats) + bytesOf(m_doubles); }
    // Calls `f` with the stored vector (of float or of double).
    template <typename F>
    decltype(auto) visit(F &&f) const
    {
        return m_wide ? f(m_doubles) : f(m_floats);
    }

    static bool exactAsFloat(double value);

private:
    void widen();

    bool m_wide = false;
    std::vector<float> m_floats;
    std::vector<double> m_doubles;
};

// Readers of the model map's typed lists; ModelError on a missing key or wrong kind.
const ModelMap &require(const ModelMap &map, const char *key);
std::int64_t readInteger(const ModelMap &map, const char *key);
std::vector<std::int64_t> readIntegers(const ModelMap &map, const char *key);
RealList readReals(const ModelMap &map, const char *key);
// Numbers of either kind (integers are taken as reals).
std::vector<double> readNumbers(const ModelMap &value, const std::string &what);

// The integer of one model-map element, or ModelError naming it as `what`.
std::int64_t integerOf(const ModelMap &value, const std::string &what);
// ModelError when a list of `length` elements is longer than the limits allow.
void checkLength(std::size_t length, const Limits &limits, const std::string &what);
// `value` as a 32-bit integer, or ModelError naming it as `what`.
std::int32_t narrow32(std::int64_t value, const char *what);

// The first largest weight of a leaf's row, read one weight at a time: a later
// weight must be strictly greater to take over, so a NaN never takes over.
class RunningArgmax
{
public:
    void add(double weight)
    {
        if (m_count == 0 || weight > m_best) {
            m_best = weight;
            m_index = m_count;
        }
        ++m_count;
    }
    std::int64_t index() const { return m_index; }

private:
    double m_best = 0.0;
    std::int64_t m_index = 0;
    std::int64_t m_count = 0;
};

} // namespace detail
} // namespace quillon
