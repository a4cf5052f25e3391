// The splash screen's start-up loading: language, stored user, waiting offline
// account, local lists and account summary, always ending on the main page.

#include "app/main_page.h"
#include "app/splash_picture.h"
#include "app/splash_screen.h"
#include "config/deployment.h"
#include "database/database.h"
#include "models/decode_brain.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/messenger_internal.h"
#include "sardel/ui/channels.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "utils/data_protection.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/preferences.h"

#include "tests/support/standin.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QChildEvent>
#include <QFile>
#include <QFontDatabase>
#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace korvo;
using korvo::test::Answer;
using korvo::test::StandIn;

namespace {

// The connectivity plug-in as the app sees it: the first reading answers
// `s_kinds`; events are sent by the test.
sardel::Json s_kinds = sardel::Json::array({"none"});

void connectivityStandIn(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                         SardelReplyHandleRef reply, void *)
{
    const auto call = sardel::Json::parse(std::string(reinterpret_cast<const char *>(message), size));
    const std::string answer = sardel::Json{{"result", call.value("method", "") == "check" ? s_kinds : nullptr}}.dump();
    if (reply)
        SardelMessengerSendResponse(messenger, reply, reinterpret_cast<const uint8_t *>(answer.data()), answer.size());
}

void sendConnectivityEvent(SardelMessenger &messenger, const sardel::Json &kinds)
{
    const std::string event = sardel::Json{{"event", kinds}}.dump();
    SardelMessengerSendToApp(&messenger, "korvo/connectivity/events", reinterpret_cast<const uint8_t *>(event.data()),
                             event.size());
}

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

OfflineUser waitingAccount()
{
    OfflineUser account;
    account.email = "new@example.com";
    account.password = "chosen-offline";
    account.user.email = "new@example.com";
    account.user.credits = 0;
    return account;
}

class StartupLoading : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(storeDir.isValid() && emptyAssets.isValid());
        // The decoder's start is not what these tests look at: no assets, so it ends at once.
        DecodeBrain::setAssetRoot(emptyAssets.path().toStdString());
        Preferences::instance().clear();
        LocalizationService::setSystemLocaleNameForTests(q("en-US"));
        sardel::Translations::instance().setTables(LocalizationService::keys());
        sardel::Translations::instance().setLocale({q("en"), q("US")});
        korvo::test::pointDeploymentAt({&backend, nullptr, nullptr, nullptr, &ipEcho, &ipLocation});
        backend.setFallback(Answer{500, "no", {}, 0, false, false});
        ipEcho.setFallback(Answer{200, "203.0.113.7", {}, 0, false, false});
        ipLocation.setFallback(Answer{200, R"({"country_name":"Norway"})", {}, 0, false, false});

