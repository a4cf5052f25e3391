#pragma once
// Structure rules of the 17-character vehicle identification number: manufacturer
// identifier and name, region, model year and check digit, all computed offline.

#include <array>
#include <map>
#include <stdexcept>
#include <string>
#include <variant>

namespace korvo {

// A VIN property that cannot be computed from the text it was given.
class VinError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Weight of each of the 17 positions; the check digit's own position weighs 0.
inline constexpr std::array<int, 17> VIN_WEIGHT = {8, 7, 6, 5, 4, 3, 2, 10, 0, 9, 8, 7, 6, 5, 4, 3, 2};

// Character to its value in the check-digit sum (33 entries: digits and the letters
// other than I, O and Q).
const std::map<char16_t, int> &VIN_TRANSLATION();
// Model-year codes of the 10th character: 1980 to 2009, and 2010 to 2039.
const std::map<char16_t, int> &YEARS_CODES_PRE_2010();
const std::map<char16_t, int> &YEARS_CODES_PRE_2040();

struct WorldManufacturerEntry
{
    std::string region;
    // Runs of second characters to a country name; nothing reads it yet.
    std::map<std::string, std::string> countries;
};
// First VIN character to its region (29 keys).
const std::map<char16_t, WorldManufacturerEntry> &WORLD_MANUFACTURER_MAP();
// World manufacturer identifiers to a manufacturer's name. Three-character keys,
// plus two-character keys that serve every identifier beginning with them that has
// no entry of its own. Some names end with a blank on purpose.
const std::map<std::string, std::string> &WMI_MAP();

// True when the whole text reads as a real number (decimal or 0x-hexadecimal
// integers, decimals with an optional exponent, NaN, Infinity; blanks around allowed).
bool isNumeric(const std::string &text);

// One VIN text, exactly as given: nothing is trimmed, upper-cased or checked on
// construction. Characters are counted as UTF-16 code units. Every property is
// computed on each call and throws VinError where it cannot be computed.
class BaseVIN
{
public:
    struct CheckDigit
    {
        bool matches = false;
        // The integer 0 to 9, or the text "X".
        std::variant<int, std::string> expected;

        std::string expectedText() const;
        bool operator==(const CheckDigit &) const = default;
    };

    explicit BaseVIN(std::string vin);

    const std::string &vin() const { return m_vin; }

    std::string wmi() const;
    // The name from WMI_MAP, or "Unkown" (spelled as stored decodes carry it).
    std::string manufacturer() const;
    // The region of the first character, or "" (never throws).
    std::string region() const;
    bool isPre2010() const;
    int year() const;
    CheckDigit checkDigit() const;

private:
    char16_t at(std::size_t index, const char *what) const;
    std::string slice(std::size_t from, std::size_t count) const;

    std::string m_vin;
    std::u16string m_units;
};

} // namespace korvo
