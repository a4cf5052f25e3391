#pragma once
// Numbers in table cells (their text form is record::realText).

#include <cstdint>
#include <optional>
#include <string>

namespace korvo::decoder {

// Whether `s` from `from` on is one or more digits (hex digits when `hex`).
bool isDigits(const std::string &s, std::size_t from, bool hex);
// A decimal or "0x" integer with an optional sign, nothing around it.
std::optional<std::int64_t> readInteger(const std::string &cell);
// A decimal real with optional fraction and exponent, "NaN" or "Infinity", blanks around it allowed.
std::optional<double> readReal(const std::string &cell);

} // namespace korvo::decoder
