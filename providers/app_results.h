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

} // namespace korvo
