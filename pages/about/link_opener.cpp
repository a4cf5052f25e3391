/*
 * Opens policy and mail links: a mail link is checked and re-encoded, then the platform's
 * url_launcher channel is asked first whether it can open it and only then to open it, the answer
 * coming back as a bool; openPolicyLink sends web addresses to the browser and anything else
 * through that mail check.
 */
#include "pages/about/link_opener.h"

#include "sardel/ui/channels.h"
#include "utils/helpers.h"
#include "utils/url_opener.h"

#include <QCoroTask>
#include <QUrl>

#include <exception>
#include <string>

namespace korvo {

QCoro::Task<bool> openMailLink(QString link)
{
    // The subject holds a blank, which a link may carry only encoded.
    const QUrl url(link, QUrl::TolerantMode);
    if (!url.isValid() || url.scheme().compare(QLatin1String("mailto"), Qt::CaseInsensitive) != 0)
        co_return false;
    // Fully encoded, so the blank in the subject reaches the channel percent-encoded.
    link = url.toString(QUrl::FullyEncoded);
    try {
        const sardel::MethodChannel channel("korvo/url_launcher");
        sardel::Json args = sardel::Json::object();
        args["url"] = link.toStdString();
        const sardel::Json can = co_await channel.invoke("canLaunch", args);
        // Any reply but a true boolean counts as cannot open, and launch is then never asked.
        if (!can.is_boolean() || !can.get<bool>())
            co_return false;
        const sardel::Json opened = co_await channel.invoke("launch", args);
        co_return opened.is_boolean() && opened.get<bool>();
    } catch (const std::exception &error) {
        printl(std::string("the mail program could not be asked: ") + error.what(), LogType::warning);
    }
    co_return false;
}

QCoro::Task<> openPolicyLink(QString link)
{
    if (isWebAddress(link)) {
        openInBrowser(link);
        co_return;
    }
    co_await openMailLink(link);
}

} // namespace korvo
