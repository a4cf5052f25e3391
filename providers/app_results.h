#pragma once
// The result shapes the back-end calls give the screens.

#include <QString>

#include <optional>

namespace korvo {

// [ok, message]: success or not, and a text to show.
struct OkMessage
{
    bool ok = false;
    QString message;
    friend bool operator==(const OkMessage &, const OkMessage &) = default;
};

// [ok, status or type, message]: success or not, a status or failure type, and
// a text to show; status and message are none where a call gives nothing.
struct OkStatusMessage
{
    bool ok = false;
    std::optional<QString> status;
    std::optional<QString> message;
    friend bool operator==(const OkStatusMessage &, const OkStatusMessage &) = default;
};

// The status of a generation whose request went out but whose answer never
// came: the back end may have made the report and spent the credit.
inline constexpr const char *kOutcomeUnknown = "unknown";

} // namespace korvo