        auto &providers = sardel::Providers::instance();
        providers.clear();
        providers.add<AppProvider>("AppProvider", [] { return std::make_unique<AppProvider>(); });
        providers.add<DBProvider>("DBProvider", [] { return std::make_unique<DBProvider>(); });
        database = korvo::test::await(Database::bootstrap(storeDir.path()));
        db().setDatabase(database);
    }
    void TearDown() override
    {
        // As when the app quits: what is still on its way ends while its objects are there.
        net::cancelPendingRequests();
        root.reset();
        sardel::Providers::instance().clear();
        database.reset();
        LocalizationService::setSystemLocaleNameForTests({});
        DecodeBrain::setAssetRoot({});
        SplashScreen::setNetworkBudgetForTests(35000);
        net::setLimits(usualLimits);
    }
    AppProvider &app() { return sardel::Providers::instance().lookup<AppProvider>(); }
    DBProvider &db() { return sardel::Providers::instance().lookup<DBProvider>(); }

    // Opens the app's first route, the splash screen, which starts the loading.
    void makeRoot()
    {
        sardel::AppRootSettings settings;
        settings.routes.emplace_back(q("/"), [] { return new SplashScreen(); });
        root = std::make_unique<sardel::AppRoot>(settings);
        root->resize(1280, 900);
    }
    // Waits until the loading has replaced the splash screen with the main page.
    bool start()
    {
        if (!root)
            makeRoot();
        return korvo::test::waitUntil(
            [&] { return qobject_cast<MainPage *>(root->navigator()->currentScreen()) != nullptr; }, 10000);
    }
    // What this start sent to the back end. A start that an earlier test left
    // running can still post its crash log here (the stand-in's port is reused),
    // so crash logs are left out.
    std::vector<korvo::test::RecordedRequest> sent() const
    {
        std::vector<korvo::test::RecordedRequest> out;
        for (const auto &request : backend.requests())
            if (!request.target.contains("crash_logs"))
                out.push_back(request);
        return out;
    }
    std::vector<QByteArray> targets() const
    {
        std::vector<QByteArray> out;
        for (const auto &request : backend.requests())
            out.push_back(request.target);
        return out;
    }

    // A signed-in user whose report list the store holds from an earlier run.
    void signedInWithAStoredList()
    {
        Preferences::instance().setString(q("email"), q("ann@example.com"));
        app().setFirebaseUid(q("uid-ann"));
        db().setUserEmail(q("ann@example.com"));
        Report stored;
        stored.vin = "1FTFW1ET5DFC10312";
        db().setHistoryReports({stored});
    }
    bool storedListKept()
    {
        korvo::test::await(db().getHistoryReports());
        return db().historyReports.size() == 1 && db().historyReports[0].vin == "1FTFW1ET5DFC10312";
    }

    const net::Limits usualLimits = net::limits();
    QTemporaryDir storeDir, emptyAssets;
    StandIn backend, ipEcho, ipLocation;
    std::shared_ptr<Database> database;
    std::unique_ptr<sardel::AppRoot> root;
};

} // namespace

TEST_F(StartupLoading, FirstStartFollowsTheSystemLanguageSignsOutAndEndsOnTheMainPage)
{
    LocalizationService::setSystemLocaleNameForTests(q("de-AT"));
    ASSERT_TRUE(start());
    EXPECT_EQ(app().language, q("Deutsch"));
    EXPECT_EQ(Preferences::instance().getString(q("lang")), q("Deutsch"));
    EXPECT_TRUE(app().userEmail.isEmpty());
    EXPECT_FALSE(app().isLoggedIn());
    EXPECT_TRUE(app().userAgent.startsWith(q("Device: ")));
    // The device's address was asked for; nothing went to the back end for a user.
    EXPECT_TRUE(korvo::test::waitUntil([&] { return app().userIP == q("203.0.113.7"); }));
    ASSERT_TRUE(korvo::test::waitUntil([&] { return ipLocation.requests().size() == 1; }));
    EXPECT_EQ(ipLocation.requests()[0].target.right(15), QByteArray("?ip=203.0.113.7"));
    for (const auto &target : targets())
        EXPECT_FALSE(target.contains("search-page")) << target.toStdString();
}

TEST_F(StartupLoading, AWaitingAccountWaitsWhileOffline)
{
    // The offline sign-up left the account and its e-mail behind.
    db().saveOfflineUser(waitingAccount());
    Preferences::instance().setString(q("email"), q("new@example.com"));
    app().isOnline = false;
    ASSERT_TRUE(start());
    ASSERT_TRUE(app().registeredUser);
    EXPECT_EQ(app().registeredUser->email, "new@example.com");
    EXPECT_EQ(app().registeredUser->password, "chosen-offline");
    for (const auto &target : targets())
        EXPECT_FALSE(target.contains("register")) << target.toStdString();
}

