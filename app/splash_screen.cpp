#include "app/splash_screen.h"

#include "sardel/ui/translations.h"
#include "utils/helpers.h"

#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>

namespace korvo {

namespace {
// The link that started the program is read once per run.
bool s_initialUriHandled = false;
} // namespace

SplashScreen::SplashScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("SplashScreen"));
    _handleIncomingLinks();
    _handleInitialUri();
}

void SplashScreen::_handleIncomingLinks()
{
    QPointer<SplashScreen> self(this);
    m_linkSubscription = sardel::EventChannel("korvo/deep_links")
                             .listen(
                                 [](const sardel::Json &link) {
                                     printl("got uri: " + (link.is_string() ? link.get<std::string>() : link.dump()));
                                 },
                                 [self](const std::string &, const std::string &message) {
                                     if (self)
                                         printl("got err: " + message);
                                 });
}

QCoro::Task<> SplashScreen::_handleInitialUri()
{
    if (s_initialUriHandled)
        co_return;
    s_initialUriHandled = true;
    QPointer<SplashScreen> self(this);
    try {
        const sardel::Json link = co_await sardel::MethodChannel("korvo/deep_links").invoke("getInitialLink");
        if (!link.is_string()) {
            printl("no initial uri");
            co_return;
        }
        const std::string text = link.get<std::string>();
        if (!QUrl(QString::fromStdString(text), QUrl::StrictMode).isValid()) {
            if (self)
                printl("malformed initial uri");
            co_return;
        }
        printl("got initial uri: " + text);
    } catch (const sardel::PlatformException &) {
        printl("falied to get initial uri");
    }
}

QWidget *SplashScreen::build()
{
    auto *content = new QWidget();
    content->setAutoFillBackground(true);
    QPalette palette = content->palette();
    palette.setColor(QPalette::Window, QColor(0xFF0071BC));
    palette.setColor(QPalette::WindowText, Qt::white);
    content->setPalette(palette);
    auto *layout = new QVBoxLayout(content);
    layout->addStretch();
    auto *caption = new QLabel(sardel::tr("loading"), content);
    caption->setObjectName(QStringLiteral("loadingCaption"));
    caption->setAlignment(Qt::AlignHCenter);
    layout->addWidget(caption);
    layout->addSpacing(25);
    return content;
}

} // namespace korvo
