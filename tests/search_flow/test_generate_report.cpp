// Report generation: success with its toast, success page and reports page;
// the dialogs for a report that exists, a rejected VIN and a server error with
// its three retries; the decoded VIN kept after a failure; the home button and
// an attempt that ends after the screen has gone; an answer that never comes,
// whose outcome the report list tells; the record labels.

#include "tests/search_flow/flow_support.h"

#include "app/main_page.h"
#include "pages/generate_report_screen.h"
#include "pages/success_page.h"
#include "sardel/ui/translations.h"
#include "widgets/platform_aware_dialog.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// Drives the report-generation screen against scripted backend answers and checks what each
// outcome leaves behind: the toast, the page or dialog shown, the credit count, the app's
// generating flag and the decode records kept in the local store. SetUp signs in with five
// credits, sets the VIN and vehicle, and saves a decode record. open() then shows the screen,
// which sends the generate request by itself. Helpers count generate requests in the recorded
// traffic, find the dialog on the top route, and tell when only the main page is left.
// UnknownOutcome holds the generate answer, moves the manual clock past the answer limit and lets
// the report list decide.
const QByteArray kGenerate = "//api/generate-report";
// The report list that the unknown-outcome tests script, to tell whether a report whose answer
// never came was made.
const QByteArray kReportList = "//api/report-lists";
// Just past the generation's own limit for the whole answer (three minutes),
// on the manual clock: the requests that follow keep their own time.
constexpr int kPastTheLimitMs = 3 * 60 * 1000 + 1;

// Keys the entries by their index as strings inside an object, not an array, under "report": for
// two VINs the list is {"0": ..., "1": ...}.
Json reportList(const std::vector<std::string> &vins)
{
    Json list = Json::object();
    for (std::size_t i = 0; i < vins.size(); ++i)
        list[std::to_string(i)] = reportJson(vins[i]);
    return Json{{"report", list}};
}
// The error answer's type ("exists" or "invalid" below) picks the dialog's title and action; msg
// is shown unchanged as the dialog's message.
Json refusal(const char *type, const char *message)
{
    Json json = Json::object();
    json["status"] = "error";
    json["type"] = type;
    json["msg"] = message;
    return json;
}

// The toast starts with this msg and adds the count from the search-page refresh, giving e.g.
// "Report generated successfully! Credit(s) left(4)".
Json generated()
{
    Json json = Json::object();
    json["status"] = "success";
    json["msg"] = "Report generated successfully!";
    return json;
}

class GenerateReport : public FlowTest
{
protected:
    // signIn(5) makes a spent credit show as 4 and an untouched one as 5 in the tests below. The
    // decode record saved here is what savedVins() reports: failures must keep it and success must
    // remove it.
    void SetUp() override
    {
        FlowTest::SetUp();
        signIn(5);
        app().setVin(kVin);
        app().currentLookup().showVehicle(buick());
        // image_count 3 here is read back from the store under numberOfAuctionImages in the
        // failure test.
        app().currentLookup().setAuctionImages(nlohmann::ordered_json{{"blured", "https://img.test/b.jpg"}, {"image_count", 3}});
        // Saved by the preview before the user asked for the report.
        db().addOrUpdateReport(std::make_shared<DecodeReport>(DecodeReport::create(
                                   kEmail.toStdString(), kVin.toStdString(), "2017 Buick Enclave", buick())),
                               kEmail);
    }

    // settle() runs pending events so the screen is laid out and its request can go out before a
    // test starts waiting on the outcome.
    GenerateReportScreen *open()
    {
        auto *screen = new GenerateReportScreen;
        navigator()->push(screen);
        settle();
        return screen;
    }

