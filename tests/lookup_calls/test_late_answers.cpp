// Answers that come after the user has moved on. Each flow's answer is held
// while the user goes back, starts another lookup, signs out or switches the
// language; once it is released, nothing acts on what is current now, nothing
// stored changes for what has ended, and the screen the user is on stays.

#include "tests/lookup_calls/lookup_support.h"

#include "utils/preferences.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// The back-end target that the classic-lookup flow below holds. Its VIN is the one that flow puts
// into app.vin before calling getClassicDecode, so the held route matches the request the call
// sends.
const QByteArray kClassicTarget = "//api/classicdecode?vin=1965FORD12";

// A successful account summary with the given credit count and a profile. If it is applied late,
// it changes the credits and profile email that stateOf prints, so the comparison in the main test
// can tell whether it was acted on.
Json searchPageAnswer(int credits)
{
    Json body = statusOnly("success");
    body["data"]["profile"] = Json::object({{"first", "Ada"}, {"last", "Lovelace"}, {"email", "ada@example.com"}});
    body["data"]["total_credit"] = credits;
    return body;
}

// A report list holding one report under the key "a". If applied, the size of userReports changes,
// and stateOf shows that as its reports count.
Json reportListAnswer()
{
    Json report = Json::object({{"vin", "1HGCM82633A004352"},
                                {"cdt", "2024-01-02 10:00:00"},
                                {"download_url", "https://files.invalid/report.pdf"},
                                {"report_type", "full"},
                                {"decode", Json::object({{"year", "2003"}, {"make", "Honda"}, {"model", "Accord"}})}});
    return Json::object({{"report", Json::object({{"a", report}})}});
}

// An order list holding one order under the key "1". If applied, it changes the orders count in
// stateOf.
Json ordersAnswer()
{
    Json order = Json::object({{"vin", "CREDIT"}, {"order_status", "paid"}, {"cdt", "2024-01-02"},
                               {"name", "Five reports"}, {"price", "9.99"}, {"nos", "5"}, {"used", "1"}});
    return Json::object({{"orders", Json::object({{"1", order}})}});
}

// A classic decode answer with the vehicle under data.details. If the classic lookup acts on it,
// stateOf's classic field stops reading "none".
Json classicAnswer()
{
    Json details = Json::object({{"vin", "1965FORD12"}, {"year", 1965}, {"make", "Ford"}, {"model", "Mustang"}});
    Json answer = Json::object();
    answer["data"]["details"] = details;
    return answer;
}

// A successful plate answer carrying kVin, with a make under data.
Json plateAnswer()
{
    Json plate = statusOnly("success");
    plate["source"] = "Zulu";
    plate["vin"] = kVin.toStdString();
    plate["data"]["Make"] = "Buick";
    return plate;
}

// What the user does while the answer is held.
enum class Move { Waits, GoesBack, StartsAnotherLookup, SignsOut, SwitchesLanguage };

// Used only to label each loop pass in SCOPED_TRACE, so a failure names the user's move. The final
// empty return is reached only by a value outside the five enumerators.
const char *nameOf(Move move)
{
    switch (move) {
    case Move::Waits: return "waits";
    case Move::GoesBack: return "goes back";
    case Move::StartsAnotherLookup: return "starts another lookup";
    case Move::SignsOut: return "signs out";
    case Move::SwitchesLanguage: return "switches the language";
    }
    return "";
}

// Everything a late answer could change, in one text.
std::string stateOf(const AppProvider &app)
{
    // One string holds every field a late answer could write. Equal strings before and after the
    // release mean nothing changed; unequal strings show that the answer was applied. Fields that
    // are absent print as "none", "?" or "0".
    std::string text = "vin=" + app.vin.toStdString() + " loading=" + (app.loading ? "1" : "0");
    text += " vehicle=" + (app.showingVehicle ? app.showingVehicle->make.value_or("?") : std::string("none"));
    text += " classic=" + (app.classicVehicle ? app.classicVehicle->make : std::string("none"));
    text += " blurred=" + app.blurredImageUrl.toStdString() + " source=" + app.imageSource.toStdString();
    text += " incorrect=" + std::string(app.incorrectVin ? "1" : "0");
    text += " upcoming=" + std::string(app.glowmothReport ? "1" : "0");
    text += " uid=" + app.firebaseUid.toStdString() + " email=" + app.userProfile.email;
    text += " credits=" + std::to_string(app.userCredits) + " reports=" + std::to_string(app.userReports.size());
    text += " orders=" + std::to_string(app.orders.size());
    text += " generating=" + std::string(app.reportGenerating ? "1" : "0");
    return text;
}

