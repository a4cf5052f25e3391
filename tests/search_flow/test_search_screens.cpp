// The searching screen and the vehicle-found view: the animation's texts and
// glass, the 3-second step to the preview or the sign-up screen, leaving
// early, and a lookup that ends without a vehicle.

#include "tests/search_flow/flow_support.h"

#include "pages/auth/create_account_screen.h"
#include "pages/search/search_complete_screen.h"
#include "pages/search/search_screen.h"
#include "pages/search/searching_animation.h"
#include "pages/vehicle_preview_screen.h"

#include <QAbstractScrollArea>
#include <QScrollBar>

using namespace korvo;
using namespace korvo::test;

namespace {

// Exercises the searching screen and the vehicle-found view it turns into, with lookups answered
// by scripted middleware and backend routes and timing driven by the manual clock. searchVin()
// routes the decode requests, starts the app's lookup, opens the screen and only then awaits the
// lookup, so the screen is showing when the vehicle arrives; the other tests set the current
// lookup's vehicle and loading state directly before openSearch(). Step timing is checked one
// millisecond short of SearchCompleteScreen::kDelayMs and then past it, reading the navigator's
// depth and top route to see where the step led.
Json statusOnly(const char *status)
{
    Json json = Json::object();
    json["status"] = status;
    return json;
}

class SearchScreens : public FlowTest
{
protected:
    // settle() lets the screen build its view, the animation or the vehicle-found view, from the
    // current lookup's state.
    SearchScreen *openSearch()
    {
        auto *screen = new SearchScreen;
        navigator()->push(screen);
        settle();
        return screen;
    }

    // A VIN lookup through the middleware stand-in, as the VIN form starts it.
    SearchScreen *searchVin()
    {
        // Both decode routes answer so the lookup finds the vehicle; the sales-history request
        // answers with status failed.
        middleware.on("GET", "/api/vindecipher/vin-decode/" + kVin.toUtf8(), answer(statusOnly("success")));
        middleware.on("GET", "/api/userreport/mobile/vin-decode/" + kVin.toUtf8(), answer(sectionedAnswer(kVin, 2017, "Buick", "Enclave")));
        backend.on("POST", "//api/sales_history", answer(statusOnly("failed")));
        app().setVin(kVin);
        // The lookup starts before the screen opens and is awaited after, so the screen sees it
        // end.
        auto search = app().searchCar(kVin);
        SearchScreen *screen = openSearch();
        await(std::move(search));
        settle();
        return screen;
    }
};

} // namespace

TEST_F(SearchScreens, TheVehicleFoundViewLeadsOnAfterThreeSeconds)
{
    enum class Next { Preview, SignUp };
    // Only the case with no e-mail, online and not the sample leads to sign-up; a stored e-mail,
    // being offline or the sample each lead to the preview.
    struct
    {
        const char *name;
        bool storedEmail;
        bool online;
        bool sample;
        Next next;
    } const cases[] = {
        {"stored e-mail", true, true, false, Next::Preview},
        {"no e-mail, online, not the sample", false, true, false, Next::SignUp},
        {"no e-mail, offline", false, false, false, Next::Preview},
        {"no e-mail, the sample", false, true, true, Next::Preview},
    };
    app().firebaseUid = kUid; // the log lines go out for a known user
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        // Cleared each round so only this case's e-mail is stored.
        Preferences::instance().clear();
        if (c.storedEmail)
            Preferences::instance().setString(QStringLiteral("email"), kEmail);

        SearchScreen *screen = searchVin();
        ASSERT_NE(screen->completeScreen(), nullptr);
        EXPECT_EQ(textOf(screen, "congratulationsText"), QStringLiteral("Congratulations!"));
        EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("vehicleNameLine"))->accessibleName(),
                  QStringLiteral("It's a 2017 Buick Enclave"));
        // Set after the lookup and before the step, so the step reads them when it fires.
        app().isOnline = c.online;
        app().currentLookup().setIsSampleReport(c.sample);

        // One millisecond short of the delay nothing has moved; the last millisecond makes the
        // step.
        clock.advance(SearchCompleteScreen::kDelayMs - 1);
        EXPECT_EQ(current(), screen);
        clock.advance(1);
        settle();
        EXPECT_EQ(navigator()->depth(), 2); // in place of the searching screen
        if (c.next == Next::Preview) {
            EXPECT_NE(qobject_cast<VehiclePreviewScreen *>(current()), nullptr);
        } else {
            auto *signUp = qobject_cast<CreateAccountScreen *>(current());
            ASSERT_NE(signUp, nullptr);
            // Sign-up reached from here leads neither to checkout nor to the main page afterwards.
            EXPECT_FALSE(signUp->goToCheckout());
            EXPECT_FALSE(signUp->goToMainPage());
        }
        // Restored so the next round's lookup runs online and not as the sample.
        app().isOnline = true;
        app().currentLookup().setIsSampleReport(false);
    }
    // The screen's opening was logged with the VIN looked up.
    bool logged = false;
    // Any form value of any recorded backend request may hold the line, which is the fixed text
    // followed by the VIN.
    for (const RecordedRequest &request : backend.requests())
        for (const auto &[key, value] : request.form())
            logged = logged || value == QStringLiteral("MA - Navigated to searching screen => ") + kVin;
    EXPECT_TRUE(logged);
}