    // Null unless the top route is a dialog with content, and also null when that content holds no
    // PlatformAwareDialog among its children.
    PlatformAwareDialog *dialog() const
    {
        sardel::Route *top = navigator()->topRoute();
        return top && top->isDialog() && top->content() ? top->content()->findChild<PlatformAwareDialog *>() : nullptr;
    }
    bool hasDialog() const { return navigator()->hasDialog(); }
    // Counts recorded requests of any method to the generate target by adding each match as 0 or
    // 1; the retry tests compare it with the attempt number.
    std::size_t generateRequests() const
    {
        std::size_t count = 0;
        for (const RecordedRequest &request : backend.requests())
            count += request.target == kGenerate;
        return count;
    }
    // Non-null only when the navigator holds exactly one route and it is the MainPage, which is
    // how the tests tell the flow went back to the frame.
    MainPage *frameAlone() const { return navigator()->depth() == 1 ? qobject_cast<MainPage *>(current()) : nullptr; }
};

} // namespace

TEST_F(GenerateReport, SuccessShowsTheCreditsLeftThenTheSuccessPageThenTheHistoryTab)
{
    backend.on("POST", kGenerate, answer(generated()));
    // The screen's refresh answers at once; the success page's a little later, so it can be seen.
    backend.onQueue("POST", kSearchPage, {answer(searchPage(4)), delayed(answer(searchPage(4)), 300)});
    open();

    // The success page appears after the toast; the checks below run while the delayed second
    // refresh keeps it up.
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SuccessPage *>(current()) != nullptr; }));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Report generated successfully! Credit(s) left(4)")});
    EXPECT_EQ(textOf(current(), "successTitle"), QStringLiteral("Success"));
    EXPECT_EQ(textOf(current(), "successMessage"), QStringLiteral("Report generated successfully!!"));
    EXPECT_EQ(app().userCredits, 4);
    EXPECT_FALSE(app().reportGenerating);
    EXPECT_FALSE(savedVins().contains(kVin)); // it has a report now

    // The success page then gives way on its own to the frame alone, on the history tab (index 1)
    // with reports shown and the VIN cleared; the count stays at the 4 the refresh reported.
    ASSERT_TRUE(waitUntil([&] { return frameAlone() != nullptr; }));
    EXPECT_EQ(app().selectedIndex, 1);
    EXPECT_TRUE(app().showReports);
    EXPECT_TRUE(app().vin.isEmpty());
    EXPECT_EQ(app().userCredits, 4);

    // asked is overwritten at each generate request, so only the last one's form counts: vin, an
    // empty mileage and report type US, in that order.
    const auto sent = backend.requests();
    bool asked = false;
    for (const RecordedRequest &request : sent)
        if (request.target == kGenerate)
            asked = request.form() == std::vector<std::pair<QString, QString>>{
                        {QStringLiteral("vin"), kVin}, {QStringLiteral("mileage"), QString()}, {QStringLiteral("report_type"), QStringLiteral("US")}};
    EXPECT_TRUE(asked);
}

TEST_F(GenerateReport, RefusalsShowTheirDialogAndLeadToTheFrame)
{
    // historyTab says whether the refusal's single action lands on the reports tab with the VIN
    // cleared (exists) or back on the search tab with the VIN kept (invalid).
    struct
    {
        const char *name;
        const char *type;
        QString title;
        const char *action;
        QString actionText;
        bool historyTab;
    } const cases[] = {
        {"exists", "exists", QStringLiteral("Whooops!"), "viewReportButton", QStringLiteral("View report"), true},
        {"invalid", "invalid", QStringLiteral("Failed"), "goBackButton", QStringLiteral("Go back"), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round starts from a one-route stack and resets the VIN, tab and reports flag, since
        // the previous round's action changed them.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().setVin(kVin);
        app().setSelectedIndex(0);
        app().setShowReports(false);
        backend.on("POST", kGenerate, answer(refusal(c.type, "The back end says no.")));
        GenerateReportScreen *screen = open();

        ASSERT_TRUE(waitUntil([&] { return hasDialog(); }));
        PlatformAwareDialog *shown = dialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->titleLabel()->text(), c.title);
        EXPECT_EQ(shown->messageLabel()->text(), QStringLiteral("The back end says no."));
        ASSERT_NE(shown->action(), nullptr);
        EXPECT_EQ(shown->action()->objectName(), QString::fromLatin1(c.action));
        EXPECT_EQ(shown->action()->accessibleName(), c.actionText);
        // Either refusal ends the screen's generating state and keeps the decode record.
        EXPECT_FALSE(screen->isGenerating());
        EXPECT_TRUE(savedVins().contains(kVin));

        click(shown, c.action);
        settle();
        ASSERT_NE(frameAlone(), nullptr);
        EXPECT_EQ(app().selectedIndex, c.historyTab ? 1 : 0);
        EXPECT_EQ(app().showReports, c.historyTab);
        EXPECT_EQ(app().vin.isEmpty(), c.historyTab);
    }
}

