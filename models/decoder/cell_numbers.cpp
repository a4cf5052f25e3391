/*
 * Recognizes numbers in table cell text strictly. Each reader returns nullopt rather than a
 * partial number. readInteger accepts only a signed decimal or "0x" value with nothing around it.
 * readReal trims blanks and accepts decimal reals, "NaN" or "Infinity". Both rely on isDigits for
 * their digit runs.
 */
#include "models/decoder/cell_numbers.h"

#include <charconv>
#include <cctype>
#include <cmath>

namespace korvo::decoder {

bool isDigits(const std::string &s, std::size_t from, bool hex)
{
    // An empty run counts as no digits. For "0x" alone the start is 2, past the end, so it is
    // rejected here.
    if (from >= s.size())
        return false;
    for (std::size_t i = from; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (!(hex ? std::isxdigit(c) : std::isdigit(c)))
            return false;
    }
    return true;
}

std::optional<std::int64_t> readInteger(const std::string &cell)
{
    std::size_t i = 0;
    bool negative = false;
    if (!cell.empty() && (cell[0] == '+' || cell[0] == '-')) {
        negative = cell[0] == '-';
        i = 1;
    }
    const bool hex = cell.size() > i + 1 && cell[i] == '0' && (cell[i + 1] == 'x' || cell[i + 1] == 'X');
    const std::size_t start = hex ? i + 2 : i;
    if (!isDigits(cell, start, hex))
        return std::nullopt;
    // Read with the sign so that the most negative value fits.
    std::string text = (negative ? "-" : "") + cell.substr(start);
    std::int64_t value = 0;
    // Example: "-0x10" becomes text "-10" read in base 16, giving -16. A value beyond the int64
    // range sets an error and yields nullopt.
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, hex ? 16 : 10);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<double> readReal(const std::string &cell)
{
    std::size_t begin = 0;
    std::size_t end = cell.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(cell[begin])))
        ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(cell[end - 1])))
        --end;
    std::string s = cell.substr(begin, end - begin);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.erase(0, 1);
    }
    // Only these exact spellings match after the sign is removed. "-NaN" gives NaN, and "nan"
    // falls through and fails below.
    if (s == "NaN")
        return std::nan("");
    if (s == "Infinity")
        return negative ? -INFINITY : INFINITY;
    // Digits with an optional fraction and exponent; nothing else ("inf", hex floats).
    std::size_t i = 0;
    std::size_t whole = 0;
    std::size_t fraction = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
        ++i, ++whole;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])))
            ++i, ++fraction;
    }
    // An empty cell or a lone "." has no digits at all. "5." and ".5" pass this check.
    if (whole + fraction == 0)
        return std::nullopt;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-'))
            ++i;
        // An exponent needs at least one digit, so "1e" and "1e+" fail.
        if (!isDigits(s.substr(i), 0, false))
            return std::nullopt;
        i = s.size();
    }
    if (i != s.size())
        return std::nullopt;
    double value = 0;
    const auto [stop, error] = std::from_chars(s.data(), s.data() + s.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Overflow reads as infinity, underflow as zero.
        const bool tiny = s.find_first_of("eE") != std::string::npos && s[s.find_first_of("eE") + 1] == '-';
        value = tiny ? 0.0 : INFINITY;
    } else if (error != std::errc() || stop != s.data() + s.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

} // namespace korvo::decoder