// The vehicle-found view fills the room under its bar and scrolls nothing:
// opened at either size, or with the window shrunk while it shows.
TEST_F(SearchScreens, TheVehicleFoundViewHasNothingToScrollAtEitherSize)
{
    // Pairs of the size at opening and the size while shown: each size unchanged, shrunk while
    // showing, and grown while showing.
    const std::vector<std::pair<QSize, QSize>> cases = {
        {{1280, 900}, {1280, 900}}, {{1200, 650}, {1200, 650}}, {{1280, 900}, {1200, 650}}, {{1200, 650}, {1600, 1000}}};
    for (const auto &[opened, shown] : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 then %3x%4")
                         .arg(opened.width()).arg(opened.height()).arg(shown.width()).arg(shown.height())
                         .toStdString());
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        // Resized before opening so the view is first laid out at that size.
        root->resize(opened);
        settle();
        app().currentLookup().showVehicle(buick());
        app().currentLookup().setLoading(false);
        SearchScreen *screen = openSearch();
        ASSERT_NE(screen->completeScreen(), nullptr);
        root->resize(shown);
        settle();
        auto *scroll = screen->completeScreen()->findChild<QAbstractScrollArea *>();
        ASSERT_NE(scroll, nullptr);
        EXPECT_EQ(scroll->verticalScrollBar()->maximum(), 0);
        EXPECT_FALSE(scroll->verticalScrollBar()->isVisible());
        // The texts stand in the middle of the room under the bar.
        const QWidget *title = screen->findChild<QWidget *>(QStringLiteral("vehicleFoundTitle"));
        ASSERT_NE(title, nullptr);
        // The title sits more than 20 pixels into the viewport at every size, not pinned to its
        // top.
        EXPECT_GT(title->mapTo(scroll->viewport(), QPoint(0, 0)).y(), 20);
    }
    // Back to the default size for the tests after this one.
    root->resize(1280, 900);
}

TEST_F(SearchScreens, LeavingTheVehicleFoundViewEarlyCancelsItsStep)
{
    // False closes the screen and leaves its deletion pending; true runs the deferred deletes so
    // the screen is gone before its step would fire.
    for (const bool deletedFirst : {false, true}) {
        SCOPED_TRACE(deletedFirst);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().currentLookup().showVehicle(buick());
        app().currentLookup().setLoading(false);
        SearchScreen *screen = openSearch();
        ASSERT_NE(screen->completeScreen(), nullptr);
        // 2000 ms in, with part of the delay still to run when the screen is closed.
        clock.advance(2000);

        auto *elsewhere = new QLabel(QStringLiteral("elsewhere"));
        navigator()->pushAndRemoveAll(elsewhere);
        // Closed but not yet deleted, or gone altogether: no step either way.
        if (deletedFirst)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // kDelayMs more is well past where the step would have fired.
        clock.advance(SearchCompleteScreen::kDelayMs);
        settle();
        EXPECT_EQ(current(), elsewhere);
        EXPECT_EQ(navigator()->depth(), 1);
    }
}

