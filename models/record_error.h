#pragma once
// The error every record reader throws, and the small checked readers the records
// share. A reader never touches a JSON value without checking its kind first, so an
// answer of the wrong shape ends as a RecordError, never as undefined behaviour.

#include <nlohmann/json.hpp>

#include <QString>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace korvo {

// A record could not be read from the JSON it was given: a required key is missing,
// a value has the wrong kind, or a number or date text does not hold what it must.
// The message names the record and the key, never the value.
class RecordError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace record {

using Json = nlohmann::ordered_json;

[[noreturn]] inline void fail(std::string_view recordName, std::string_view why)
{
    throw RecordError(std::string(recordName) + ": " + std::string(why));
}

inline std::string keyText(std::string_view key)
{
    // Appended piece by piece: GCC 12 at -O2 takes `"\"" + std::string(key)`
    // for a copy of unbounded size and warns (-Wstringop-overflow).
    std::string text;
    text.reserve(key.size() + 2);
    text += '"';
    text.append(key);
    text += '"';
    return text;
}

// The object itself, or a RecordError when it is of another kind.
inline const Json &requireObject(const Json &value, std::string_view recordName, std::string_view what = "the answer")
{
    if (!value.is_object())
        fail(recordName, std::string(what) + " is not an object");
    return value;
}

// ---- Reading answers. One reader per failure behaviour; a key is a `const char*`,
// a std::string or a std::string_view alike.
//
//   find           the value, or nullptr (absent, null, no object)         never throws
//   requireText    the text                                                 RecordError when absent or no text
//   optionalText   the text, or none when absent                            RecordError when no text
//   textOr         the text, or the fallback when absent                    RecordError when no text
//   textAt         the text, or nullptr for anything else                   never throws
//   textAtOr       the text, or the fallback for anything else              never throws
//   textIs         whether the value is that text                           never throws
//   optionalTextForm  any value in its text form, or none when absent       never throws
//   shownText      a value as a screen shows it (the JSON of a non-text)    never throws
//
// Absent and null are the same thing to every reader: the answers use both for
// "no value". The QString forms (qText) only convert.

// The value under `key`, or nullptr when the key is absent or holds null.
inline const Json *find(const Json &object, std::string_view key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// The text of a value that must be one (a list element, say); `what` names it.
inline const std::string &textValue(const Json &value, std::string_view recordName, std::string_view what)
{
    if (!value.is_string())
        fail(recordName, std::string(what) + " is not a text");
    return value.get_ref<const std::string &>();
}

// A text that must be there.
inline std::string requireText(const Json &object, std::string_view key, std::string_view recordName)
{
    const Json *value = find(object, key);
    if (!value)
        fail(recordName, keyText(key) + " is missing");
    return textValue(*value, recordName, keyText(key));
}

// A text that may be absent (none); any other kind is an error.
inline std::optional<std::string> optionalText(const Json &object, std::string_view key, std::string_view recordName)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    return textValue(*value, recordName, keyText(key));
}

// A text that may be absent, with the text put in its place.
inline std::string textOr(const Json &object, std::string_view key, std::string_view recordName, std::string fallback)
{
    auto value = optionalText(object, key, recordName);
    return value ? std::move(*value) : std::move(fallback);
}

// The text under `key`; nullptr for anything else (no object, no such key, null, a
// number, a list).
inline const std::string *textAt(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    return value && value->is_string() ? &value->get_ref<const std::string &>() : nullptr;
}

// The text under `key`, or the fallback for anything else.
inline std::string textAtOr(const Json &object, std::string_view key, std::string fallback = {})
{
    const std::string *text = textAt(object, key);
    return text ? *text : std::move(fallback);
}

// True when the value under `key` is the text `expected`: a status check.
inline bool textIs(const Json &object, std::string_view key, std::string_view expected)
{
    const std::string *text = textAt(object, key);
    return text && *text == expected;
}

inline QString qText(const std::string &text)
{
    return QString::fromStdString(text);
}

inline std::optional<QString> qText(const std::optional<std::string> &text)
{
    return text ? std::optional<QString>(qText(*text)) : std::nullopt;
}

// The shortest digits that read back as the same real number, written the way the
// back end and its other clients print numbers: fixed notation from 1e-6 up to (but
// not including) 1e21, padded with zeros past the shortest digits; whole values keep
// ".0"; an exponent ("1e-7", "1.5e+21") outside that range.
inline std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    const double magnitude = std::fabs(value);
    // The shortest round-trip digits, split into the digits and the exponent.
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
    const std::string_view scientific(buffer, static_cast<std::size_t>(result.ptr - buffer));
    const auto e = scientific.find('e');
    std::string digits;
    for (const char c : scientific.substr(0, e))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::from_chars(scientific.data() + e + 1 + (scientific[e + 1] == '+'), scientific.data() + scientific.size(), exponent);