TEST_F(StartupLoading, AWaitingAccountIsRegisteredWhenOnline)
{
    db().saveOfflineUser(waitingAccount());
    const QByteArray registered =
        R"({"status":"success","data":{"email":"new@example.com","firebase_uid":"uid-new"}})";
    backend.on("POST", "//api/register", Answer{200, registered, {}, 0, false, false});
    backend.on("POST", "//api/search-page",
               Answer{200, R"({"status":"success","data":{"profile":false,"total_credit":0}})", {}, 0, false, false});
    // The sync snackbar shows while the registration is on its way, and closes after it.
    makeRoot();
    ASSERT_TRUE(korvo::test::waitUntil([&] { return root->snackbars()->isShowing(); }));
    EXPECT_EQ(root->snackbars()->current()->title, q("Hold on!"));
    ASSERT_TRUE(start());
    EXPECT_FALSE(root->snackbars()->hasSnackbars());
    ASSERT_FALSE(sent().empty());
    EXPECT_EQ(sent()[0].target, QByteArray("//api/register"));
    const auto form = sent()[0].form();
    ASSERT_EQ(form.size(), 2u);
    EXPECT_EQ(form[0], std::make_pair(q("email"), q("new@example.com")));
    EXPECT_EQ(form[1], std::make_pair(q("pass"), q("chosen-offline")));
    EXPECT_EQ(app().firebaseUid, q("uid-new"));
    // Registered once: the next start does not send it again.
    EXPECT_FALSE(korvo::test::await(db().getRegisteredUser()));
}

TEST_F(StartupLoading, AWaitingAccountNeverTakesOverAUserWhoSignedInSince)
{
    for (const bool online : {true, false}) {
        SCOPED_TRACE(online ? "online" : "offline");
        root.reset();
        backend.clear();
        // The offline sign-up's sync failed; Ann signed in after it.
        db().saveOfflineUser(waitingAccount());
        Preferences::instance().setString(q("email"), q("ann@example.com"));
        app().setFirebaseUid(q("uid-ann"));
        app().isOnline = online;
        backend.on("POST", "//api/register",
                   Answer{200, R"({"status":"success","data":{"email":"new@example.com","firebase_uid":"uid-new"}})", {},
                          0, false, false});
        ASSERT_TRUE(start());
        EXPECT_EQ(app().userEmail, q("ann@example.com"));
        EXPECT_EQ(app().firebaseUid, q("uid-ann"));
        EXPECT_FALSE(app().registeredUser);
        for (const auto &target : targets())
            EXPECT_FALSE(target.contains("register")) << target.toStdString();
        // It waits, untouched, for a start with nobody signed in.
        const std::optional<OfflineUser> kept = korvo::test::await(db().getRegisteredUser());
        ASSERT_TRUE(kept);
        EXPECT_EQ(kept->email, "new@example.com");
    }
}

TEST_F(StartupLoading, ARefusedWaitingAccountIsDroppedAndTheUserToldOnce)
{
    db().saveOfflineUser(waitingAccount());
    Preferences::instance().setString(q("email"), q("new@example.com"));
    backend.on("POST", "//api/register",
               Answer{200, R"({"status":"error","message":"The email has already been taken."})", {}, 0, false, false});
    ASSERT_TRUE(start());
    EXPECT_EQ(root->toasts()->showing(),
              QStringList{q("The account you created offline could not be registered: The email has already been taken.")});
    EXPECT_FALSE(korvo::test::await(db().getRegisteredUser()));
    EXPECT_FALSE(app().registeredUser);
    // Nobody is signed in with the e-mail of an account that does not exist.
    EXPECT_TRUE(app().userEmail.isEmpty());
    EXPECT_FALSE(Preferences::instance().getString(q("email")).value_or(QString()).contains(q("new@")));

    // The next start neither sends it again nor says anything.
    root.reset();
    backend.clear();
    ASSERT_TRUE(start());
    EXPECT_TRUE(root->toasts()->showing().isEmpty());
    for (const auto &target : targets())
        EXPECT_FALSE(target.contains("register")) << target.toStdString();
}

TEST_F(StartupLoading, AWaitingAccountWhoseRegistrationFailsPassinglyWaitsForTheNextStart)
{
    db().saveOfflineUser(waitingAccount());
    Preferences::instance().setString(q("email"), q("new@example.com"));
    backend.on("POST", "//api/register", Answer{503, "busy", {}, 0, false, false});
    ASSERT_TRUE(start());
    EXPECT_TRUE(korvo::test::await(db().getRegisteredUser()));
    EXPECT_TRUE(root->toasts()->showing().isEmpty());
}

