#pragma once
// JSON text read with a bound on its shape: how deep it nests and how many
// values it holds. Whatever comes from outside is read this way, so that no
// document under the size cap can overflow the stack of a later walk over it
// (a copy, a comparison, a dump: each recurses once per level) or cost far
// more memory and time than its text.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace korvo {

struct JsonBounds
{
    // Lists and maps inside one another, the outermost counting as 1. The
    // services' answers nest a handful of levels; below the store's own limit
    // (256) with room for the levels a stored record adds around an answer.
    int depth = 200;
    // Values of every kind, members of lists and maps included. An account
    // with 1,000 reports lists about 15,000; each value takes up to about
    // 100 bytes of memory whatever its text, so this holds a document to
    // about 10 MB.
    std::size_t values = 100'000;
    // The longest text (or key), in bytes as written. The services' texts are
    // names, addresses and messages of at most a few hundred characters; a
    // longer one would only be shown, and laying out a text of megabytes
    // holds the window for seconds.
    std::size_t textBytes = 256 * 1024;
    // The longest number, in characters: a double needs 25 at most. Turning a
    // number of a million digits into a double takes the C library minutes.
    std::size_t numberCharacters = 100;
};

// The document, keeping its key order, or nothing when the text is not JSON
// (invalid UTF-8 included) or goes past a bound; `why` then says which. A key
// given twice keeps its first place and its last value. The lengths of texts
// and numbers are checked in one pass over the text before anything is read;
// a document past the other bounds is given up as soon as one is crossed,
// before the rest is built.
std::optional<nlohmann::ordered_json> parseBoundedJson(std::string_view text, const JsonBounds &bounds = {},
                                                       std::string *why = nullptr);

} // namespace korvo
