// What a start finds wrong with what is kept on this computer is told in the
// window once the main page is up, and the start goes on with what it can read.

#include "app/main_page.h"
#include "app/splash_screen.h"
#include "config/deployment.h"
#include "database/database.h"
#include "models/decode_brain.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "utils/data_protection.h"
#include "utils/preferences.h"

#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

#include <filesystem>
#include <fstream>

#include <unistd.h>

using namespace korvo;
namespace fs = std::filesystem;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

const QString kSignInLost = q("Your saved sign-in could not be read on this computer. Please sign in again.");

class StartNotices : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(storeDir.isValid() && emptyAssets.isValid());
        DecodeBrain::setAssetRoot(emptyAssets.path().toStdString());
        Preferences::instance().clear();
        LocalizationService::setSystemLocaleNameForTests(q("en-US"));
        sardel::Translations::instance().setTables(LocalizationService::keys());
        sardel::Translations::instance().setLocale({q("en"), q("US")});
        // No back end: an offline start that waits for nothing.
        qputenv("KORVO_DEPLOYMENT", QByteArray("/nonexistent/deployment.json"));
        DeploymentSettings::reload();
        newProviders();
        dataprotection::takeKeyReplaced();
    }
    void TearDown() override
    {
        quit();
        sardel::Providers::instance().clear();
        LocalizationService::setSystemLocaleNameForTests({});
        DecodeBrain::setAssetRoot({});
        qunsetenv("KORVO_DEPLOYMENT");
        DeploymentSettings::reload();
    }
    void newProviders()
    {
        auto &providers = sardel::Providers::instance();
        providers.clear();
        providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
        providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
    }
    AppProvider &app() { return sardel::Providers::instance().lookup<AppProvider>(); }
    DBProvider &db() { return sardel::Providers::instance().lookup<DBProvider>(); }

    // The end of a run: the window, the open boxes and the key in memory go.
    void quit()
    {
        root.reset();
        if (sardel::Providers::instance().created<DBProvider>())
            db().setDatabase(nullptr);
        database.reset();
        dataprotection::testing::forgetCachedKey();
    }
    // A start: the store opens, the splash loads and the main page is shown.
    bool start()
    {
        quit();
        newProviders();
        database = korvo::test::await(Database::bootstrap(storeFolder()));
        db().setDatabase(database);
        sardel::AppRootSettings settings;
        settings.routes.emplace_back(q("/"), [] { return new SplashScreen(); });
        root = std::make_unique<sardel::AppRoot>(settings);
        root->resize(1280, 900);
        root->show();
        return korvo::test::waitUntil([&] {
            auto *page = qobject_cast<MainPage *>(root->navigator()->currentScreen());
            return page && page->isVisible();
        });
    }
    virtual QString storeFolder() const { return storeDir.path(); }

    // The snackbars this start shows, oldest first, waited for until `last` is among them.
    QStringList toldUntil(const QString &last, int timeoutMs = 3000)
    {
        QStringList told;
        korvo::test::waitUntil(
            [&] {
                if (const auto current = root->snackbars()->current(); current && (told.isEmpty() || told.back() != current->message))
                    told.push_back(current->message);
                if (told.contains(last))
                    return true;
                root->snackbars()->closeCurrent();
                return false;
            },
            timeoutMs);
        return told;
    }
    bool toldNothing()
    {
        QApplication::processEvents();
        return !root->snackbars()->hasSnackbars();
    }

    QTemporaryDir storeDir, emptyAssets;
    std::shared_ptr<Database> database;
    std::unique_ptr<sardel::AppRoot> root;
};

} // namespace

TEST_F(StartNotices, ADamagedKeyFileIsReplacedAndTheUserIsToldOnceToSignInAgain)
{
    const fs::path key = dataprotection::keyFilePath();
    const auto damages = {
        +[](const fs::path &file) { std::ofstream(file, std::ios::trunc | std::ios::binary) << "short"; },
        // Left by a run under another account (sudo): theirs, readable by them only.
        +[](const fs::path &file) {
            ASSERT_EQ(::chown(file.c_str(), 4242, 4242), 0) << "the tests run as root";
            fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
        },
    };
    int run = 0;
    for (const auto damage : damages) {
        SCOPED_TRACE(run++);
        quit();
        Preferences::instance().clear();
        fs::remove_all(key.parent_path());
        // Signed in at the end of a run.
        Preferences::instance().setString(q("email"), q("ann@example.com"));
        app().setFirebaseUid(q("uid-ann"));
        quit();
        damage(key);

        ASSERT_TRUE(start());
        EXPECT_TRUE(toldUntil(kSignInLost).contains(kSignInLost));
        EXPECT_TRUE(app().firebaseUid.isEmpty()); // what the old key protected is unreadable
        EXPECT_TRUE(fs::exists(fs::path(key).concat(".damaged")));
        EXPECT_EQ(fs::file_size(key), 32u);

        // Signed in again, the sign-in is kept across the next start, which says nothing.
        Preferences::instance().setString(q("email"), q("ann@example.com"));
        app().setFirebaseUid(q("uid-ann-2"));
        ASSERT_TRUE(start());
        EXPECT_TRUE(toldNothing());
        EXPECT_EQ(app().firebaseUid, q("uid-ann-2"));
    }
}
