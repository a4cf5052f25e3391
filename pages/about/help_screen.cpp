#include "pages/about/help_screen.h"

#include "config/config.h"
#include "pages/about/link_opener.h"
#include "pages/screen_support.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"

#include <QCoroTask>
#include <QApplication>
#include <QClipboard>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <exception>

#ifndef KORVO_VERSION
#define KORVO_VERSION "0"
#endif

namespace korvo {

namespace {

QString supportAddress()
{
    try {
        return QString::fromStdString(configValue("support_mail_url"));
    } catch (const std::exception &) {
        return {};
    }
}

} // namespace

// The steps that wait. Those that touch their object hold a guard on it
// across every wait: it may be closed meanwhile.
struct HelpScreen::Steps
{
    // Reads the program's version; the version line shows it once known.
    static QCoro::Task<> getAppDetails(HelpScreen *screen);
    static QCoro::Task<> contactSupport();
};

HelpScreen::HelpScreen(QWidget *parent)
    : sardel::View(parent)
{
    setObjectName(QStringLiteral("HelpScreen"));
    // Read once the page is up, so it first shows without the version.
    const QPointer<HelpScreen> self(this);
    QMetaObject::invokeMethod(this, [self] {
        if (self)
            Steps::getAppDetails(self);
    }, Qt::QueuedConnection);
}

QString HelpScreen::mailLink(const QString &address)
{
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=Need help");
}

QCoro::Task<> HelpScreen::Steps::getAppDetails(HelpScreen *screen)
{
    // The host names the program's version at start; a run without the host
    // (tests) has the version it was built with.
    QString version = QCoreApplication::applicationVersion();
    if (version.isEmpty())
        version = QStringLiteral(KORVO_VERSION);
    screen->m_version = version;
    screen->markNeedsBuild();
    co_return;
}

QWidget *HelpScreen::build()
{
    auto *content = new QWidget;
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr(QStringLiteral("help"))));

    auto *middle = new QWidget;
    auto *column = new QVBoxLayout(middle);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(14);
    column->addStretch(1);
    auto *icon = makeIconLabel(IconGlyph{glyphs::named("help-circle")}, 70, brandBlue());
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    auto *title = new InterText(sardel::tr(QStringLiteral("we_are_here_to_help")), styled(22, QFont::Bold), Qt::AlignCenter);
    title->setObjectName(QStringLiteral("helpTitle"));
    column->addWidget(title);
    auto *subtitle = new InterText(sardel::tr(QStringLiteral("help_subtitle")), styled(16, std::nullopt, darkGrey()),
                                   Qt::AlignCenter);
    subtitle->setObjectName(QStringLiteral("helpSubtitle"));
    subtitle->setWordWrap(true);
    column->addWidget(subtitle);

    QPushButton *mail = iconTextButton("email", 22, supportAddress(), styled(16, QFont::DemiBold, Qt::white), brandBlue(),
                                       [] { Steps::contactSupport(); });
    mail->setObjectName(QStringLiteral("mailButton"));
    auto *mailRow = new QHBoxLayout;
    mailRow->addStretch(1);
    mailRow->addWidget(mail);
    mailRow->addStretch(1);
    column->addLayout(mailRow);

    auto *versionLine = new InterText(QStringLiteral("Korvo ") + m_version.value_or(QString()),
                                      styled(14, std::nullopt, darkGrey()), Qt::AlignCenter);
    versionLine->setObjectName(QStringLiteral("versionLine"));
    column->addWidget(versionLine);
    column->addStretch(1);
    layout->addWidget(middle, 1);
    return content;
}

QCoro::Task<> HelpScreen::Steps::contactSupport()
{
    const QString address = supportAddress();
    const bool opened = co_await openMailLink(mailLink(address));
    if (opened)
        co_return;
    // No mail program: the address goes to the clipboard instead.
    QGuiApplication::clipboard()->setText(address);
    Toaster::showToast(QStringLiteral("Email copied successfully"));
}

} // namespace korvo
