#pragma once
// The card-token request: the card data goes to the card-token endpoint on the
// service's members site, which answers with a token the back end can charge.
// This is the only place card data leaves the app, and only over HTTPS.

#include "utils/http_client.h"

#include <QCoroTask>
#include <QString>

#include <stdexcept>
#include <utility>
#include <vector>

namespace korvo {

// What the card form holds, as typed.
struct CardDetails
{
    QString name;
    QString number;
    QString expiry;
    QString cvc;
};

// The card data was not sent: the endpoint's address is not HTTPS, or the
// expiry cannot be split into month and year. The message holds no card data.
class CardDataNotSent : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

// The endpoint's address ("card_token_url" of the deployment settings).
QString cardTokenUrl();

// Whether card data may go to `address`: an https address with a host.
bool isSecureAddress(const QString &address);

// The form fields in order: card_number (every blank removed), name (as typed),
// cvc (trimmed), exp_month and exp_year (the trimmed expiry split at "/").
// CardDataNotSent when the expiry holds no "/".
net::Form cardTokenForm(const CardDetails &card);

// POSTs the form without headers of ours. CardDataNotSent (before anything is
// sent) for an address that is not HTTPS; net::SocketError when no answer comes.
QCoro::Task<net::Response> postCardToken(CardDetails card);

// `text` with the card number (as typed and without blanks), any other run of
// 12 to 19 digits, the CVC and the expiry replaced by "***", for texts that
// reach the console or the crash log.
QString scrubCardDetails(QString text, const CardDetails &card);

} // namespace korvo