// Four failing attempts: the first three dialogs offer Retry and raise errorTimes to 1, 2 and 3;
// the fourth offers only Cancel.
TEST_F(GenerateReport, AServerErrorOffersRetryThreeTimesThenOnlyCancel)
{
    backend.on("POST", kGenerate, answer(500, "Server Error"));
    GenerateReportScreen *screen = open();
    for (int failure = 1; failure <= 4; ++failure) {
        SCOPED_TRACE(failure);
        // Waiting on both the dialog and the request count keeps a round from reading the previous
        // attempt's dialog before the new attempt has failed.
        ASSERT_TRUE(waitUntil([&] { return hasDialog() && generateRequests() == std::size_t(failure); }));
        PlatformAwareDialog *shown = dialog();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->titleLabel()->text(), QStringLiteral("Failed"));
        EXPECT_EQ(shown->messageLabel()->text(), QStringLiteral("An error occurred, please try again"));
        EXPECT_TRUE(screen->isGenerating()); // "Checking" stays under the dialog
        if (failure < 4) {
            EXPECT_EQ(shown->action()->objectName(), QStringLiteral("retryButton"));
            EXPECT_EQ(shown->action()->accessibleName(), QStringLiteral("Retry"));
            click(shown, "retryButton");
            settle();
            EXPECT_EQ(screen->errorTimes(), failure);
        } else {
            EXPECT_EQ(shown->action()->objectName(), QStringLiteral("cancelButton"));
            EXPECT_EQ(shown->action()->accessibleName(), QStringLiteral("Cancel"));
            EXPECT_EQ(shown->findChild<QAbstractButton *>(QStringLiteral("retryButton")), nullptr);
        }
    }
    EXPECT_EQ(app().userCredits, 5); // nothing was spent
    // The app-wide flag is clear although the screen reported isGenerating under every dialog, so
    // the two states are kept apart.
    EXPECT_FALSE(app().reportGenerating);
    click(dialog(), "cancelButton");
    settle();
    EXPECT_NE(frameAlone(), nullptr);
}

TEST_F(GenerateReport, ASecondRetryWhileAnAttemptRunsAsksForNothing)
{
    // Only the first attempt gets this 500; the retry that follows is held below, so it stays in
    // flight while Retry is pressed again.
    backend.onQueue("POST", kGenerate, {answer(500, "Server Error")});
    GenerateReportScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return hasDialog() && generateRequests() == 1; }));
    const std::shared_ptr<Hold> second = backend.hold("POST", kGenerate, answer(500, "Server Error"));
    click(dialog(), "retryButton");
    ASSERT_TRUE(waitUntil([&] { return second->arrived() == 1; }));
    screen->retry(); // a second press that still reached it
    settle();
    // The second press during the running attempt neither counts as an error nor sends a request,
    // which the count of two requests after release confirms.
    EXPECT_EQ(screen->errorTimes(), 1);
    second->release();
    ASSERT_TRUE(waitUntil([&] { return hasDialog(); }));
    EXPECT_EQ(generateRequests(), 2u);
    EXPECT_EQ(dialog()->action()->objectName(), QStringLiteral("retryButton")); // two retries are left
}

