#pragma once
// The error every record reader throws, and the small checked readers the records
// share. A reader never touches a JSON value without checking its kind first, so an
// answer of the wrong shape ends as a RecordError, never as undefined behaviour.

#include <nlohmann/json.hpp>

#include <QString>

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

// The value under `key`, or nullptr when the key is absent or holds null: the
// answers use null and absence for the same thing.
inline const Json *find(const Json &object, const std::string &key)
{
    if (!object.is_object())
        return nullptr;
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return nullptr;
    return &*it;
}

// A text that must be there.
inline std::string requireText(const Json &object, const std::string &key, std::string_view recordName)
{
    const Json *value = find(object, key);
    if (!value)
        fail(recordName, keyText(key) + " is missing");
    if (!value->is_string())
        fail(recordName, keyText(key) + " is not a text");
    return value->get<std::string>();
}

// A text that may be absent (none); any other kind is an error.
inline std::optional<std::string> optionalText(const Json &object, const std::string &key, std::string_view recordName)
{
    const Json *value = find(object, key);
    if (!value)
        return std::nullopt;
    if (!value->is_string())
        fail(recordName, keyText(key) + " is not a text");
    return value->get<std::string>();
}

// A text that may be absent, with the text put in its place.
inline std::string textOr(const Json &object, const std::string &key, std::string_view recordName, std::string fallback)
{
    auto value = optionalText(object, key, recordName);
    return value ? std::move(*value) : std::move(fallback);
}

// The shortest text that reads back as the same real number, in the style the
// back end prints numbers, so a price reads here as it does in its answers:
// whole values keep ".0", very small and very large ones use an exponent.
inline std::string realText(double value)
{
    if (std::isnan(value))
        return "NaN";
    if (std::isinf(value))
        return value > 0 ? "Infinity" : "-Infinity";
    char buffer[400];
    const double magnitude = std::fabs(value);
    if (magnitude == 0.0 || (magnitude >= 1e-6 && magnitude < 1e21)) {
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
        std::string text(buffer, result.ptr);
        if (text.find('.') == std::string::npos)
            text += ".0";
        return text;
    }
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    std::string text(buffer, result.ptr);
    // "1e-07" -> "1e-7"
    const auto e = text.find('e');
    if (e != std::string::npos && e + 2 < text.size()) {
        std::size_t digits = e + 2;
        while (digits + 1 < text.size() && text[digits] == '0')
            text.erase(digits, 1);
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

// The text form of a value that may be absent (none).
inline std::optional<std::string> optionalTextForm(const Json &object, const std::string &key)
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
