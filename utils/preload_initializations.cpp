#include "utils/preload_initializations.h"

#include "database/store_folder.h"
#include "sardel/ui/network_image.h"
#include "utils/app_fonts.h"
#include "utils/http_client.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>
#include <QUrl>

namespace korvo {

namespace {
bool s_installed = false;
QPointer<QNetworkAccessManager> s_client;
}

void MyHttpOverrides::install()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    QSslConfiguration::setDefaultConfiguration(tls);
    // Pictures load through the same long-lived client as every other request.
    sardel::NetworkImage::setRequestStarter([](const QUrl &url) { return net::startPicture(url); });
    s_installed = true;
}

bool MyHttpOverrides::installed()
{
    return s_installed;
}

QNetworkAccessManager &MyHttpOverrides::createHttpClient()
{
    if (!s_client) {
        // The application is the fallback owner; net::shutDown() closes it sooner.
        s_client = new QNetworkAccessManager(QCoreApplication::instance());
        s_client->setStrictTransportSecurityEnabled(true);
        // Quitting ends what is still on its way, so the coroutines waiting for
        // answers finish while the app's objects are all still there.
        static bool endsOnQuit = false;
        if (QCoreApplication *app = QCoreApplication::instance(); app && !endsOnQuit) {
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { net::shutDown(); });
            endsOnQuit = true;
        }
    }
    return *s_client;
}

void MyHttpOverrides::useHttpClient(QNetworkAccessManager *client)
{
    s_client = client;
}

bool MyHttpOverrides::hasHttpClient()
{
    return !s_client.isNull();
}

void MyHttpOverrides::closeHttpClient()
{
    delete s_client.data();
}

QCoro::Task<> preloadInitilizations()
{
    MyHttpOverrides::install();
    // Before any screen: the text styles name Montserrat.
    loadAppFonts();
    co_await initStoreFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace korvo