    std::string text = value < 0 ? "-" : "";
    if (magnitude >= 1e-6 && magnitude < 1e21) {
        const int point = exponent + 1; // digits before the decimal point
        const auto whole = static_cast<std::size_t>(std::max(point, 0));
        if (point <= 0)
            text += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
        else if (whole >= digits.size())
            text += digits + std::string(whole - digits.size(), '0') + ".0";
        else
            text += digits.substr(0, whole) + "." + digits.substr(whole);
    } else {
        text += digits.substr(0, 1);
        if (digits.size() > 1)
            text += "." + digits.substr(1);
        text += std::string("e") + (exponent < 0 ? "-" : "+") + std::to_string(std::abs(exponent));
    }
    return text;
}

// Any JSON value as text: a text as it stands, numbers as their digits, true/false,
// "null", and lists and maps as compact JSON.
inline std::string textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return value.get<std::string>();
    case Json::value_t::number_integer:
        return std::to_string(value.get<std::int64_t>());
    case Json::value_t::number_unsigned:
        return std::to_string(value.get<std::uint64_t>());
    case Json::value_t::number_float:
        return realText(value.get<double>());
    case Json::value_t::boolean:
        return value.get<bool>() ? "true" : "false";
    case Json::value_t::null:
        return "null";
    default:
        return value.dump(-1, ' ', false, Json::error_handler_t::replace);
    }
}

// A value as a screen shows it: a text as it stands, null as nothing, anything else
// (numbers too) as the compact JSON it came as.
inline std::string shownText(const Json &value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return {};
    return value.dump();
}

// The text form of a value that may be absent (none).
inline std::optional<std::string> optionalTextForm(const Json &object, std::string_view key)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    return textForm(*value);
}

inline bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

// The text of a number without surrounding blanks and without a leading "+";
// nothing when nothing is left or "+" is followed by "-".
inline std::optional<std::string_view> numberBody(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    return text;
}

// A whole decimal number with an optional sign and surrounding blanks; nothing when
// the text holds anything else or the number does not fit 64 bits.
inline std::optional<std::int64_t> wholeNumber(std::string_view text)
{
    const auto body = numberBody(text);
    if (!body)
        return std::nullopt;
    text = *body;
    std::int64_t number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return number;
}

// A decimal real number with surrounding blanks; nothing when the text holds
// anything else or the number is not finite.
inline std::optional<double> realNumber(std::string_view text)
{
    const auto body = numberBody(text);
    if (!body)
        return std::nullopt;
    text = *body;
    double number = 0;
    const auto result = std::from_chars(text.data(), text.data() + text.size(), number);
    if (result.ec != std::errc() || result.ptr != text.data() + text.size() || !std::isfinite(number))
        return std::nullopt;
    return number;
}

// A JSON integer, or a text holding one; nothing for anything else.
inline std::optional<std::int64_t> wholeNumber(const Json &value)
{
    if (value.is_number_integer() && !value.is_number_unsigned())
        return value.get<std::int64_t>();
    if (value.is_number_unsigned()) {
        const auto number = value.get<std::uint64_t>();
        if (number > static_cast<std::uint64_t>(INT64_MAX))
            return std::nullopt;
        return static_cast<std::int64_t>(number);
    }
    if (value.is_string())
        return wholeNumber(std::string_view(value.get_ref<const std::string &>()));
    return std::nullopt;
}

// Lower case by the Unicode rules, so "ŠKODA" and "Škoda" give the same slug.
inline std::string lowerText(const std::string &text)
{
    return QString::fromStdString(text).toLower().toStdString();
}

inline std::string replaceSpaces(std::string text, char with)
{
    for (char &c : text)
        if (c == ' ')
            c = with;
    return text;
}

// Number of characters (code points) of a UTF-8 text.
inline std::size_t characterCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80)
            ++count;
    return count;
}

// The first `count` characters of a UTF-8 text, never cutting a character apart.
inline std::string firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            if (seen == count)
                return std::string(text.substr(0, i));
            ++seen;
        }
    }
    return std::string(text);
}

// True when the text equals `word` in any mix of ASCII cases.
inline bool equalsIgnoringCase(std::string_view text, std::string_view word)
{
    if (text.size() != word.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char a = text[i];
        char b = word[i];
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

} // namespace record
} // namespace korvo
