#include "pages/success_page.h"

#include "pages/screen_support.h"
#include "providers/app_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "utils/helpers.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/navigation.h"

#include <QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>

#include <exception>

namespace korvo {

// The steps that wait, each bound to the page: it may be closed meanwhile.
struct SuccessPage::Steps
{
    // Waits for the refresh of profile and credits, whatever it answers, then moves on.
    static sardel::Step<> handleRedirect(SuccessPage *screen);
};

SuccessPage::SuccessPage(QString message, QString title, std::function<QWidget *()> nextScreen, bool replaceAll,
                         std::function<void()> afterRedirect, QWidget *parent)
    : sardel::View(parent)
    , m_message(std::move(message))
    , m_title(std::move(title))
    , m_nextScreen(std::move(nextScreen))
    , m_replaceAll(replaceAll)
    , m_afterRedirect(std::move(afterRedirect))
{
    setObjectName(QStringLiteral("SuccessPage"));
    // From the next turn of the loop, once the builder has put the page on its
    // stack: a refresh that answers at once (offline) must find the page there
    // to make way for the next screen.
    QTimer::singleShot(0, this, [this] {
        startLog(sardel::Providers::instance().lookup<AppProvider>(), QStringLiteral("Navigated to success screen"));
        Steps::handleRedirect(this);
    });
}

sardel::Step<> SuccessPage::Steps::handleRedirect(SuccessPage *screen)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = sardel::Providers::instance().lookup<AppProvider>();
    // The page moves on whatever the refresh brings: a refusal, a lost
    // connection or an answer that cannot be read leave the credits as they are.
    try {
        co_await app.getSearchPage();
    } catch (const std::exception &failure) {
        printl(QStringLiteral("Account summary not refreshed: ") + QString::fromUtf8(failure.what()), LogType::error);
    }
    if (!isOnShow(screen))
        co_return;
    QWidget *next = screen->m_nextScreen ? screen->m_nextScreen() : nullptr;
    // The navigation removes this page; what runs after it is taken out first.
    const std::function<void()> afterRedirect = screen->m_afterRedirect;
    if (next)
        navigateTo(screen, next, true, screen->m_replaceAll);
    if (afterRedirect)
        afterRedirect();
}

QWidget *SuccessPage::build()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 0, 20, 0);
    column->setSpacing(0);
    column->addStretch(1);

    auto *tick = makeIconLabel(IconGlyph{glyphs::named("check")}, kTickSize, QColor(0xFF4CAF50));
    tick->setObjectName(QStringLiteral("successTick"));
    column->addWidget(tick, 0, Qt::AlignHCenter);
    column->addSpacing(20);
    if (!m_title.isEmpty()) {
        auto *title = new InterText(m_title, styled(24, QFont::ExtraBold), Qt::AlignCenter);
        title->setObjectName(QStringLiteral("successTitle"));
        title->setWordWrap(true);
        column->addWidget(title);
        column->addSpacing(20);
    }
    auto *message = new InterText(m_message, styled(18), Qt::AlignCenter);
    message->setObjectName(QStringLiteral("successMessage"));
    message->setWordWrap(true);
    column->addWidget(message);
    auto *empty = new QWidget;
    empty->setObjectName(QStringLiteral("successEmptyBox"));
    empty->setFixedSize(0, 0);
    column->addWidget(empty);
    column->addStretch(1);
    return content;
}

} // namespace korvo