TEST_F(StartupLoading, AUserIdThatCannotBeReadSignsTheUserOutWholly)
{
    // Signed in, with the profile stored, in an earlier run; the key file went since.
    Preferences::instance().setString(q("email"), q("ann@example.com"));
    app().setFirebaseUid(q("uid-ann"));
    app().userProfile.email = "ann@example.com";
    app().setUserCredits(3);
    db().setUserEmail(q("ann@example.com"));
    db().setUser(app());
    QFile::remove(QString::fromStdString(dataprotection::keyFilePath()));
    dataprotection::testing::forgetCachedKey();
    // The new run's state knows nothing yet.
    app().firebaseUid.clear();
    app().userProfile = User();
    app().userCredits = 0;
    app().isOnline = false;
    ASSERT_TRUE(start());
    EXPECT_FALSE(app().isLoggedIn());
    EXPECT_TRUE(app().userEmail.isEmpty());
    EXPECT_TRUE(app().userProfile.email.empty());
    EXPECT_EQ(app().userCredits, 0);
    EXPECT_FALSE(db().getUser(q("ann@example.com")));
}

TEST_F(StartupLoading, AWaitingAccountWhosePasswordCannotBeReadIsDroppedAloud)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    const QString otherMachine = elsewhere.filePath(q("machine-id"));
    {
        QFile file(otherMachine);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("0123456789abcdef0123456789abcdef\n");
    }
    // The protection key is lost: its file deleted, or the home copied to a
    // computer with another machine id.
    const std::vector<std::pair<const char *, std::function<void()>>> losses = {
        {"key file deleted", [] { QFile::remove(QString::fromStdString(dataprotection::keyFilePath())); }},
        {"machine id changed", [&] { dataprotection::testing::setMachineIdFile(otherMachine.toStdString()); }},
    };
    for (const bool online : {true, false}) {
        for (const auto &[name, lose] : losses) {
            SCOPED_TRACE(testing::Message() << name << (online ? ", online" : ", offline"));
            backend.clear();
            ASSERT_TRUE(db().saveOfflineUser(waitingAccount()));
            Preferences::instance().setString(q("email"), q("new@example.com"));
            // The next start reads the account from the file, after the key is gone.
            db().setDatabase(nullptr);
            database.reset();
            lose();
            dataprotection::testing::forgetCachedKey();
            database = korvo::test::await(Database::bootstrap(storeDir.path()));
            db().setDatabase(database);
            app().isOnline = online;
            makeRoot();
            EXPECT_TRUE(korvo::test::waitUntil([&] {
                return root->toasts()->showing().contains(
                    q("Your account could not be kept on this computer. Please sign up again when you are online."));
            }));
            ASSERT_TRUE(start());
            // Never registered with the protected text as its password.
            for (const auto &target : targets())
                EXPECT_FALSE(target.contains("register")) << target.toStdString();
            EXPECT_FALSE(app().registeredUser);
            EXPECT_FALSE(korvo::test::await(db().getRegisteredUser()));
            EXPECT_EQ(Preferences::instance().getString(q("email")).value_or(q("<none>")), QString());
            EXPECT_FALSE(app().isLoggedIn());
            dataprotection::testing::setMachineIdFile({});
            net::cancelPendingRequests();
            root.reset();
        }
    }
}