TEST_F(GenerateReport, AfterAFailureTheVinStaysSavedAlsoAfterARestart)
{
    // Three failures with no answer to read: an HTTP 500, a dropped connection and a 200 whose
    // body is not JSON; each must keep the decode record.
    struct
    {
        const char *name;
        Answer answer;
    } const cases[] = {
        {"server error", answer(500, "Server Error")},
        {"dropped connection", dropped()},
        {"answer that is no JSON", answer(200, "<html>")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().setVin(kVin);
        backend.on("POST", kGenerate, c.answer);
        open();
        ASSERT_TRUE(waitUntil([&] { return hasDialog(); }));
        // Exactly one record: the failure keeps the record from SetUp without adding a second for
        // the same VIN.
        EXPECT_EQ(savedVins().count(kVin), 1);

        // Reopening the store and loading from it shows the record outlives memory, with the name,
        // make and auction images saved in SetUp.
        openStore();
        await(db().getDecodeReports(kEmail));
        ASSERT_EQ(savedVins(), QStringList{kVin});
        const DecodeReport &kept = *db().decodeReports.front();
        EXPECT_EQ(kept.vname, "2017 Buick Enclave");
        EXPECT_EQ(kept.make, "Buick");
        ASSERT_TRUE(kept.auctionImages.has_value());
        EXPECT_EQ((*kept.auctionImages)["blured"], "https://img.test/b.jpg");
        EXPECT_EQ((*kept.auctionImages)["numberOfAuctionImages"], 3);
    }
}

// Starting at 5, leaving with the flag set shows 3 credits and with it cleared shows 4.
TEST_F(GenerateReport, TheHomeButtonLeavesAtOnceWithTheCreditShownSpent)
{
    struct
    {
        const char *name;
        bool flagSet;
        int credits;
    } const cases[] = {
        {"while the generation flag is set", true, 3},
        {"with the flag cleared", false, 4},
    };
    backend.on("POST", kGenerate, hanging());
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().setUserCredits(5);
        app().setVin(kVin);
        GenerateReportScreen *screen = open();
        ASSERT_TRUE(waitUntil([&] { return generateRequests() > 0; }));
        EXPECT_TRUE(app().reportGenerating);
        // Overrides the flag the screen set once the request went out, so the home button meets
        // each flag value.
        app().reportGenerating = c.flagSet;

        click(screen, "homeButton");
        settle();
        EXPECT_NE(frameAlone(), nullptr);
        EXPECT_TRUE(toasts().contains(QStringLiteral("Vehicle report is generating in the background.")));
        EXPECT_EQ(app().userCredits, c.credits);
        EXPECT_TRUE(app().vin.isEmpty());
        // Cancelling the hanging request and clearing the routes lets the next round start with no
        // attempt in flight.
        net::cancelPendingRequests();
        backend.clear();
        settle();
    }
}

