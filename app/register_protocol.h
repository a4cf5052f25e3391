#pragma once
// Registers the URL scheme "korvoapp" for the current user: a desktop entry for
// the running program and the user's default handler for the scheme.

#include <QString>

namespace korvo {

// Writes both files; false (with an error line) when one cannot be written.
bool registerProtocol();
bool registerProtocol(const QString &programPath);

// The Exec value: the program path as a desktop entry argument (quoted only
// where the format needs it), then %u.
QString desktopExecLine(const QString &programPath);
// The desktop entry's file name.
inline constexpr const char *kSchemeDesktopFile = "korvoapp-url-handler.desktop";

} // namespace korvo
