/*
 * Sets up and undoes, around each test, the process-wide state the app's screens rely on:
 * preferences, clock, English texts, the app host, the registered providers and the log sink.
 * SetUp and TearDown call the same few helpers in a fixed order. TearDown cancels pending network
 * requests both before and after the root window is destroyed and its deferred deletes have run,
 * so nothing started by the window's destruction outlives the providers, database or host it uses.
 */
#include "tests/support/app_fixture.h"

#include "sardel/ui/app_host.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/test_support.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/preferences.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

namespace korvo::test {

namespace {

void useEnglish()
{
    // The localization keys become the translation tables, and en-US is both the fallback and the
    // current locale.
    auto &texts = sardel::Translations::instance();
    texts.setTables(LocalizationService::keys());
    texts.setFallbackLocale({QStringLiteral("en"), QStringLiteral("US")});
    texts.setLocale({QStringLiteral("en"), QStringLiteral("US")});
    // Reset as well, so a right-to-left direction set by one test does not carry into the next.
    QApplication::setLayoutDirection(Qt::LeftToRight);
}

} // namespace

std::vector<std::string> &consoleLines()
{
    // A function-local static, built on first use and shared by every test; captureConsole empties
    // it.
    static std::vector<std::string> lines;
    return lines;
}

void AppFixture::SetUp()
{
    Preferences::instance().clear();
    // Null when the ground turns the manual clock off; TearDown sets it to null again as its last
    // step.
    sardel::Clock::setCurrent(m_ground.manualClock ? &clock : nullptr);
    useEnglish();
    initHost();
    sardel::Providers::instance().clear();
    // When sharedState is off, the providers stay empty after the clear above, and the test
    // registers its own.
    if (m_ground.sharedState)
        resetSharedState();
}

void AppFixture::TearDown()
{
    // As when the app quits: what is still on its way ends while its objects are
    // there, and what the window's end sends on ends too.
    net::cancelPendingRequests();
    root.reset();
    // Runs the deleteLater calls queued while the root was torn down, then whatever events those
    // deletions posted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    net::cancelPendingRequests();
    releaseState();
    sardel::Providers::instance().clear();
    database.reset();
    sardel::AppHost::initForTests(nullptr, nullptr, QString());
    setLogSink(nullptr);
    useEnglish();
    sardel::Clock::setCurrent(nullptr);
}

void AppFixture::resetSharedState()
{
    auto &providers = sardel::Providers::instance();
    providers.clear();
    providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
    providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
}

void AppFixture::initHost(SardelMessenger *messenger)
{
    sardel::AppHost::initForTests(messenger, nullptr, QString::fromStdString((sourceDir() / "assets").string()));
}

void AppFixture::captureConsole()
{
    consoleLines().clear();
    setLogSink([](const std::string &line) { consoleLines().push_back(line); });
}

sardel::AppRootSettings AppFixture::homeOnly()
{
    sardel::AppRootSettings settings;
    settings.routes.emplace_back(QStringLiteral("/"), [] { return new QLabel(QStringLiteral("home")); });
    return settings;
}

bool AppFixture::showRoot(const sardel::AppRootSettings &settings, QSize size)
{
    root = std::make_unique<sardel::AppRoot>(settings);
    root->resize(size);
    root->show();
    return QTest::qWaitForWindowExposed(root.get());
}

QStringList AppFixture::toasts() const
{
    return root->toasts()->showing();
}

} // namespace korvo::test