// Every flow and move runs in one provider and screen stack. These are rebuilt by freshState at
// the start of each combination, not per test.
class LateAnswers : public LookupTest
{
protected:
    void SetUp() override
    {
        LookupTest::SetUp();
        // Cleared so that the check of the "-limit" key in the ending cases sees only what this
        // test wrote.
        Preferences::instance().clear();
        // Whatever a flow asks besides its held answer is answered at once.
        backend.setFallback(answer(statusOnly("failed")));
        // Side requests a flow makes that have no route of their own end at once with "failed", so
        // only the held answer decides when the flow is ready.
        middleware.setFallback(answer(statusOnly("failed")));
    }

    // The VIN lookup of kVin, answered by the middleware once the check is released.
    void middlewareDecodes()
    {
        // The decode of kVin that follows a successful check. Its sectioned answer gives the VIN
        // lookup something to show if it is not abandoned.
        middleware.on("GET", kUserReport + kVin.toUtf8(), answer(sectionedAnswer(kVin, 2017, "Buick", "Enclave")));
    }

    void signIn()
    {
        // The uid and email land in stateOf, and the email also forms the "-limit" preference key.
        // signOut therefore visibly changes state before the snapshot is taken.
        app->firebaseUid = kUid;
        app->userEmail = QStringLiteral("ada@example.com");
        app->userProfile.email = "ada@example.com";
    }

    QWidget *searchingScreen()
    {
        // This does the same as LookupTest::searching but returns the screen itself. Tests can
        // then compare it or push it after the lookup has already started.
        auto *screen = new QLabel(QStringLiteral("searching"));
        root->navigator()->push(screen);
        app->attachLookupScreen(screen);
        return screen;
    }

    void act(Move move)
    {
        // Each move happens while the flow is suspended on its held request. Waits does nothing
        // and is the control for every flow.
        switch (move) {
        case Move::Waits:
            break;
        case Move::GoesBack:
            // Pops the searching screen that was pushed for the flow. This is why the main loop
            // tries GoesBack only for flows that pushed one.
            root->navigator()->goBack();
            break;
        case Move::StartsAnotherLookup:
            // The sample: it asks nothing of the services, and shows only when
            // the clock says so.
            app->getSampleReport();
            // The new searching screen is attached to the sample's lookup. That replacement is
            // what ends a held lookup flow.
            searchingScreen();
            break;
        case Move::SignsOut:
            // This ends flows made for the signed-in user (ForTheUser); lookups are not ended by
            // it.
            app->signOut();
            break;
        case Move::SwitchesLanguage:
            // Any locale other than the en/US one that each loop pass resets to. The main loop
            // expects this move never to end a flow.
            sardel::Translations::instance().setLocale({QStringLiteral("fr"), QStringLiteral("FR")});
            break;
        }
    }
};

} // namespace

