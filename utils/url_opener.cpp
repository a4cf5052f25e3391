#include "utils/url_opener.h"

#include "sardel/ui/channels.h"
#include "utils/helpers.h"

#include <QCoroTask>
#include <QUrl>

#include <exception>
#include <string>

namespace korvo {

namespace {

QCoro::Task<> launch(std::string url)
{
    try {
        sardel::Json args = sardel::Json::object();
        args["url"] = std::move(url);
        const sardel::Json opened = co_await sardel::MethodChannel("korvo/url_launcher").invoke("launch", std::move(args));
        if (!opened.is_boolean() || !opened.get<bool>())
            printl("The browser did not open the page", LogType::error);
    } catch (const std::exception &error) {
        // Started without waiting: nobody else would see this failure.
        printl(std::string("The browser could not be opened: ") + error.what(), LogType::error);
    }
}

} // namespace

bool isWebAddress(const QString &address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
           && !url.host().isEmpty();
}

void openInBrowser(const QString &address)
{
    if (!isWebAddress(address)) {
        // Addresses come from the back end: a file, script or custom-scheme
        // address must not reach the system's handlers. The address itself is
        // not printed, it may carry a report's token.
        printl("Refused to open an address that is not a web page", LogType::warning);
        return;
    }
    launch(address.toStdString());
}

} // namespace korvo