TEST_F(GenerateReport, AnAttemptThatEndsAfterTheScreenHasGoneTouchesNoScreen)
{
    // Both answers come 200 ms late, after the home button has taken the user away and the screen
    // has been deleted.
    struct
    {
        const char *name;
        Answer answer;
        bool generated;
    } const cases[] = {
        {"success", delayed(answer(generated()), 200), true},
        {"server error", delayed(answer(500, "Server Error"), 200), false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        app().setUserCredits(5);
        app().setVin(kVin);
        backend.on("POST", kGenerate, c.answer);
        backend.on("POST", kSearchPage, answer(searchPage(4)));
        GenerateReportScreen *screen = open();
        ASSERT_TRUE(waitUntil([&] { return generateRequests() > 0; }));
        // The QPointer turns null when the screen is deleted, which the wait below relies on.
        QPointer<GenerateReportScreen> gone(screen);
        click(screen, "homeButton");
        settle();
        // Starting at 5, the home button shows 3 while the attempt still runs.
        EXPECT_EQ(app().userCredits, 3);
        ASSERT_TRUE(waitUntil([&] { return !gone; })); // deleted before the answer comes

        const QString success = QStringLiteral("Report generated successfully! Credit(s) left(4)");
        // Waits for the trace each outcome leaves with no screen: the success toast, or the VIN
        // among the saved records.
        ASSERT_TRUE(waitUntil([&] { return c.generated ? toasts().contains(success) : savedVins().contains(kVin); }));
        settle();
        // The frame stays; no success page, no dialog.
        EXPECT_NE(frameAlone(), nullptr);
        EXPECT_FALSE(hasDialog());
        EXPECT_FALSE(app().reportGenerating);
        // Spent when generated; given back when not.
        EXPECT_EQ(app().userCredits, c.generated ? 4 : 5);
        // The VIN the attempt was for, although the home button cleared the one under work.
        EXPECT_EQ(savedVins().contains(kVin), !c.generated);
        backend.clear();
    }
}

TEST_F(GenerateReport, TheRecordLabelsRunOnceOverFifteenSeconds)
{
    backend.on("POST", kGenerate, hanging());
    GenerateReportScreen *screen = open();
    EXPECT_EQ(textOf(screen, "checkingText"), QStringLiteral("Checking"));
    // Times count from opening; pairs such as 7499/7500 and 14166/14167 sit on either side of a
    // label change, and 30000 shows the last label staying after the run instead of starting
    // again.
    struct
    {
        int at;
        const char *label;
    } const steps[] = {
        {0, "Title Records"},     {833, "Owner Records"}, {2500, "Auction Records"}, {7499, "Damage Records"}, {7500, "Sales Records"},
        {14166, "Recalls"},       {14167, "Accident Records"}, {15000, "Accident Records"}, {30000, "Accident Records"},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.at);
        // Advances by the gap from the clock's present time, so the steps must stay in ascending
        // order.
        clock.advance(int(step.at - clock.now()));
        settle();
        EXPECT_EQ(textOf(screen, "recordLabel"), QString::fromLatin1(step.label));
    }
    // recordLabelKeys() must hold ten keys; the steps above check only some of them.
    EXPECT_EQ(GenerateReportScreen::recordLabelKeys().size(), 10);
}

// Inside a translated sentence the vehicle's name is isolated as a
// left-to-right run: in Arabic "2017 Buick Enclave" keeps its order.
TEST_F(GenerateReport, TheVehicleNameInTheNoteIsKeptLeftToRight)
{
    backend.on("POST", kGenerate, hanging());
    // The Arabic locale lays the note out right to left, where a name that is not isolated could
    // be reordered.
    sardel::Translations::instance().setLocale({QStringLiteral("ar"), QStringLiteral("AR")});
    open();
    const QString note = textOf(current(), "generatingNote");
    const QString name = app().vehicleName();
    ASSERT_FALSE(name.isEmpty());
    // U+2066 and U+2069 are the Unicode left-to-right isolate and pop-directional-isolate marks;
    // the name must sit directly between one pair.
    EXPECT_NE(note.indexOf(QChar(0x2066) + name + QChar(0x2069)), -1) << note.toStdString();
    // Equal counts mean every isolate opened in the note is also closed.
    EXPECT_EQ(note.count(QChar(0x2066)), note.count(QChar(0x2069)));
}

