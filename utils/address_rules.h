#pragma once

// The rules for what the client may put into an address and where plain http
// may go, apart from the HTTP layer so that the settings readers can use them
// without the network stack.

#include <QString>
#include <QUrl>

#include <string>

namespace korvo::net {

// Plain http goes only to this computer (127.0.0.0/8, ::1, localhost), where the
// test services run: it would carry user ids, passwords and keys in the clear.
// Every other address must be https.
bool isLoopbackHost(const QString &host);
bool isAllowedAddress(const QUrl &url);
// A name under the top-level "invalid", which never resolves (RFC 6761): the
// placeholder deployment shipped with the sources names such hosts. Requests to
// them fail at once as "host not found", without a query to the name service.
bool isNeverResolvedHost(const QString &host);
// Prints the one console line that names a deployment setting whose address
// is plain http to another host (send() refuses its requests); true when it did.
bool refusesPlainHttpSetting(const std::string &key, const std::string &address);

// A value put into an address: everything but letters, digits and "-._~" is
// percent-encoded, so a value cannot add a path step, a query key or a fragment.
QString encodedValue(const QString &value);

} // namespace korvo::net
