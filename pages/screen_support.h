#pragma once
// Small steps the lookup and report screens share: whether a screen is still
// an entry of its screen stack, and log lines sent without waiting.

#include "utils/text_style.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

class QPushButton;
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

// Opens the card checkout of the first plan on top of `context`; without a
// plan there is nothing to pay for, and a toast says so instead.
void openFirstPlanCheckout(QWidget *context, const AppProvider &app);

// Fills `widget`'s background with `colour`.
void fillBackground(QWidget *widget, const QColor &colour);

// `column` at most `maxWidth` wide, centred in a holder as wide as its place:
// given to a scroll area as its content, the column stays centred while the
// scrollbar stands at the area's (the window's) edge.
QWidget *centredColumn(QWidget *column, int maxWidth);

// A button of an icon (Material Design Icons, by name) before its text, in the
// text's colour; flat, or filled with `fill`.
QPushButton *iconTextButton(const char *iconName, int iconSize, const QString &text, const TextStyle &textStyle,
                            std::optional<QColor> fill, std::function<void()> onPressed);

// A flat dialog action: an optional icon before its text, in `colour`.
QPushButton *dialogAction(const char *objectName, const QString &text, const char *iconName, const QColor &colour,
                          std::function<void()> onPressed);

// Back to the app frame as the only screen: the screens below `context` are not
// kept, so no second frame piles up on the first.
void showFrameAlone(QWidget *context);

} // namespace korvo