TEST_F(StartupLoading, SignedInAndOnlineTheStoredReportListIsTheBackEndsList)
{
    auto &preferences = Preferences::instance();
    preferences.setString(q("email"), q("ann@example.com"));
    app().setFirebaseUid(q("uid-ann"));
    backend.on("POST", "//api/search-page",
               Answer{200,
                      R"({"status":"success","data":{"profile":{"first":"Ann","last":"Lee","email":"ann@example.com"},"total_credit":3}})",
                      {}, 0, false, false});
    backend.on("GET", "//api/report-lists",
               Answer{200,
                      R"({"report":{"a":{"vin":"1FTFW1ET5DFC10312","cdt":"2026-01-02 10:00:00","download_url":"https://r/1.pdf","report_type":"US","url":"https://r/1","decode":{"year":"2013","make":"Ford","model":"F-150"}}}})",
                      {}, 0, false, false});
    ASSERT_TRUE(start());
    EXPECT_EQ(app().userEmail, q("ann@example.com"));
    EXPECT_EQ(app().userCredits, 3);
    EXPECT_EQ(app().userProfile.name, "Ann Lee");
    // The copy is written once the report list has come, without the start waiting for it.
    ASSERT_TRUE(korvo::test::waitUntil([&] {
        korvo::test::await(db().getHistoryReports());
        return db().historyReports.size() == 1;
    }));
    EXPECT_EQ(db().historyReports[0].vin, "1FTFW1ET5DFC10312");
    // The profile the back end gave is the stored user from now on.
    EXPECT_EQ(db().getUser(q("ann@example.com"))->name, "Ann Lee");
}

TEST_F(StartupLoading, OfflineTheFramesPillAndTheHomeShowTheStoredUsersCredits)
{
    Preferences::instance().setString(q("email"), q("ann@example.com"));
    app().setFirebaseUid(q("uid-ann"));
    User stored;
    stored.email = "ann@example.com";
    stored.name = "Ann Lee";
    stored.credits = 3;
    app().userProfile = stored;
    db().setUser(app());
    app().userProfile = User();
    app().isOnline = false;
    makeRoot();
    root->show();
    ASSERT_TRUE(start());
    ASSERT_TRUE(korvo::test::waitUntil([&] {
        QApplication::processEvents();
        return root->findChild<QWidget *>(q("creditsPill")) && root->findChild<QLabel *>(q("creditsLine"));
    }));
    EXPECT_EQ(root->findChild<QWidget *>(q("creditsPill"))->accessibleName(), q("Credits (3)"));
    EXPECT_EQ(root->findChild<QLabel *>(q("creditsLine"))->text(), q("You have 3 Credit(s) left"));
    for (const auto &target : targets())
        EXPECT_FALSE(target.contains("search-page")) << target.toStdString();
}

TEST_F(StartupLoading, OfflineAtStartAWaitingAccountSendsNothingUntilTheConnectionReturns)
{
    SardelMessenger messenger;
    SardelMessengerSetPlatformHandler(&messenger, "korvo/connectivity", &connectivityStandIn, nullptr);
    SardelMessengerSetPlatformHandler(&messenger, "korvo/connectivity/events", &connectivityStandIn, nullptr);
    sardel::AppHost::initForTests(&messenger, nullptr, QString());
    SplashScreen::forgetConnectivityWatchForTests();
    // The watch lets go of the messenger while the messenger still exists.
    struct Release
    {
        ~Release()
        {
            SplashScreen::forgetConnectivityWatchForTests();
            sardel::AppHost::initForTests(nullptr, nullptr, QString());
        }
    } release;
    s_kinds = sardel::Json::array({"none"});
    db().saveOfflineUser(waitingAccount());
    Preferences::instance().setString(q("email"), q("new@example.com"));
    backend.on("POST", "//api/register",
               Answer{200, R"({"status":"success","data":{"email":"new@example.com","firebase_uid":"uid-new"}})", {}, 0,
                      false, false});
    backend.on("POST", "//api/search-page",
               Answer{200, R"({"status":"success","data":{"profile":false,"total_credit":0}})", {}, 0, false, false});

    // The app starts believing it is online; the first reading says otherwise
    // before anything is sent for the account.
    ASSERT_TRUE(app().isOnline);
    ASSERT_TRUE(start());
    EXPECT_FALSE(app().isOnline);
    ASSERT_TRUE(app().registeredUser);
    for (const auto &target : targets())
        EXPECT_FALSE(target.contains("register")) << target.toStdString();
    EXPECT_FALSE(app().userAgent.contains(q("new@example.com"))) << app().userAgent.toStdString();

    sendConnectivityEvent(messenger, sardel::Json::array({"wifi"}));
    ASSERT_TRUE(korvo::test::waitUntil([&] { return app().isOnline && app().firebaseUid == q("uid-new"); }));
    const std::vector<QByteArray> after = targets();
    const auto registrations =
        std::count_if(after.begin(), after.end(), [](const QByteArray &target) { return target == "//api/register"; });
    EXPECT_EQ(registrations, 1);
}

