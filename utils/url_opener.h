#pragma once
// Hands a web address to the system's browser through the URL-opening plug-in.

#include <QString>

namespace korvo {

// Whether `address` is an http or https address with a host, the only kind the
// app hands to the browser.
bool isWebAddress(const QString &address);

// Opens `address` in the system's browser without waiting. An address that is
// not http or https is refused with a console line; a browser that cannot be
// opened is logged and not reported to the caller.
void openInBrowser(const QString &address);

} // namespace korvo