TEST_F(SearchScreens, ACoveredVehicleFoundViewLeadsOnOnceItIsOnTopAgain)
{
    // A stored e-mail makes the first round's step lead to the preview.
    Preferences::instance().setString(QStringLiteral("email"), kEmail);
    for (const bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "a dialog" : "another screen");
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().currentLookup().showVehicle(buick());
        app().currentLookup().setLoading(false);
        SearchScreen *screen = openSearch();
        ASSERT_NE(screen->completeScreen(), nullptr);
        if (dialog)
            navigator()->showDialog(new QLabel(QStringLiteral("a dialog")));
        else
            navigator()->push(new QLabel(QStringLiteral("help")));
        clock.advance(SearchCompleteScreen::kDelayMs);
        settle();
        // Nothing happens under the cover.
        EXPECT_EQ(navigator()->depth(), 3);
        EXPECT_EQ(qobject_cast<VehiclePreviewScreen *>(current()), nullptr);

        if (dialog)
            navigator()->closeDialog();
        else
            navigator()->pop();
        // Where the step leads (preview or sign-up) follows the stored e-mail,
        // which the first round's preview may have changed since: either shows
        // that the searching screen made way.
        ASSERT_TRUE(waitUntil([&] {
            return qobject_cast<VehiclePreviewScreen *>(current()) || qobject_cast<CreateAccountScreen *>(current());
        }));
        EXPECT_EQ(navigator()->depth(), 2); // in place of the searching screen
    }
}

TEST_F(SearchScreens, ThePlateOrTheVinShowsUnderTheAnimation)
{
    // The plate line joins plate and selected state with " - "; "<absent>" marks a line not there,
    // so each case shows only one of the two lines.
    struct
    {
        const char *name;
        QString vin;
        QString plate;
        QString plateLine;
        QString vinLine;
    } const cases[] = {
        {"plate", QString(), QStringLiteral("AB12CD"), QStringLiteral("AB12CD - New York"), QStringLiteral("<absent>")},
        {"VIN", kVin, QString(), QStringLiteral("<absent>"), kVin},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().vin = c.vin;
        app().licensePlate = c.plate;
        app().setSelectedState(QStringLiteral("New York"));
        // Loading keeps the screen on the searching animation.
        app().currentLookup().setLoading(true);
        SearchScreen *screen = openSearch();
        ASSERT_NE(screen->searchingAnimation(), nullptr);
        EXPECT_EQ(textOf(screen, "holdOnText"), QStringLiteral("Hold on!"));
        EXPECT_EQ(textOf(screen, "searchingRecordsText"), QStringLiteral("Searching records"));
        EXPECT_EQ(textOf(screen, "plateLine"), c.plateLine);
        EXPECT_EQ(textOf(screen, "vinLine"), c.vinLine);
    }
}

TEST_F(SearchScreens, GoingOfflineStopsTheGlassAtTheNextRebuild)
{
    app().vin = kVin;
    app().currentLookup().setLoading(true);
    SearchScreen *screen = openSearch();
    SearchingAnimation *animation = screen->searchingAnimation();
    ASSERT_NE(animation, nullptr);
    EXPECT_TRUE(animation->isGlassMoving());

    app().isOnline = false;
    // notifyListeners makes the screen rebuild, which is where the offline state is read.
    app().notifyListeners();
    ASSERT_TRUE(waitUntil([&] { return !animation->isGlassMoving(); }));
    // Offline, the glass rests at kStillOffset on both axes and stays there through a 50 ms wait.
    const int still = SearchingAnimation::kStillOffset;
    EXPECT_EQ(animation->glassPosition(), QPoint(still, still));
    QTest::qWait(50);
    EXPECT_EQ(animation->glassPosition(), QPoint(still, still));

    app().isOnline = true;
    app().notifyListeners();
    // Back online, the glass moves again on the next rebuild.
    EXPECT_TRUE(waitUntil([&] { return animation->isGlassMoving(); }));
    // The same view all along: the vehicle-found view only comes when loading ends.
    EXPECT_EQ(screen->searchingAnimation(), animation);
}

TEST_F(SearchScreens, ALookupThatEndsWithoutAVehicleSaysSoAndLetsTheUserGoBack)
{
    app().vin = kVin;
    app().currentLookup().setLoading(true);
    SearchScreen *screen = openSearch();
    // The lookup ends with no vehicle.
    app().currentLookup().showVehicle(std::nullopt);
    app().currentLookup().setLoading(false);
    settle();
    settle();
    ASSERT_NE(screen->completeScreen(), nullptr);
    EXPECT_EQ(textOf(screen, "congratulationsText"), QStringLiteral("<absent>"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("vehicleNameLine")), nullptr);
    EXPECT_EQ(textOf(screen, "nothingFoundText"), QStringLiteral("No records found"));

    // The full delay passes without a step.
    clock.advance(SearchCompleteScreen::kDelayMs);
    settle();
    EXPECT_EQ(current(), screen); // nowhere to go on to

    // Go back pops the searching screen, leaving only the home label.
    click(screen, "goBackButton");
    settle();
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_EQ(qobject_cast<QLabel *>(current())->text(), QStringLiteral("home"));
}
