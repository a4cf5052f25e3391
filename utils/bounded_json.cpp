#include "utils/bounded_json.h"

#include <algorithm>
#include <cstdint>
#include <numeric>
#include <utility>
#include <vector>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// Builds the document from the parser's events without recursion, counting
// as it goes: the first event past a bound stops the parser.
class BoundedBuilder
{
public:
    explicit BoundedBuilder(const JsonBounds &bounds)
        : m_bounds(bounds)
    {
    }

    bool null() { return add(Json()); }
    bool boolean(bool value) { return add(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return add(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Json(value)); }
    bool number_float(Json::number_float_t value, const Json::string_t &) { return add(Json(value)); }
    // The parser's buffer is taken, not copied: a long text is held once.
    bool string(Json::string_t &value) { return add(Json(std::move(value))); }
    bool binary(Json::binary_t &) { return refuse("is not JSON"); }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool key(Json::string_t &key)
    {
        m_key = std::move(key);
        return true;
    }
    bool end_object()
    {
        dropRepeatedKeys(m_open.back()->get_ref<Json::object_t &>());
        m_open.pop_back();
        return true;
    }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_array()
    {
        m_open.pop_back();
        return true;
    }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &)
    {
        return refuse("is not JSON");
    }

    Json takeDocument() { return std::move(m_root); }
    const std::string &why() const { return m_why; }

private:
    bool refuse(std::string why)
    {
        if (m_why.empty())
            m_why = std::move(why);
        return false;
    }

    bool counted()
    {
        if (++m_values <= m_bounds.values)
            return true;
        return refuse("holds more than " + std::to_string(m_bounds.values) + " values");
    }

    // Puts a value into the innermost open list or map. Only that one grows,
    // so the places of the open ones further out stay where they are.
    Json *place(Json &&value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Json &parent = *m_open.back();
        if (parent.is_array()) {
            auto &list = parent.get_ref<Json::array_t &>();
            list.push_back(std::move(value));
            return &list.back();
        }
        // Appended without the map's own look-up, which walks every key and
        // would make a wide map cost the square of its width; repeated keys
        // are merged once the map is complete.
        auto &map = parent.get_ref<Json::object_t &>();
        map.emplace_back(std::move(m_key), std::move(value));
        return &map.back().second;
    }

    bool add(Json &&value)
    {
        if (!counted())
            return false;
        place(std::move(value));
        return true;
    }

    bool open(Json &&container)
    {
        if (m_open.size() >= static_cast<std::size_t>(m_bounds.depth))
            return refuse("nests deeper than " + std::to_string(m_bounds.depth) + " levels");
        if (!counted())
            return false;
        m_open.push_back(place(std::move(container)));
        return true;
    }

    // A key given more than once keeps its first place and takes its last value,
    // as a map's own insertion would have it.
    static void dropRepeatedKeys(Json::object_t &map)
    {
        const std::size_t count = map.size();
        if (count < 2)
            return;
        auto *entries = map.data();
        std::vector<std::uint32_t> order(count);
        std::iota(order.begin(), order.end(), 0u);
        // Stable, so each key's places stay in their order.
        std::stable_sort(order.begin(), order.end(),
                         [entries](std::uint32_t a, std::uint32_t b) { return entries[a].first < entries[b].first; });
        std::vector<bool> dropped;
        for (std::size_t run = 0; run < count;) {
            std::size_t end = run + 1;
            while (end < count && entries[order[end]].first == entries[order[run]].first)
                ++end;
            if (end - run > 1) {
                if (dropped.empty())
                    dropped.assign(count, false);
                entries[order[run]].second = std::move(entries[order[end - 1]].second);
                for (std::size_t i = run + 1; i < end; ++i)
                    dropped[order[i]] = true;
            }
            run = end;
        }
        if (dropped.empty())
            return;
        Json::object_t::Container kept;
        kept.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            if (!dropped[i])
                kept.emplace_back(entries[i].first, std::move(entries[i].second));
        static_cast<Json::object_t::Container &>(map).swap(kept);
    }

    const JsonBounds &m_bounds;
    Json m_root;
    std::vector<Json *> m_open;
    Json::string_t m_key;
    std::size_t m_values = 0;
    std::string m_why;
};

// The first text or number of `text` longer than its bound, as the reason;
// empty when there is none. Only what a JSON text needs is told apart: a text
// runs from a quote to the next quote that no backslash escapes, and anything
// else made of the characters of a number is one.
std::string tooLong(std::string_view text, const JsonBounds &bounds)
{
    const auto isNumberCharacter = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    const char *at = text.data();
    const char *const end = at + text.size();
    while (at < end) {
        if (*at == '"') {
            const char *const start = ++at;
            while (at < end && *at != '"')
                at += *at == '\\' && end - at > 1 ? 2 : 1;
            if (std::size_t(at - start) > bounds.textBytes)
                return "holds a text longer than " + std::to_string(bounds.textBytes) + " bytes";
            ++at;
        } else if (isNumberCharacter(*at)) {
            const char *const start = at;
            while (at < end && isNumberCharacter(*at))
                ++at;
            if (std::size_t(at - start) > bounds.numberCharacters)
                return "holds a number longer than " + std::to_string(bounds.numberCharacters) + " characters";
        } else {
            ++at;
        }
    }
    return {};
}

} // namespace

std::optional<nlohmann::ordered_json> parseBoundedJson(std::string_view text, const JsonBounds &bounds, std::string *why)
{
    if (std::string reason = tooLong(text, bounds); !reason.empty()) {
        if (why)
            *why = std::move(reason);
        return std::nullopt;
    }
    BoundedBuilder builder(bounds);
    const char *begin = text.data();
    if (!Json::sax_parse(begin, begin + text.size(), &builder)) {
        if (why)
            *why = builder.why().empty() ? std::string("is not JSON") : builder.why();
        return std::nullopt;
    }
    return builder.takeDocument();
}

} // namespace korvo
