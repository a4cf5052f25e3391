#pragma once
// The entries of a list the back end or the middleware sends (orders, reports,
// plans, suggestions), read one by one. One entry that cannot be read costs
// that entry, not the list: it is left out and logged. A list whose entries
// were all unreadable is no list at all, and reads as a failure, so a user who
// has entries is never shown an empty list.

#include "models/record_error.h"
#include "utils/helpers.h"

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace korvo::record {

// Each non-null value of `list` (a map or an array) read with `read`; `what`
// names the list in the log and in the error. RecordError when `list` is
// neither kind, or when it held entries and none of them could be read.
template <typename Read>
auto readEntries(const Json &list, std::string_view what, Read &&read)
    -> std::vector<std::decay_t<std::invoke_result_t<Read &, const Json &>>>
{
    using Entry = std::decay_t<std::invoke_result_t<Read &, const Json &>>;
    if (!list.is_object() && !list.is_array())
        fail(what, "the list is neither a map nor an array");
    std::vector<Entry> entries;
    std::size_t unreadable = 0;
    for (const Json &value : list) {
        if (value.is_null())
            continue;
        try {
            entries.push_back(read(value));
        } catch (const std::exception &failure) {
            ++unreadable;
            printl(std::string(what) + ": an entry that cannot be read is left out: " + failure.what(), LogType::error);
        }
    }
    if (unreadable > 0 && entries.empty())
        fail(what, "none of its " + std::to_string(unreadable) + " entries could be read");
    return entries;
}

} // namespace korvo::record