TEST_F(StartupLoading, EveryStartEndsOnTheMainPageShownEvenWhenNothingPauses)
{
    // No deployment file and no stored user: no step of the loading waits for anything.
    qputenv("KORVO_DEPLOYMENT", QByteArray("/nonexistent/deployment.json"));
    DeploymentSettings::reload();
    ASSERT_TRUE(start());
    EXPECT_EQ(root->navigator()->depth(), 1);
    EXPECT_EQ(root->navigator()->currentScreen()->objectName(), q("MainPage"));
}

// A start with nothing to wait for builds the main page within the splash's
// first turn of the event loop: the bundled font must be there before it.
TEST_F(StartupLoading, TheMainPageIsMadeWithItsBundledFontAlreadyThere)
{
    qputenv("KORVO_DEPLOYMENT", QByteArray("/nonexistent/deployment.json"));
    DeploymentSettings::reload();
    sardel::AppHost::initForTests(nullptr, nullptr, QStringLiteral(KORVO_RUNTREE_DIR "/data/sardel_assets"));
    const auto noAssets = qScopeGuard([] { sardel::AppHost::initForTests(nullptr, nullptr, QString()); });
    ASSERT_FALSE(QFontDatabase::hasFamily(q("Montserrat"))) << "registered before the start";

    struct MadeWatch : QObject
    {
        std::optional<bool> fontThere;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            if (event->type() == QEvent::ChildAdded && !fontThere)
                if (qobject_cast<MainPage *>(static_cast<QChildEvent *>(event)->child()))
                    fontThere = QFontDatabase::hasFamily(QStringLiteral("Montserrat"));
            return QObject::eventFilter(watched, event);
        }
    } watch;
    qApp->installEventFilter(&watch);
    const bool started = start();
    qApp->removeEventFilter(&watch);
    ASSERT_TRUE(started);
    ASSERT_TRUE(watch.fontThere.has_value());
    EXPECT_TRUE(*watch.fontThere);
}

TEST_F(StartupLoading, AReportListThatWasNotFetchedLeavesTheStoredCopy)
{
    Answer drop;
    drop.drop = true;
    const std::pair<const char *, Answer> refusals[] = {
        {"refused", Answer{500, "busy", {}, 0, false, false}},
        {"dropped", drop},
        {"unreadable", Answer{200, "<html>", {}, 0, false, false}},
    };
    for (const auto &[name, refusal] : refusals) {
        SCOPED_TRACE(name);
        signedInWithAStoredList();
        backend.on("POST", "//api/search-page",
                   Answer{200, R"({"status":"success","data":{"profile":false,"total_credit":0}})", {}, 0, false, false});
        backend.on("GET", "//api/report-lists", refusal);
        backend.clear();
        ASSERT_TRUE(start());
        ASSERT_TRUE(korvo::test::waitUntil([&] {
            const auto asked = targets();
            return std::count(asked.begin(), asked.end(), QByteArray("//api/report-lists")) == 1;
        }));
        // The emptied list would be written as soon as the answer is read.
        EXPECT_FALSE(korvo::test::waitUntil([&] { return !storedListKept(); }, 500));
        EXPECT_TRUE(storedListKept());
        net::cancelPendingRequests();
        root.reset();
    }
}

TEST_F(StartupLoading, AStartAgainstAServiceThatNeverAnswersStillReachesTheMainPage)
{
    // The usual limits stay: only the start's own budget ends the waits here.
    SplashScreen::setNetworkBudgetForTests(1500);
    signedInWithAStoredList();
    Answer never;
    never.hang = true;
    backend.setFallback(never);
    QElapsedTimer took;
    took.start();
    ASSERT_TRUE(start());
    EXPECT_LT(took.elapsed(), 8000);
    // The live-chat setting took the whole budget; what came after it ended at once.
    const auto asked = targets();
    EXPECT_NE(std::find(asked.begin(), asked.end(), QByteArray("/api/site_settings")), asked.end());
    EXPECT_EQ(app().userEmail, q("ann@example.com"));
    EXPECT_TRUE(storedListKept());
}

