/*
 * Decides where the client may send requests: https passes whatever the host, and plain http
 * passes only to a loopback host. refusesPlainHttpSetting reports a deployment setting that breaks
 * this rule.
 */
#include "utils/address_rules.h"

#include "utils/helpers.h"

#include <QHostAddress>

namespace korvo::net {

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    // Any other name, such as "myhost", fails setAddress and counts as not loopback, so no name
    // lookup happens.
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

bool isAllowedAddress(const QUrl &url)
{
    if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0)
        return true;
    return url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) == 0 && isLoopbackHost(url.host());
}

bool isNeverResolvedHost(const QString &host)
{
    QStringView name(host);
    // A final dot marks a fully qualified name, so "api.invalid." is checked as "api.invalid".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name.compare(QLatin1String("invalid"), Qt::CaseInsensitive) == 0
        || name.endsWith(QLatin1String(".invalid"), Qt::CaseInsensitive);
}

bool refusesPlainHttpSetting(const std::string &key, const std::string &address)
{
    const QUrl url(QString::fromStdString(address));
    // Only http to another host goes on; https, other schemes and an empty scheme return false
    // here.
    if (url.scheme().compare(QLatin1String("http"), Qt::CaseInsensitive) != 0 || isAllowedAddress(url))
        return false;
    printl("The deployment setting \"" + key + "\" names plain http to a host other than this computer: refused, "
               "its requests fail until it names an https address",
           LogType::error);
    return true;
}

QString encodedValue(const QString &value)
{
    // Encoded from UTF-8 bytes, so "é" becomes "%C3%A9".
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

} // namespace korvo::net
