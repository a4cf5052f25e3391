#pragma once
// The snackbars of the account pages and the support form: dark, at the
// bottom, floating, one at a time (later ones wait their turn).

#include <QColor>
#include <QString>

#include <optional>

namespace korvo {

// Queues a snackbar with a Material Design icon (by name); without a duration
// it stays until closed. `progress` adds a turning progress indicator, for a
// notice that waits on work under way. Returns its id, or 0 when no snackbar
// layer is there.
int showAccountNotice(const QString &title, const QString &message, const char16_t *icon,
                      std::optional<int> durationMs, std::optional<QColor> iconColour = std::nullopt,
                      bool progress = false);
// The error notice: the title "Error", `message`, 5 seconds.
int showAccountError(const QString &message);
// Closes the snackbar `id` when it is the one showing, or drops it while it waits.
void closeAccountNotice(int id);

} // namespace korvo