// Each of the 8 flows meets each move, skipping GoesBack where no screen was pushed. For example,
// a plate lookup plus StartsAnotherLookup must be abandoned, while a report list plus
// SwitchesLanguage must apply its answer.
TEST_F(LateAnswers, AFlowActsOnlyForTheLookupUserAndScreenThatAskedForIt)
{
    // One held call: the route to hold, the answer to release, which service serves it, what ends
    // it and how to start it.
    struct Flow
    {
        const char *name;
        const char *method;
        QByteArray target;
        bool onMiddleware;
        Json released;
        // A lookup (with its searching screen, or without one) ends when the
        // user starts another; going back ends one with a screen. A call made
        // for the signed-in user ends with the session.
        enum Kind { LookupWithScreen, LookupWithoutScreen, ForTheUser } kind;
        std::function<sardel::Step<>(AppProvider &)> start;
    };
    // Each target must match the request exactly, because the hold is keyed on method and target.
    const std::vector<Flow> flows = {
        {"VIN lookup", "GET", kDecipher + kVin.toUtf8(), true, statusOnly("success"), Flow::LookupWithScreen,
         [](AppProvider &app) -> sardel::Step<> { co_await app.searchCar(kVin); }},
        {"plate lookup", "GET", kPlateTarget, false, plateAnswer(), Flow::LookupWithScreen,
         [](AppProvider &app) -> sardel::Step<> {
             // NY matches the state in kPlateTarget, so the held route receives the plate request.
             app.selectedStateCode = QStringLiteral("NY");
             co_await app.decodePlate(QStringLiteral("AB12CD"));
         }},
        {"classic lookup", "GET", kClassicTarget, false, classicAnswer(), Flow::LookupWithScreen,
         [](AppProvider &app) -> sardel::Step<> {
             // getClassicDecode reads the VIN from the provider, and this one matches
             // kClassicTarget.
             app.vin = QStringLiteral("1965FORD12");
             co_await app.getClassicDecode();
         }},
        {"upcoming search", "POST", "//api/glowmoth", false, upcomingAnswer(), Flow::LookupWithoutScreen,
         [](AppProvider &app) -> sardel::Step<> { co_await app.upcomingServices(1000, kVin); }},
        {"account summary", "POST", "//api/search-page", false, searchPageAnswer(3), Flow::ForTheUser,
         [](AppProvider &app) -> sardel::Step<> { co_await app.getSearchPage(); }},
        {"report list", "GET", "//api/report-lists", false, reportListAnswer(), Flow::ForTheUser,
         [](AppProvider &app) -> sardel::Step<> { co_await app.getUserReports(); }},
        {"order list", "GET", "//api/total-orders", false, ordersAnswer(), Flow::ForTheUser,
         [](AppProvider &app) -> sardel::Step<> { co_await app.getUserOrders(); }},
        {"report generation", "POST", "//api/generate-report", false, statusOnly("success"), Flow::ForTheUser,
         [](AppProvider &app) -> sardel::Step<> {
             // generateReport takes its VIN from app.vin, not from an argument.
             app.vin = kVin;
             co_await app.generateReport();
         }},
    };
    for (const Flow &flow : flows) {
        for (const Move move : {Move::Waits, Move::GoesBack, Move::StartsAnotherLookup, Move::SignsOut, Move::SwitchesLanguage}) {
            // Going back is tried only where the flow pushed a searching screen.
            if (move == Move::GoesBack && flow.kind != Flow::LookupWithScreen)
                continue;
            // A language switch ends nothing.
            const bool ends = flow.kind == Flow::ForTheUser ? move == Move::SignsOut
                                                            : move == Move::GoesBack || move == Move::StartsAnotherLookup;
            // Names the flow and the move in any failure raised inside this pass.
            SCOPED_TRACE(std::string(flow.name) + ", the user " + nameOf(move));
            freshState();
            sardel::Translations::instance().setLocale({QStringLiteral("en"), QStringLiteral("US")});
            signIn();
            middlewareDecodes();
            // Routes are set the same way for every flow; only the hold below differs from pass to
            // pass.
            middleware.on("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("success")));
            StandIn &service = flow.onMiddleware ? middleware : backend;
            // The returned Hold counts the requests that reach the route (arrived) and keeps the
            // answer back until release is called.
            const std::shared_ptr<Hold> held = service.hold(flow.method, flow.target, answer(flow.released));

            // The flow starts before its searching screen is pushed, in the same order the home
            // page uses. The screen is then attached to this flow's lookup.
            sardel::Step<> running = flow.start(*app);
            if (flow.kind == Flow::LookupWithScreen)
                searchingScreen();
            // Waiting until the request has arrived guarantees the move happens while the flow is
            // suspended on it.
            ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
            act(move);
            // The snapshot is taken after the move, so the move's own effects (a cleared uid, a
            // pushed screen) count as "before". Only the late answer's effects can make a
            // difference.
            QWidget *shown = root->navigator()->currentScreen();
            const int depth = root->navigator()->depth();
            const std::string before = stateOf(*app);

            // Once released, the flow resumes, and being ready means it has finished either way.
            // The three event passes let work queued after it run before anything is checked.
            held->release();
            ASSERT_TRUE(waitUntil([&] { return running.isReady(); }));
            for (int i = 0; i < 3; ++i)
                QCoreApplication::processEvents();
            if (ends) {
                // An ended flow must report that it was abandoned. It must also leave the state,
                // the screen, the stack depth, toasts, snackbars and the limit preference as they
                // were.
                EXPECT_TRUE(running.wasAbandoned());
                EXPECT_EQ(stateOf(*app), before);
                EXPECT_EQ(root->navigator()->currentScreen(), shown);
                EXPECT_EQ(root->navigator()->depth(), depth);
                EXPECT_TRUE(toasts().isEmpty());
                EXPECT_FALSE(snackbar().has_value());
                EXPECT_FALSE(Preferences::instance().getString(QStringLiteral("ada@example.com-limit")).has_value());
            } else {
                // A flow that was not ended must apply its answer. Every released answer in the
                // table changes at least one field that stateOf prints.
                EXPECT_FALSE(running.wasAbandoned());
                EXPECT_NE(stateOf(*app), before);
            }
            // The sample started meanwhile shows at its moment and ends.
            clock.advance(1000);
            // Requests still open are dropped so that none of them answers into the next
            // combination's fresh state.
            net::cancelPendingRequests();
        }
    }
}

// The VIN is captured when the lookup starts. Editing the shared VIN afterwards must not redirect
// its decode.
TEST_F(LateAnswers, ALookupDecodesTheVinItWasStartedWithWhateverTheSharedVinSaysMeanwhile)
{
    const std::shared_ptr<Hold> held = middleware.hold("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("success")));
    middlewareDecodes();
    app->setVin(kVin);
    auto search = app->searchCar(kVin);
    searchingScreen();
    ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
    // After the change, app.vin no longer equals kVin, so a decode of the shared value would go to
    // a different target.
    app->setVin(QStringLiteral("1HGCM82633A004352")); // the field was cleared and typed in

    held->release();
    await(std::move(search));
    // Exactly one decode of the VIN the lookup started with, and none of the VIN typed later.
    EXPECT_EQ(requestsTo(middleware, kUserReport + kVin.toUtf8()).size(), 1u);
    EXPECT_TRUE(requestsTo(middleware, kUserReport + "1HGCM82633A004352").empty());
    ASSERT_TRUE(app->showingVehicle.has_value());
    EXPECT_EQ(app->showingVehicle->vin, kVin.toStdString());
}

// An "error" answer ends the lookup both times. What it is allowed to do depends on whether the
// user is still waiting.
TEST_F(LateAnswers, AFailingLookupClosesItsOwnSearchingScreenAndNoOther)
{
    // The plate answers "error" after the user went back and opened another
    // screen: that screen stays, and nothing is told for a lookup nobody waits for.
    const std::shared_ptr<Hold> held = backend.hold("GET", kPlateTarget, answer(statusOnly("error")));
    app->selectedStateCode = QStringLiteral("NY");
    auto lookup = app->decodePlate(QStringLiteral("AB12CD"));
    searchingScreen();
    ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
    // goBack pops the lookup's searching screen, and the privacy screen takes its place on the
    // stack.
    root->navigator()->goBack();
    auto *privacy = new QLabel(QStringLiteral("privacy policy"));
    root->navigator()->push(privacy);

    held->release();
    ASSERT_TRUE(waitUntil([&] { return lookup.isReady(); }));
    // The lookup may not close a screen that is not its own, and it reports nothing.
    EXPECT_EQ(root->navigator()->currentScreen(), privacy);
    EXPECT_TRUE(toasts().isEmpty());

    // Waited for, the same answer closes the searching screen even under a dialog.
    freshState();
    const std::shared_ptr<Hold> again = backend.hold("GET", kPlateTarget, answer(statusOnly("error")));
    app->selectedStateCode = QStringLiteral("NY");
    auto waited = app->decodePlate(QStringLiteral("AB12CD"));
    QWidget *searching = searchingScreen();
    ASSERT_TRUE(waitUntil([&] { return again->arrived() == 1; }));
    // The dialog sits above the searching screen when the failure arrives.
    root->navigator()->showDialog(new QLabel(QStringLiteral("a dialog")));
    again->release();
    await(std::move(waited));
    // routeOf returning nullptr means the searching screen is gone from the stack. The dialog
    // above it is left open.
    EXPECT_EQ(root->navigator()->routeOf(searching), nullptr);
    EXPECT_TRUE(root->navigator()->hasDialog());
    // The one toast the user sees for the plate that was not found.
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Can't find license plate")});
}

// A sample that is replaced by a real lookup before its moment comes must be abandoned rather than
// shown over the lookup.
TEST_F(LateAnswers, TheSampleReplacedByALookupNeverShows)
{
    auto sample = app->getSampleReport();
    searchingScreen();
    const std::shared_ptr<Hold> held = middleware.hold("GET", kDecipher + kVin.toUtf8(), answer(statusOnly("success")));
    middlewareDecodes();
    // Leaving the sample's screen and pushing one for the VIN search is how the home page replaces
    // one lookup with another.
    root->navigator()->goBack();
    app->setVin(kVin); // as the VIN field does
    auto search = app->searchCar(kVin);
    searchingScreen();
    ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
    // The sample shows only when the clock reaches this point, and it is advanced while the search
    // is still held.
    clock.advance(1000); // the sample's moment to show
    EXPECT_TRUE(sample.isReady());
    EXPECT_TRUE(sample.wasAbandoned());
    // The sample put nothing on display, and loading stays on for the search that is still
    // waiting.
    EXPECT_FALSE(app->showingVehicle.has_value());
    EXPECT_TRUE(app->loading);

    // Once released, the search shows its own decoded vehicle, and the vehicle is not marked as a
    // sample.
    held->release();
    await(std::move(search));
    ASSERT_TRUE(app->showingVehicle.has_value());
    EXPECT_EQ(app->showingVehicle->model, "Enclave");
    EXPECT_FALSE(app->isSampleReport);
}
