#include "utils/preload_initializations.h"

#include "database/store_folder.h"
#include "sardel/ui/network_image.h"
#include "utils/app_fonts.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QStandardPaths>

namespace korvo {

namespace {
bool s_installed = false;
}

void MyHttpOverrides::install()
{
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
    tls.setProtocol(QSsl::SecureProtocols);
    QSslConfiguration::setDefaultConfiguration(tls);
    // Pictures load through the same long-lived client as every other request.
    sardel::NetworkImage::setNetworkAccessManager(&createHttpClient());
    s_installed = true;
}

bool MyHttpOverrides::installed()
{
    return s_installed;
}

QNetworkAccessManager &MyHttpOverrides::createHttpClient()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setStrictTransportSecurityEnabled(true);
        return m;
    }();
    return *manager;
}

QCoro::Task<> preloadInitilizations()
{
    MyHttpOverrides::install();
    // Before any screen: the text styles name Montserrat.
    loadAppFonts();
    co_await initStoreFolder(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

} // namespace korvo