// The splash picture is drawn from the part of its canvas that holds the mark;
// what reaches the window must be the whole canvas fitted into it, as a plain
// scale of the picture gives it, at the window's default and smallest sizes:
// from the mark file the build cuts (the program's assets) and from the canvas
// itself (the source assets, which have no mark file).
TEST_F(StartupLoading, TheSplashShowsItsPictureFittedInsideTheWindow)
{
    Answer never;
    never.hang = true;
    backend.setFallback(never);
    const QString programAssets = QStringLiteral(KORVO_RUNTREE_DIR "/data/sardel_assets");
    ASSERT_TRUE(QFile::exists(programAssets + QStringLiteral("/images/splash_mark.png")));
    for (const QString &assets :
         {programAssets, QString::fromStdString((korvo::test::sourceDir() / "assets").string())}) {
        SCOPED_TRACE(assets.toStdString());
        sardel::AppHost::initForTests(nullptr, nullptr, assets);
        const auto noAssets = qScopeGuard([] { sardel::AppHost::initForTests(nullptr, nullptr, QString()); });
        QImage canvas(assets + QStringLiteral("/images/splash.png"));
        ASSERT_FALSE(canvas.isNull());
        canvas = canvas.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        makeRoot();
        ASSERT_TRUE(korvo::test::waitUntil(
            [&] { return qobject_cast<SplashScreen *>(root->navigator()->currentScreen()) != nullptr; }));
        for (const QSize size : {QSize(1280, 900), QSize(1200, 650)}) {
            SCOPED_TRACE(size.width());
            root->resize(size);
            QCoreApplication::processEvents();
            const QImage shown = root->grab().toImage().convertToFormat(QImage::Format_RGB32);
            ASSERT_EQ(shown.size(), size);

            QImage expected(size, QImage::Format_RGB32);
            expected.fill(brandBlue());
            const QImage fitted = canvas.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
            QPainter(&expected).drawImage(
                QPoint((size.width() - fitted.width()) / 2, (size.height() - fitted.height()) / 2), fitted);
            // Above the spinner and the caption, the white of the mark covers the
            // same pixels but for the smoothing at its edges, which may fall a
            // fraction of a pixel apart.
            const auto white = [&](const QImage &image) {
                struct Ink { qint64 count = 0; double x = 0, y = 0; QRect bounds; } ink;
                for (int y = 0; y < size.height() - 120; ++y)
                    for (int x = 0; x < size.width(); ++x)
                        if (qRed(image.pixel(x, y)) > 240) {
                            ++ink.count;
                            ink.x += x;
                            ink.y += y;
                            ink.bounds |= QRect(x, y, 1, 1);
                        }
                if (ink.count) {
                    ink.x /= double(ink.count);
                    ink.y /= double(ink.count);
                }
                return ink;
            };
            const auto got = white(shown), want = white(expected);
            ASSERT_GT(want.count, 10000);
            EXPECT_NEAR(double(got.count), double(want.count), want.count * 0.02);
            EXPECT_NEAR(got.x, want.x, 1.0);
            EXPECT_NEAR(got.y, want.y, 1.0);
            for (const auto &[a, b] : {std::pair{got.bounds.left(), want.bounds.left()},
                                       {got.bounds.right(), want.bounds.right()},
                                       {got.bounds.top(), want.bounds.top()},
                                       {got.bounds.bottom(), want.bounds.bottom()}})
                EXPECT_NEAR(a, b, 2);
        }
        net::cancelPendingRequests();
        root.reset();
    }
}

