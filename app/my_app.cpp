#include "app/my_app.h"

#include "app/splash_screen.h"
#include "database/database.h"
#include "providers/db_provider.h"
#include "pages/about/help_screen.h"
#include "pages/vehicle_preview_screen.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/step.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "utils/helpers.h"

#include <QCoroTask>

#include <QVBoxLayout>

namespace korvo {

namespace {

sardel::AppRootSettings settings()
{
    sardel::AppRootSettings s;
    s.title = QStringLiteral("Korvo");
    s.theme.primary = QColor(0xFF0071BC);
    s.theme.accent = QColor(0xFF0071BC);
    s.theme.background = QColor(0xFFEEEEEE);
    s.theme.divider = QColor(0xFF616161);
    s.theme.fontFamily = QStringLiteral("Inter");
    s.routes.emplace_back(QStringLiteral("/"), [] { return new SplashScreen(); });
    s.routes.emplace_back(QStringLiteral("/help"), [] { return new HelpScreen(); });
    s.initialRoute = QStringLiteral("/");
    return s;
}

} // namespace

// The steps that wait, bound to the window that started them.
struct MyApp::Steps
{
    // Opens the store and hands it to DBProvider; started, not awaited.
    static sardel::Step<> initDb(MyApp *screen);
};

MyApp::MyApp(QWidget *parent)
    : QWidget(parent)
{
    auto &translations = sardel::Translations::instance();
    translations.setTableSources(LocalizationService::tableSources());
    translations.setFallbackLocale({QStringLiteral("en"), QStringLiteral("US")});
    translations.setLocale({QStringLiteral("en"), QStringLiteral("US")});

    // Started before the first route exists: opening the boxes completes without
    // waiting for anything, so the splash screen's loading finds the store open.
    Steps::initDb(this);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_root = new sardel::AppRoot(settings(), this);
    layout->addWidget(m_root);
}

sardel::Step<> MyApp::Steps::initDb(MyApp *screen)
{
    // The window is no screen of a stack: its lifetime is what counts.
    co_await sardel::bindTo(screen);
    VehiclePreviewScreen::narrowPhotoCache();
    std::shared_ptr<Database> database;
    try {
        database = co_await Database::bootstrap();
    } catch (const std::exception &error) {
        // The run goes on without a store: the readers find nothing and the
        // writes are logged.
        printl(QStringLiteral("Cannot open the local store: ") + QString::fromUtf8(error.what()), LogType::error);
        co_return;
    }
    try {
        sardel::Providers::instance().lookup<DBProvider>().setDatabase(std::move(database));
    } catch (const std::logic_error &) {
        co_return; // a root view without the app's shared state (tests)
    }
    printl("DB IS initialized");
}

} // namespace korvo
