// What a start finds wrong with what is kept on this computer is told in the
// window once the main page is up, and the start goes on with what it can read.

#include "app/main_page.h"
#include "app/splash_screen.h"
#include "config/deployment.h"
#include "database/database.h"
#include "models/decode_brain.h"
#include "models/decode_report.h"
#include "models/vehicle.h"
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

#include <QDateTime>

#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <unistd.h>

using namespace korvo;
namespace fs = std::filesystem;

namespace {

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

using Bytes = std::vector<std::uint8_t>;

// A whole frame of a box file: its checksum is right, whatever it holds.
Bytes frame(Bytes content)
{
    const auto length = std::uint32_t(4 + content.size() + 4);
    Bytes f = {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
    f.insert(f.end(), content.begin(), content.end());
    const auto crc = std::uint32_t(crc32(0, f.data(), uInt(f.size())));
    f.insert(f.end(), {std::uint8_t(crc), std::uint8_t(crc >> 8), std::uint8_t(crc >> 16), std::uint8_t(crc >> 24)});
    return f;
}

void appendTo(const fs::path &file, const Bytes &bytes)
{
    std::ofstream(file, std::ios::app | std::ios::binary).write(reinterpret_cast<const char *>(bytes.data()),
                                                                  std::streamsize(bytes.size()));
}

const QString kSignInLost = q("Your saved sign-in could not be read on this computer. Please sign in again.");
const QString kPartlyUnreadable = q("Some of your saved data could not be read. Everything that could be read is shown.");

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
    QString storeFolder() const { return storeDir.filePath(q("Documents")); }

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

TEST_F(StartNotices, WhatOneBoxCannotReadHidesNothingElseAndTheUserIsToldOnce)
{
    struct Case
    {
        const char *what;
        std::function<void(const fs::path &store)> damage;
        bool savedEntryShown;
        bool fixedByTheCut;
    };
    const Case cases[] = {
        {"a value code the format does not know",
         [](const fs::path &store) { appendTo(store / "user_reports.kelt", frame({1, 1, 'k', 13})); }, true, true},
        {"a text that is not UTF-8",
         [](const fs::path &store) { appendTo(store / "app_users.kelt", frame({1, 1, 'k', 4, 2, 0, 0, 0, 0xC3, 0x28})); },
         true, true},
        {"a folder where a box file should be",
         [](const fs::path &store) {
             fs::remove(store / "user_reports.kelt");
             fs::create_directory(store / "user_reports.kelt");
         },
         true, false},
        {"the documents folder is a file",
         [](const fs::path &store) {
             fs::remove_all(store);
             std::ofstream(store) << "not a folder";
         },
         false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        quit();
        fs::remove_all(storeFolder().toStdString());
        Preferences::instance().clear();
        // An earlier run saved a looked-up VIN for the signed-in user.
        ASSERT_TRUE(start());
        Preferences::instance().setString(q("email"), q("ann@example.com"));
        app().setFirebaseUid(q("uid-ann"));
        db().setUserEmail(q("ann@example.com"));
        Vehicle vehicle;
        vehicle.vin = "1HGCM82633A004352";
        vehicle.decodeMap = std::make_shared<nlohmann::ordered_json>(nlohmann::ordered_json{{"valid", true}});
        ASSERT_TRUE(db().addOrUpdateReport(std::make_shared<DecodeReport>(DecodeReport::create(
                                               "ann@example.com", "1HGCM82633A004352", "2003 Honda Accord", vehicle, QDateTime::currentDateTime())),
                                           q("ann@example.com")));
        ASSERT_TRUE(toldNothing());
        quit();
        const fs::path store = storeFolder().toStdString();
        c.damage(store);

        ASSERT_TRUE(start()); // the program goes on
        EXPECT_TRUE(toldUntil(kPartlyUnreadable).contains(kPartlyUnreadable));
        ASSERT_EQ(db().decodeReports.size(), c.savedEntryShown ? 1u : 0u);
        if (c.savedEntryShown) {
            EXPECT_EQ(db().decodeReports[0]->vin, "1HGCM82633A004352");
        }
        if (c.fixedByTheCut) {
            // The damaged file was kept whole beside its box, and the next start finds nothing wrong.
            int copies = 0;
            for (const auto &entry : fs::directory_iterator(store))
                copies += entry.path().filename().string().ends_with(".kelt.damaged");
            EXPECT_EQ(copies, 1);
            ASSERT_TRUE(start());
            EXPECT_TRUE(toldNothing());
            EXPECT_EQ(db().decodeReports.size(), 1u);
        }
    }
}

TEST_F(StartNotices, ADeploymentFileThatIsNotUsedIsNamedInTheWindowOnce)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(q("deployment.json")).toStdString();
    struct Case
    {
        const char *what;
        const char *body;
        fs::perms mode;
        QString told;
    };
    // Isolated, so that it reads left to right in a right-to-left sentence.
    const QString file = QChar(0x2066) + QString::fromStdString(path) + QChar(0x2069);
    const Case cases[] = {
        {"writable by its group", "{}", fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_write,
         q("The settings file ") + file
             + q(" was not used: another user can change it. Make it writable by its owner alone and start Korvo "
                 "again; until then Korvo cannot reach its services.")},
        {"no JSON object", "[1, 2]", fs::perms::owner_read | fs::perms::owner_write,
         q("The settings file ") + file + q(" is not valid; until it is mended, Korvo cannot reach its services.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(path, std::ios::trunc) << c.body;
        fs::permissions(path, c.mode);
        qputenv("KORVO_DEPLOYMENT", QByteArray::fromStdString(path));
        DeploymentSettings::reload();
        ASSERT_TRUE(start());
        EXPECT_TRUE(toldUntil(c.told).contains(c.told));
        // The next main page of the same run says nothing more about it.
        ASSERT_TRUE(start());
        EXPECT_TRUE(toldNothing());
    }
}

namespace {

const QString kNotKept = q("Your sign-in cannot be kept for the next start: the folder where this program keeps its settings "
                           "cannot be written. It may belong to another user, for example after a start with sudo.");

// Signed in at the end of a run.
void signedIn(AppProvider &app, const char *uid)
{
    Preferences::instance().setString(q("email"), q("ann@example.com"));
    app.setFirebaseUid(q(uid));
}

} // namespace

// Without a machine id (many containers) the protection is bound to the
// user's key alone: the sign-in is kept from one start to the next.
TEST_F(StartNotices, WithoutAMachineIdTheSignInIsKept)
{
    dataprotection::testing::setMachineIdFile((storeDir.path() + q("/no-machine-id")).toStdString());
    ASSERT_TRUE(start());
    signedIn(app(), "uid-ann");
    ASSERT_TRUE(start());
    EXPECT_EQ(app().firebaseUid, q("uid-ann"));
    EXPECT_TRUE(toldNothing());
    dataprotection::testing::setMachineIdFile("");
}

// A key file that went between two runs costs the sign-in, and the user is
// told why; one that went while the program ran is written again.
TEST_F(StartNotices, AKeyFileRemovedIsToldOrWrittenAgain)
{
    const fs::path key = dataprotection::keyFilePath();
    ASSERT_TRUE(start());
    signedIn(app(), "uid-ann");
    quit();
    fs::remove(key);
    ASSERT_TRUE(start());
    EXPECT_TRUE(toldUntil(kSignInLost).contains(kSignInLost));
    EXPECT_TRUE(app().firebaseUid.isEmpty());

    signedIn(app(), "uid-ann-2");
    fs::remove(key); // while the program runs
    signedIn(app(), "uid-ann-3");
    EXPECT_EQ(fs::file_size(key), 32u);
    ASSERT_TRUE(start());
    EXPECT_EQ(app().firebaseUid, q("uid-ann-3"));
}

// The config folder cannot be written (here: one under /proc, since the tests
// run as root, whom no permission stops): the sign-in cannot be kept, and the
// window says so once, when it happens.
TEST_F(StartNotices, ASignInThatCannotBeKeptIsToldInTheWindow)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(toldNothing());
    const QByteArray config = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/proc/korvo-test-config");
    dataprotection::testing::forgetCachedKey();
    signedIn(app(), "uid-ann");
    EXPECT_TRUE(toldUntil(kNotKept).contains(kNotKept));
    EXPECT_FALSE(Preferences::instance().contains(q("firebase_uid"))); // nothing kept in the clear
    root->snackbars()->clear();
    signedIn(app(), "uid-ann-2");
    EXPECT_TRUE(toldNothing()); // once
    qputenv("XDG_CONFIG_HOME", config);
    dataprotection::testing::forgetCachedKey();
}

namespace {

const QString kPreferencesDamaged = q("Your settings could not be read, so the program started without them: you may "
                                      "need to sign in and choose your language again. The unreadable file was kept "
                                      "beside the new one.");

// A start whose preferences file is damaged before the program first reads it.
class DamagedPreferences : public StartNotices
{
protected:
    void SetUp() override
    {
        const QString path = Preferences::defaultFilePath();
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(kGarbage);
        file.close();
        StartNotices::SetUp();
    }
    static inline const QByteArray kGarbage = "{\"email\": \"ann@example.com\", \"firebase_uid\": \"cut";
};

} // namespace

TEST_F(DamagedPreferences, ADamagedPreferencesFileIsKeptAsideAndTheUserIsToldOnce)
{
    ASSERT_TRUE(start());
    EXPECT_TRUE(toldUntil(kPreferencesDamaged).contains(kPreferencesDamaged));
    QFile kept(Preferences::defaultFilePath() + q(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), kGarbage);
    // The next writes make a good file; the copy stays, and nothing more is told.
    signedIn(app(), "uid-ann");
    ASSERT_TRUE(Preferences::instance().flush());
    EXPECT_EQ(Preferences(Preferences::defaultFilePath()).getString(q("email")), q("ann@example.com"));
    EXPECT_TRUE(QFileInfo::exists(kept.fileName()));
    ASSERT_TRUE(start());
    EXPECT_TRUE(toldNothing());
}