// The mark file holds exactly the part of the canvas the splash would cut
// itself; a mark that is not the cut of the picture beside it (the picture
// was changed, the mark is damaged or missing) is not used.
TEST_F(StartupLoading, TheSplashMarkIsTheCanvasCutAndOnlyForItsOwnPicture)
{
    const QString picture = QStringLiteral(KORVO_RUNTREE_DIR "/data/sardel_assets/images/splash.png");
    const std::optional<SplashPicture> mark = readSplashMark(picture);
    ASSERT_TRUE(mark.has_value());
    const SplashPicture canvas = readSplashCanvas(picture);
    EXPECT_EQ(mark->canvas, QSize(1600, 1000));
    EXPECT_FALSE(canvas.image.isNull());
    EXPECT_TRUE(*mark == canvas);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString copy = folder.filePath(QStringLiteral("splash.png"));
    QImage changed(QSize(800, 500), QImage::Format_ARGB32);
    changed.fill(Qt::transparent);
    QPainter(&changed).fillRect(QRect(300, 100, 200, 250), Qt::white);
    ASSERT_TRUE(changed.save(copy, "PNG"));
    QString why;
    ASSERT_TRUE(writeSplashMark(copy, splashMarkPath(copy), &why)) << why.toStdString();
    const std::optional<SplashPicture> own = readSplashMark(copy);
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->content, QRect(298, 98, 204, 254));
    EXPECT_TRUE(*own == readSplashCanvas(copy));

    // Another picture's mark in its place: not used, and the splash draws the
    // picture from its canvas.
    QFile::remove(splashMarkPath(copy));
    ASSERT_TRUE(QFile::copy(splashMarkPath(picture), splashMarkPath(copy)));
    EXPECT_FALSE(readSplashMark(copy).has_value());
    EXPECT_TRUE(splashPicture(copy) == readSplashCanvas(copy));
    // A damaged mark: its texts and the first half of its bytes.
    ASSERT_TRUE(writeSplashMark(copy, splashMarkPath(copy), &why));
    QFile mine(splashMarkPath(copy));
    ASSERT_TRUE(mine.open(QIODevice::ReadWrite));
    const QByteArray whole = mine.readAll();
    mine.resize(0);
    mine.write(whole.left(whole.size() / 2));
    mine.close();
    EXPECT_FALSE(readSplashMark(copy).has_value());
    // No mark at all.
    QFile::remove(splashMarkPath(copy));
    EXPECT_FALSE(readSplashMark(copy).has_value());
    // The picture changed after its mark was cut.
    ASSERT_TRUE(writeSplashMark(copy, splashMarkPath(copy), &why));
    ASSERT_TRUE(readSplashMark(copy).has_value());
    QPainter(&changed).fillRect(QRect(0, 0, 10, 10), Qt::white);
    ASSERT_TRUE(changed.save(copy, "PNG"));
    EXPECT_FALSE(readSplashMark(copy).has_value());
}



TEST_F(StartupLoading, EveryFaultOfTheBackEndEndsOnTheMainPageWithTheStoreKept)
{
    net::setLimits({300, 300, 1200});
    Answer late{200, R"({"status":"success"})", {}, 4000, false, false};
    Answer drip{200, QByteArray(300, ' ') + "{}", {}, 0, false, false};
    drip.dripMs = 50;
    Answer cut{200, QByteArray(3000, ' '), {}, 0, false, false};
    cut.cutAfterBytes = 10;
    Answer huge;
    huge.hugeBytes = qint64(300) << 20;
    Answer hugeUnsized = huge;
    hugeUnsized.hugeLength = false;
    const std::pair<const char *, Answer> cases[] = {
        {"late", late},
        {"drips", drip},
        {"cut", cut},
        {"huge", huge},
        {"huge without a length", hugeUnsized},
        {"wrong shape", Answer{200, R"({"status":"success","data":[1,2],"report":7,"plans":"x"})", {}, 0, false, false}},
        {"markup", Answer{200, "{\"status\":\"<b>x</b>\\u001b[2J\",\"msg\":\"<img src=x>\"}", {}, 0, false, false}},
    };
    for (const auto &[name, fault] : cases) {
        SCOPED_TRACE(name);
        signedInWithAStoredList();
        backend.setFallback(fault);
        ASSERT_TRUE(start());
        EXPECT_TRUE(storedListKept());
        net::cancelPendingRequests();
        root.reset();
    }
}
