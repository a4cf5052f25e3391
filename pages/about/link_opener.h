#pragma once
// Opening the links of the help and privacy pages: web pages go to the
// browser, mail links to the mail program when the system has one; nothing
// else is handed to the system.

#include <QCoroFwd>
#include <QString>

namespace korvo {

// Asks the system whether it can open the "mailto:" link and opens it;
// false when it cannot (no mail program) or the link is not a mail link.
QCoro::Task<bool> openMailLink(QString link);

// A link of the privacy policy: a web page opens in the browser, a mail link
// in the mail program; anything else (an empty or a local address) is ignored.
QCoro::Task<void> openPolicyLink(QString link);

} // namespace korvo
