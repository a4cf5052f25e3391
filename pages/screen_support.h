#pragma once
// Small steps the lookup and report screens share: whether a screen is still
// an entry of its screen stack, and log lines sent without waiting.

#include <QString>

class QWidget;

namespace korvo {

class AppProvider;

// The stack entry (screen or dialog) that holds `widget`, or null once no
// stack holds it: a screen that was closed or replaced is hidden and deleted
// a little later, and until then it must not act as if it were on show.
QWidget *screenHolding(const QWidget *widget);
inline bool isOnShow(const QWidget *widget)
{
    return screenHolding(widget) != nullptr;
}

// Sends `message` through AppProvider::createLog without waiting; a failure
// reaches only the console.
void startLog(AppProvider &app, QString message);

} // namespace korvo
