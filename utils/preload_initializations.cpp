#include "utils/preload_initializations.h"

#include "database/store_folder.h"
#include "sardel/ui/picture_requests.h"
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
QPointer<QNetworkAccessManager> s_client;

// Reading the default TLS configuration loads the TLS back end (the OpenSSL
// libraries and their set-up): tens of milliseconds that the first frame need
// not wait for. The first request through the client sets it up instead, before
// Qt takes the request's configuration from the default.
void applyTlsDefaults()
{
    static bool applied = false;
    if (applied)
        return;
    applied = true;
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    QSslConfiguration::setDefaultConfiguration(tls);
}

class HttpsClient final : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request, QIODevice *data) override
    {
        // A plain request to this computer (the stand-in services, a local
        // deployment) needs no TLS back end at all. A plain address that Qt
        // upgrades for a host's strict-transport policy gets Qt's own client
        // defaults, which verify the peer as these do.
        if (request.url().scheme() == QLatin1String("https"))
            applyTlsDefaults();
        return QNetworkAccessManager::createRequest(operation, request, data);
    }
};

} // namespace

void MyHttpOverrides::install()
{
    // Pictures load through the same long-lived client as every other request.
    sardel::pictureRequestStarter() = [](const QUrl &url) { return net::startPicture(url); };
}

QNetworkAccessManager &MyHttpOverrides::createHttpClient()
{
    if (!s_client) {
        // The application is the fallback owner; net::shutDown() closes it sooner.
        s_client = new HttpsClient(QCoreApplication::instance());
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
    co_await initStoreFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace korvo
