/*
 * Builds and sends the card-token request and masks card data in texts. postCardToken reads the
 * address from the deployment settings and refuses a non-https one before the form is built. Only
 * then does it send the form from cardTokenForm. scrubCardDetails stands apart: it masks the
 * card's own pieces, then any long digit run, then the CVC.
 */
#include "stripe/card_token.h"

#include "config/deployment.h"

#include <QRegularExpression>
#include <QUrl>

namespace korvo {

namespace {
const QString kMask = QStringLiteral("***");
}

QString cardTokenUrl()
{
    return QString::fromStdString(DeploymentSettings::current().text("card_token_url").value_or(std::string()));
}

bool isSecureAddress(const QString &address)
{
    // StrictMode makes a malformed address invalid, so it fails the check.
    const QUrl url(address, QUrl::StrictMode);
    return url.isValid() && url.scheme() == QStringLiteral("https") && !url.host().isEmpty();
}

net::Form cardTokenForm(const CardDetails &card)
{
    const QString expiry = card.expiry.trimmed();
    if (!expiry.contains(QLatin1Char('/')))
        throw CardDataNotSent("the expiry holds no month and year");
    // "12/27" gives month "12" and year "27"; "12/" gives an empty year; in "1/2/3" everything
    // after the second part is dropped.
    const QStringList parts = expiry.split(QLatin1Char('/'));
    QString number = card.number;
    number.remove(QLatin1Char(' '));
    return {
        {QStringLiteral("card_number"), number},
        {QStringLiteral("name"), card.name},
        {QStringLiteral("cvc"), card.cvc.trimmed()},
        {QStringLiteral("exp_month"), parts.value(0)},
        {QStringLiteral("exp_year"), parts.value(1)},
    };
}

QCoro::Task<net::Response> postCardToken(CardDetails card)
{
    net::Request request;
    request.method = "POST";
    request.url = cardTokenUrl();
    if (!isSecureAddress(request.url))
        throw CardDataNotSent("the card-token address is not an https address");
    request.form = cardTokenForm(card);
    auto sending = net::send(std::move(request));
    co_return co_await std::move(sending);
}

QString scrubCardDetails(QString text, const CardDetails &card)
{
    QString number = card.number;
    number.remove(QLatin1Char(' '));
    // Longest first, so a shorter piece does not leave the rest of a longer one.
    for (const QString &piece : {card.number.trimmed(), number, card.expiry.trimmed()})
        if (piece.size() >= 2)
            text.replace(piece, kMask);
    // 12 to 19 digits, each optionally after one blank or dash, so "4111-1111-1111-1111" is masked
    // as one run.
    static const QRegularExpression longDigitRun(QStringLiteral("\\d(?:[ -]?\\d){11,18}"));
    text.replace(longDigitRun, kMask);
    // A CVC under three characters is not replaced, so a short one does not mask every matching
    // digit pair.
    const QString cvc = card.cvc.trimmed();
    if (cvc.size() >= 3)
        text.replace(cvc, kMask);
    return text;
}

} // namespace korvo
