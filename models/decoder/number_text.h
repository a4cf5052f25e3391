#pragma once
// Numbers in table cells and their text form.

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
// A real in its shortest round-trip text: "2.0", "3.6", "0.000001", "1e-7", "1e+21".
std::string realText(double x);

} // namespace korvo::decoder