// The back end may have made the report and spent the credit when its answer
// does not come in time: the report list says which, and Retry is offered
// only when the report is not there. One paid request in every case.
class UnknownOutcome : public GenerateReport
{
protected:
    // The screen once the list answered `list`: the success page (no action),
    // or the dialog with `action`; the count on show is then `credits`.
    void expectAfterTheList(const Answer &list, const char *action, int credits)
    {
        // Once the generate answer is late, this list decides between success, a retryable failure
        // and an unknown outcome.
        backend.on("GET", kReportList, list);
        // The back end's count: spent when it made the report.
        backend.on("POST", kSearchPage, answer(searchPage(credits)));
        // The generate request is held, so its answer comes only at release(), after every check.
        const std::shared_ptr<Hold> held = backend.hold("POST", kGenerate, answer(generated()));
        GenerateReportScreen *screen = open();
        ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
        // Moves the manual clock just past the three-minute limit while the request is still held,
        // ending the wait with no answer.
        clock.advance(kPastTheLimitMs);

        if (!action) {
            ASSERT_TRUE(waitUntil([&] { return qobject_cast<SuccessPage *>(current()) != nullptr; }));
            EXPECT_TRUE(toasts().contains(QStringLiteral("Report generated successfully! Credit(s) left(4)")));
            EXPECT_FALSE(savedVins().contains(kVin));
        } else {
            ASSERT_TRUE(waitUntil([&] { return hasDialog(); }));
            ASSERT_NE(dialog()->action(), nullptr);
            EXPECT_EQ(dialog()->action()->objectName(), QString::fromLatin1(action));
            EXPECT_TRUE(savedVins().contains(kVin));
            // An outcome decided from the list uses up none of the retries.
            EXPECT_EQ(screen->errorTimes(), 0);
        }
        EXPECT_EQ(app().userCredits, credits);
        EXPECT_FALSE(app().reportGenerating);
        // One request only: neither the late check nor the dialog sends another.
        EXPECT_EQ(generateRequests(), 1u);
        // The held success arrives only after the outcome has been shown.
        held->release();
        settle();
    }
};

TEST_F(UnknownOutcome, AListedReportIsASuccess)
{
    // The VIN is the second entry, so it must be found past the first; 4 is the back end's count
    // after spending.
    expectAfterTheList(answer(reportList({"1GNEVHKW7JJ123456", kVin.toStdString()})), nullptr, 4);
}

TEST_F(UnknownOutcome, AReportNotListedIsAFailureToRetry)
{
    // Only another VIN is listed: a failure with Retry, and the refreshed count of 5 shows no
    // credit spent.
    expectAfterTheList(answer(reportList({"1GNEVHKW7JJ123456"})), "retryButton", 5);
}

TEST_F(UnknownOutcome, AListThatCannotBeReadOffersNoRetry)
{
    // A 500 from the list leaves the outcome open: no Retry, only a way to the reports, with the
    // count at 4.
    expectAfterTheList(answer(500, "Server Error"), "viewReportsButton", 4);
    // The unknown outcome names itself and leads to the history tab.
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Report status unknown"));
    click(dialog(), "viewReportsButton");
    settle();
    ASSERT_NE(frameAlone(), nullptr);
    EXPECT_EQ(app().selectedIndex, 1);
    EXPECT_TRUE(app().showReports);
}

// Left with the home button, the attempt whose answer never comes still finds
// its report, tells it and shows the back end's count, not a credit given back.
TEST_F(GenerateReport, AnUnknownOutcomeAfterTheUserLeftShowsTheBackEndsCount)
{
    // With one credit, a spent credit shows as 0 both before and after the outcome.
    app().setUserCredits(1);
    backend.on("GET", kReportList, answer(reportList({kVin.toStdString()})));
    backend.on("POST", kSearchPage, answer(searchPage(0)));
    const std::shared_ptr<Hold> held = backend.hold("POST", kGenerate, answer(generated()));
    GenerateReportScreen *screen = open();
    ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
    click(screen, "homeButton");
    settle();
    // The home button already shows the credit as spent.
    EXPECT_EQ(app().userCredits, 0);

    clock.advance(kPastTheLimitMs);
    // The toast carries the back end's 0 from the search-page refresh.
    ASSERT_TRUE(waitUntil([&] { return toasts().contains(QStringLiteral("Report generated successfully! Credit(s) left(0)")); }));
    settle();
    EXPECT_EQ(app().userCredits, 0);
    EXPECT_NE(frameAlone(), nullptr);
    EXPECT_FALSE(hasDialog());
    // Still one request: leaving did not end or repeat the attempt.
    EXPECT_EQ(generateRequests(), 1u);
    held->release();
    settle();
}
