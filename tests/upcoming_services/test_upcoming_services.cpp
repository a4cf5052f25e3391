// The upcoming-services page: the search form's input rules and validators,
// the kilometre switch, the free-lookup limit, the suggestions list, the
// result's sections and cards, the recall screen and the upsell's routes,
// against the stand-in back end and middleware.

#include "models/credit.h"
#include "pages/auth/create_account_screen.h"
#include "pages/checkout_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/upcoming_services/recall_screen.h"
#include "pages/upcoming_services/upcoming_cards.h"
#include "pages/upcoming_services/upcoming_forms_container.h"
#include "pages/upcoming_services/upcoming_search_result_page.h"
#include "pages/upcoming_services/upcoming_services.h"
#include "pages/upcoming_services/upcoming_services_banner.h"
#include "sardel/ui/overlay.h"
#include "sardel/ui/translations.h"
#include "tests/support/ink.h"
#include "utils/text_styles.h"
#include "tests/search_flow/flow_support.h"
#include "widgets/lookup_line_edit.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/vin_chars_count.h"

#include <QAbstractScrollArea>
#include <QFontMetrics>
#include <QLabel>
#include <QImage>
#include <QScrollBar>
#include <QLineEdit>

#include <tuple>

namespace korvo::test {
namespace {

const QByteArray kGlowmoth = "//api/glowmoth";
const QByteArray kReportList = "//api/report-lists";
const QByteArray kPlans = "//landing/app-cart-plans";

// One recall whose consequence and recall number carry `n`, so each card can be told apart: n = 1
// gives "Loss of braking 1" and recall number "20V101", the values `ARecallOpensItsScreen` expects
// for the second card.
Json recallJson(int n)
{
    Json recall = Json::object();
    recall["Consequence"] = "Loss of braking " + std::to_string(n);
    recall["Corrective Action"] = "Replace the hose";
    recall["Date"] = "2020-01-01";
    recall["Description Defect"] = "Brake hose may crack";
    recall["Recall Number"] = "20V" + std::to_string(100 + n);
    recall["Campaign ID Number"] = "20V000";
    return recall;
}

// One upcoming issue with a fixed list of six strings ("$300" total, "$100 parts", "$200 labour")
// and the given percent. The issue-card test expects the three costs whatever the percent, so only
// the difficulty changes from row to row.
Json issueJson(const std::string &percent)
{
    Json issue = Json::object();
    issue["issues"] = Json::array({"Brake", "Pads", "$300", "x", "$100 parts", "$200 labour"});
    issue["percent"] = percent;
    return issue;
}

// A report with `recalls` recalls, `issues` issues and the warranty items and colours given.
Json glowmoth(int recalls, int issues, std::vector<std::string> items = {}, std::vector<std::string> colours = {},
              const std::string &title = "2017 Buick Enclave", int services = 2)
{
    // The report is built under "report" and wrapped last with status "success"; the
    // refused-lookup test replaces the whole answer with status "error" instead. `services`,
    // `recalls` and `issues` fix the lengths of the three arrays; the VIN is always `kVin`.
    Json report = Json::object();
    report["title"] = title;
    report["vin"] = kVin.toStdString();
    report["Service Items"] = Json::array();
    for (int i = 0; i < services; ++i)
        report["Service Items"].push_back("Service " + std::to_string(i));
    report["Recalls"] = Json::array();
    for (int i = 0; i < recalls; ++i)
        report["Recalls"].push_back(recallJson(i));
    report["Upcoming Issues"] = Json::array();
    // Percents step by 13: issue 0 gets "0%", issue 1 "13%", issue 2 "26%", so several difficulty
    // bands occur in one report.
    for (int i = 0; i < issues; ++i)
        report["Upcoming Issues"].push_back(issueJson(std::to_string(i * 13) + "%"));
    // `colours` may be shorter than `items`. The warranty-colour test relies on this: items past
    // the last colour get no colour word.
    report["Warranty Status"] = Json{{"Status", "Covered"}, {"color", colours}, {"items", items}};
    return Json{{"status", "success"}, {"report", report}};
}

Json reportListWith(const std::string &vin)
{
    // A report list holding one report, keyed "a", for `vin`. The suggestion tests use it for the
    // reported VIN, and the upgrade test uses it for the "report exists" route.
    return Json{{"report", Json{{"a", reportJson(vin)}}}};
}


// Each test starts signed in, with the log endpoint, an empty report list, the VIN decoder and a
// lookup answer of one recall, one issue and one green warranty item already stubbed. A test
// overrides any of these by calling `on` again for the same target before the request goes out.
class UpcomingServicesTest : public FlowTest
{
protected:
    void SetUp() override
    {
        // The base set-up must run first, so `backend`, `middleware` and the signed-in state exist
        // before the stubs below are registered.
        FlowTest::SetUp();
        signIn(3);
        backend.on("POST", "//api/logs", answer(Json{{"status", "success"}}));
        backend.on("GET", kReportList, answer(Json{{"report", "noreport"}}));
        middleware.on("GET", "/api/vindecipher/vin-decode/" + kVin.toUtf8(), answer(Json{{"status", "success"}}));
        // The default lookup answer. `result()` replaces it for tests that need a particular
        // report.
        backend.on("POST", kGlowmoth, answer(glowmoth(1, 1, {"Basic warranty 3 years"}, {"green"})));
    }

    // Pushes a fresh page and settles, so its search page and form exist before the caller reaches
    // them through `search()` and `form()`. `m_page` is a `QPointer`, so it reads null once the
    // navigator destroys the page.
    UpcomingServices *open()
    {
        auto *page = new UpcomingServices();
        navigator()->push(page);
        settle();
        m_page = page;
        return page;
    }

    // Both accessors give null rather than fail while no page is open, or once the open page is
    // gone.
    UpcomingMileageSearchPage *search() const { return m_page ? m_page->searchPage() : nullptr; }
    UpcomingFormsContainer *form() const { return search() ? search()->form() : nullptr; }

    // Clears the field with select-all and Backspace, then types one key at a time. The text
    // therefore passes through the field's own input filters, which is why
    // `FieldsTakeOnlyWhatTheyMayHold` can read back the filtered text.
    void type(QLineEdit *field, const QString &text)
    {
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settle();
    }

    // Fills both fields and presses Search, waiting for the lookup to end.
    void lookUp(const QString &vin, const QString &mileage)
    {
        type(search()->vinField(), vin);
        type(search()->mileageField(), mileage);
        // `await` runs the event loop until the search task ends. The checks after a lookup
        // therefore see its final state, whether the search was refused, failed or showed a
        // result.
        await(search()->search());
        settle();
    }

    // Adding the bool result of each comparison counts the matching requests. Tests use this to
    // prove that a refused search never reached the lookup endpoint.
    std::size_t sent(const QByteArray &target) const
    {
        std::size_t count = 0;
        for (const RecordedRequest &request : backend.requests())
            count += request.target == target;
        return count;
    }

    // Copies out the recorded requests with the given target, in the order the back end recorded
    // them.
    std::vector<RecordedRequest> requests(const QByteArray &target) const
    {
        std::vector<RecordedRequest> found;
        for (RecordedRequest &request : backend.requests())
            if (request.target == target)
                found.push_back(std::move(request));
        return found;
    }

    // The "log" form value of each request to the log endpoint, so tests can check which events
    // the page reported.
    QStringList logs() const
    {
        QStringList lines;
        for (const RecordedRequest &request : requests("//api/logs"))
            lines << formValue(request, QStringLiteral("log"));
        return lines;
    }

    // The result page after a lookup with `report` as the answer.
    UpcomingSearchResultPage *result(const Json &report)
    {
        backend.on("POST", kGlowmoth, answer(report));
        open();
        lookUp(kVin, QStringLiteral("1000"));
        settle();
        auto *page = m_page->findChild<UpcomingSearchResultPage *>();
        EXPECT_NE(page, nullptr);
        return page;
    }

    // Points at the page from the last `open()`. It goes null when the page is popped and deleted,
    // which keeps `search()` and `form()` from touching a freed widget.
    QPointer<UpcomingServices> m_page;
};

TEST_F(UpcomingServicesTest, ValidatorsSetTheErrorsAndSendNothing)
{
    open();
    // The first 16 characters: one short of the 17 a VIN must have.
    const QString sixteen = kVin.left(16);
    // VIN, mileage -> VIN error text, mileage error text
    const std::vector<std::tuple<QString, QString, QString, QString>> cases = {
        {QString(), QStringLiteral("1000"), QStringLiteral("VIN Number is required"), QStringLiteral("<absent>")},
        {sixteen, QStringLiteral("1000"), QStringLiteral("VIN Number must contain 17 characters"), QStringLiteral("<absent>")},
        {kVin, QString(), QStringLiteral("<absent>"), QStringLiteral("Odometer reading is required")},
        {sixteen, QString(), QStringLiteral("VIN Number must contain 17 characters"), QStringLiteral("Odometer reading is required")},
    };
    // Each row is a separate press of Search on the same page. Errors from an earlier row must be
    // replaced by what the new input gives, and "<absent>" is the value the checks expect when the
    // form shows no such error.
    for (const auto &[vin, mileage, vinError, mileageError] : cases) {
        lookUp(vin, mileage);
        EXPECT_EQ(textOf(form(), "vinErrorText"), vinError) << vin.toStdString();
        EXPECT_EQ(textOf(form(), "mileageErrorText"), mileageError) << vin.toStdString();
        EXPECT_FALSE(search()->isLoading());
    }
    // None of the four rows passes validation, so the lookup endpoint must never have been called.
    EXPECT_EQ(sent(kGlowmoth), 0u);
    EXPECT_FALSE(m_page->isResultShown());
}

TEST_F(UpcomingServicesTest, FieldsTakeOnlyWhatTheyMayHold)
{
    open();
    // 18 characters typed; the field keeps only the first 17.
    type(search()->vinField(), kVin + QStringLiteral("X"));
    EXPECT_EQ(search()->vinField()->text(), kVin);
    // Blanks and punctuation are dropped while letters keep their case: "ab-c d!1" becomes
    // "abcd1".
    type(search()->vinField(), QStringLiteral("ab-c d!1"));
    EXPECT_EQ(search()->vinField()->text(), QStringLiteral("abcd1"));
    // Nine digits typed, eight kept; then letters and commas are dropped, so "12a,3" becomes
    // "123".
    type(search()->mileageField(), QStringLiteral("123456789"));
    EXPECT_EQ(search()->mileageField()->text(), QStringLiteral("12345678"));
    type(search()->mileageField(), QStringLiteral("12a,3"));
    EXPECT_EQ(search()->mileageField()->text(), QStringLiteral("123"));
}

TEST_F(UpcomingServicesTest, TypingAfterAnErrorClearsItAndShowsTheCount)
{
    open();
    // A 16-character VIN raises the length error. While the error shows, the character counter is
    // not on the form.
    lookUp(kVin.left(16), QStringLiteral("1000"));
    ASSERT_NE(textOf(form(), "vinErrorText"), QStringLiteral("<absent>"));
    EXPECT_EQ(form()->findChild<VinCharsCount *>(), nullptr);
    search()->vinField()->setFocus();
    // Moves the cursor to the end without selecting, so the typed "2" is appended rather than
    // replacing the text.
    search()->vinField()->end(false);
    QTest::keyClicks(search()->vinField(), QStringLiteral("2"));
    settle();
    EXPECT_EQ(textOf(form(), "vinErrorText"), QStringLiteral("<absent>"));
    auto *count = form()->findChild<VinCharsCount *>();
    ASSERT_NE(count, nullptr);
    // The appended "2" brings the length to 17 and makes the text equal to `kVin`, as the app's
    // VIN check shows. Typing both clears the error and brings the counter back.
    EXPECT_EQ(count->count(), 17);
    EXPECT_EQ(app().vin, kVin);
}

TEST_F(UpcomingServicesTest, TheMileageMessageGoesWithTheFirstDigit)
{
    open();
    // An empty mileage with a valid VIN gives only the mileage error.
    lookUp(kVin, QString());
    ASSERT_EQ(textOf(form(), "mileageErrorText"), QStringLiteral("Odometer reading is required"));
    // A key the field refuses leaves it empty, and the message stays.
    search()->mileageField()->setFocus();
    QTest::keyClicks(search()->mileageField(), QStringLiteral("x"));
    settle();
    EXPECT_EQ(textOf(form(), "mileageErrorText"), QStringLiteral("Odometer reading is required"));
    QTest::keyClicks(search()->mileageField(), QStringLiteral("4"));
    settle();
    EXPECT_EQ(textOf(form(), "mileageErrorText"), QStringLiteral("<absent>"));
    // Emptied again, the field says nothing until the next search checks it.
    QTest::keyClick(search()->mileageField(), Qt::Key_Backspace);
    settle();
    EXPECT_EQ(textOf(form(), "mileageErrorText"), QStringLiteral("<absent>"));
    lookUp(kVin, QString());
    EXPECT_EQ(textOf(form(), "mileageErrorText"), QStringLiteral("Odometer reading is required"));
}

TEST_F(UpcomingServicesTest, KilometresShowInTheHintAndGoAsMiles)
{
    open();
    auto *mileage = qobject_cast<LookupLineEdit *>(search()->mileageField());
    ASSERT_NE(mileage, nullptr);
    // The hint follows the unit switch, which also sets the app-wide `isKm` flag.
    EXPECT_EQ(mileage->hint(), QStringLiteral("10000 mi"));
    click(form(), "unitSwitch");
    settle();
    EXPECT_TRUE(app().isKm);
    EXPECT_EQ(mileage->hint(), QStringLiteral("10000 km"));

    // 1000 typed in kilometres goes out as miles: 1000 km is about 621.4 miles, and the request
    // and the vehicle details both show the whole number 621.
    lookUp(kVin, QStringLiteral("1000"));
    const auto lookups = requests(kGlowmoth);
    ASSERT_EQ(lookups.size(), 1u);
    EXPECT_EQ(formValue(lookups[0], QStringLiteral("mileage")), QStringLiteral("621"));
    EXPECT_EQ(formValue(lookups[0], QStringLiteral("vin")), kVin);
    ASSERT_TRUE(m_page->isResultShown());
    settle();
    QStringList lines;
    for (const QLabel *label : m_page->findChildren<QLabel *>(QStringLiteral("vehicleDetailsText")))
        lines << label->text();
    // The details lines are, in order, the report's title, the VIN and the converted mileage with
    // "miles".
    EXPECT_EQ(lines, (QStringList{QStringLiteral("2017 Buick Enclave"), kVin, QStringLiteral("621 miles")}));
    EXPECT_TRUE(logs().contains(QStringLiteral("MA - Navigated to upcoming services screen")));
}

TEST_F(UpcomingServicesTest, TheTenthLookupIsTheLastFreeOne)
{
    // Starting at nine used lookups, the next lookup still succeeds and brings the count to ten.
    db().lookupCount = 9;
    open();
    lookUp(kVin, QStringLiteral("1000"));
    EXPECT_TRUE(m_page->isResultShown());
    EXPECT_EQ(db().lookupCount, 10);

    // The eleventh press shows the limit and sends nothing.
    navigator()->pop();
    settle();
    open();
    lookUp(kVin, QStringLiteral("1000"));
    EXPECT_FALSE(m_page->isResultShown());
    EXPECT_EQ(search()->message(),
              QStringLiteral("You've reached your free lookup limit.\nPurchase a credit to get 10 free lookups"));
    EXPECT_EQ(textOf(search(), "upcomingMessage"), search()->message());
    // Only the first lookup reached the endpoint: at ten the limit is shown before any request
    // goes out.
    EXPECT_EQ(sent(kGlowmoth), 1u);
    EXPECT_FALSE(search()->isLoading());
}

TEST_F(UpcomingServicesTest, ARefusedLookupShowsOopsAndDoesNotCount)
{
    // A lookup answer with status "error" counts as no result.
    backend.on("POST", kGlowmoth, answer(Json{{"status", "error"}}));
    db().lookupCount = 3;
    open();
    lookUp(kVin, QStringLiteral("1000"));
    EXPECT_FALSE(m_page->isResultShown());
    // The failed lookup leaves the free-lookup count where it was.
    EXPECT_EQ(db().lookupCount, 3);
    auto *dialog = root->findChild<PlatformAwareDialog *>(QStringLiteral("upcomingOopsDialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->titleLabel()->text(), QStringLiteral("Oops!"));
    EXPECT_EQ(dialog->messageLabel()->text(), QStringLiteral("No records found"));
    EXPECT_FALSE(search()->isLoading());
    // Pressing OK closes the dialog and leaves the search page on top.
    click(dialog, "oopsOk");
    settle();
    EXPECT_EQ(current(), m_page.data());
}

TEST_F(UpcomingServicesTest, OfflineSendsNothing)
{
    // With the app marked offline, the search ends without a request, without a spinner and
    // without a result.
    app().isOnline = false;
    open();
    lookUp(kVin, QStringLiteral("1000"));
    EXPECT_EQ(sent(kGlowmoth), 0u);
    EXPECT_FALSE(search()->isLoading());
    EXPECT_FALSE(m_page->isResultShown());
}

// The page opens with the focus in the field: a VIN from elsewhere still
// arrives there until the user types in it.
TEST_F(UpcomingServicesTest, AVinFromElsewhereArrivesUnlessTheUserIsTypingThere)
{
    // A VIN set before the page opens is in the field when it appears.
    app().setVin(kVin);
    open();
    EXPECT_EQ(search()->vinField()->text(), kVin);
    search()->vinField()->setFocus();
    const QString other = QStringLiteral("1FTFW1ET5DFC10000");
    // Still untouched by the user, the field takes a VIN set while it has the focus.
    app().setVin(other);
    settle();
    EXPECT_EQ(search()->vinField()->text(), other);
    // Backspace then "0" leaves the same text, since `other` ends in "0". The check below then
    // tells the user's edit apart only because `kVin` no longer arrives: after typing, a VIN from
    // elsewhere is ignored.
    QTest::keyClick(search()->vinField(), Qt::Key_Backspace);
    QTest::keyClick(search()->vinField(), Qt::Key_0);
    app().setVin(kVin);
    settle();
    EXPECT_EQ(search()->vinField()->text(), other);
}

TEST_F(UpcomingServicesTest, SuggestionsListTheSavedAndReportedVins)
{
    // Two VINs saved in the local store under the signed-in user's email, plus one from the report
    // list below, give the three suggestions waited for next.
    for (const char *vin : {"SAVED00000000000A", "SAVED00000000000B"})
        db().addOrUpdateReport(std::make_shared<DecodeReport>(DecodeReport::create(kEmail.toStdString(), vin, "v", buick(QString::fromLatin1(vin)))), kEmail);
    backend.on("GET", kReportList, answer(reportListWith("1FTFW1ET5DFC10009")));
    open();
    // The suggestions fill in once the report list arrives, so the test waits instead of reading
    // them at once.
    ASSERT_TRUE(waitUntil([&] { return form()->suggestions().size() == 3; }));
    // The saved VINs in the store's order, then the reported one.
    EXPECT_EQ(form()->suggestions(), savedVins() + QStringList{QStringLiteral("1FTFW1ET5DFC10009")});
    EXPECT_EQ(savedVins().size(), 2);
    // The fetched list is stored for the next time.
    await(db().getHistoryReports());
    // The report list fetched for the suggestions was written to the store's history, one report
    // for the one entry in the answer.
    ASSERT_EQ(db().historyReports.size(), 1u);

    click(form(), "upcomingListButton");
    settle();
    ASSERT_TRUE(form()->isListShown());
    QWidget *panel = form()->listPanel();
    ASSERT_NE(panel, nullptr);
    // Three rows of 70 pixels: the same rule `listHeight` gives for three suggestions.
    EXPECT_EQ(panel->height(), 210);
    const auto rows = panel->findChildren<QAbstractButton *>(QStringLiteral("suggestionRow"));
    ASSERT_EQ(rows.size(), 3);
    // Row 2 is the reported VIN, the last one after the two saved. Taking it closes the list and
    // puts the VIN both in the field, with the cursor after its 17 characters, and in the app.
    QTest::mouseClick(rows[2], Qt::LeftButton);
    settle();
    EXPECT_FALSE(form()->isListShown());
    EXPECT_EQ(search()->vinField()->text(), QStringLiteral("1FTFW1ET5DFC10009"));
    EXPECT_EQ(search()->vinField()->cursorPosition(), 17);
    EXPECT_EQ(app().vin, QStringLiteral("1FTFW1ET5DFC10009"));

    // Focus on the field opens the list again; Enter closes it and moves on.
    search()->vinField()->clearFocus();
    search()->vinField()->setFocus();
    settle();
    EXPECT_TRUE(form()->isListShown());
    QTest::keyClick(search()->vinField(), Qt::Key_Return);
    settle();
    EXPECT_FALSE(form()->isListShown());
    EXPECT_TRUE(search()->mileageField()->hasFocus());
}

TEST_F(UpcomingServicesTest, TheSuggestionListKeepsToItsBoxAndTheWindow)
{
    // Six saved VINs, "SAVED00000000000A" to "…F": enough for the list to need 420 pixels, more
    // than fits below the field in a 650-high window.
    for (int i = 0; i < 6; ++i) {
        const std::string vin = "SAVED00000000000" + std::string(1, char('A' + i));
        db().addOrUpdateReport(std::make_shared<DecodeReport>(DecodeReport::create(
                                   kEmail.toStdString(), vin, "v", buick(QString::fromStdString(vin)))),
                               kEmail);
    }
    open();
    ASSERT_TRUE(waitUntil([&] { return form()->suggestions().size() == 6; }));
    click(form(), "upcomingListButton");
    settle();
    ASSERT_TRUE(form()->isListShown());
    // The smallest window, the same moved, then wide again.
    for (const QRect geometry : {QRect(0, 0, 1200, 650), QRect(200, 120, 1200, 650), QRect(0, 0, 1600, 1000)}) {
        SCOPED_TRACE(geometry.width());
        root->setGeometry(geometry);
        settle();
        ASSERT_TRUE(form()->isListShown());
        QWidget *panel = form()->listPanel();
        ASSERT_NE(panel, nullptr);
        QWidget *box = form()->findChild<QWidget *>(QStringLiteral("upcomingVinBox"));
        ASSERT_NE(box, nullptr);
        const QRect field(box->mapTo(root.get(), QPoint(0, 0)), box->size());
        const QRect list(panel->mapTo(root.get(), QPoint(0, 0)), panel->size());
        EXPECT_TRUE(root->rect().contains(list));
        EXPECT_EQ(list.left(), field.left());
        EXPECT_EQ(list.width(), field.width());
        // The list starts `kListTop` below the top of the field's box and is exactly as wide as
        // the box.
        EXPECT_EQ(list.top(), field.top() + UpcomingFormsContainer::kListTop);
        // All six rows when the window has room for them, else as many as it has, scrolling.
        EXPECT_EQ(list.height(), std::min(420, root->height() - list.top()));
    }
}

TEST_F(UpcomingServicesTest, ListHeightFollowsTheNumberOfSuggestions)
{
    // 70 pixels a row up to six rows (1 gives 70, 6 gives 420); from seven suggestions on, the
    // list is 300 high however many there are.
    const std::vector<std::pair<int, int>> cases = {{0, 0}, {1, 70}, {6, 420}, {7, 300}, {40, 300}};
    for (const auto &[count, height] : cases)
        EXPECT_EQ(UpcomingFormsContainer::listHeight(count), height) << count;
}

TEST_F(UpcomingServicesTest, SectionsShowOnlyWhatTheResultHolds)
{
    // Nothing at all: no services, recalls, issues or warranty items, so none of the four sections
    // is built and only the banner remains.
    UpcomingSearchResultPage *page = result(glowmoth(0, 0, {}, {}, "2017 Buick Enclave", 0));
    ASSERT_NE(page, nullptr);
    for (const char *name : {"servicesSection", "recallsSection", "warrantySection", "issuesSection"})
        EXPECT_EQ(page->findChild<QWidget *>(QString::fromLatin1(name)), nullptr) << name;
    EXPECT_NE(page->mainSection()->banner(), nullptr);
    EXPECT_TRUE(page->mainSection()->banner()->isVisibleTo(page));
}

TEST_F(UpcomingServicesTest, GridsAreAsHighAsTheirRows)
{
    // recalls 110 a row and 10 between rows; warranty 130 and 7; issues 410 and 10
    const std::vector<std::tuple<int, int, int, int>> cases = {
        {3, 110, 130, 410}, {4, 230, 267, 830}, {7, 350, 404, 1250}, {9, 350, 404, 1250}};
    for (const auto &[count, recalls, warranty, issues] : cases) {
        EXPECT_EQ(ServicesMainSection::recallsHeight(count), recalls) << count;
        EXPECT_EQ(ServicesMainSection::warrantyHeight(count), warranty) << count;
        EXPECT_EQ(ServicesMainSection::issuesHeight(count), issues) << count;
    }
    // Eight warranty items, four recalls and eight issues: the page's grids must match the heights
    // the static functions give for those counts.
    std::vector<std::string> items(8, "Basic warranty 3 years");
    UpcomingSearchResultPage *page = result(glowmoth(4, 8, items, {"green"}));
    ASSERT_NE(page, nullptr);
    const QWidget *recallGrid = page->findChild<QWidget *>(QStringLiteral("recallGrid"));
    const QWidget *issueGrid = page->findChild<QWidget *>(QStringLiteral("issueGrid"));
    const QWidget *warrantyGrid = page->findChild<QWidget *>(QStringLiteral("warrantyGrid"));
    ASSERT_TRUE(recallGrid && issueGrid && warrantyGrid);
    EXPECT_EQ(recallGrid->height(), 230);
    // Eight issues make three rows: the 830 of two rows, plus one more row of 410 and its gap of
    // 10.
    EXPECT_EQ(issueGrid->height(), 830 + 420);
    EXPECT_EQ(warrantyGrid->height(), 404);
    EXPECT_EQ(page->findChildren<IssueItem *>().size(), 8);
    EXPECT_EQ(page->findChildren<RecallCard *>().size(), 4);
}

TEST_F(UpcomingServicesTest, TilesStayOpenAcrossRebuilds)
{
    UpcomingSearchResultPage *page = result(glowmoth(2, 2, {"Basic warranty 3 years"}, {"red"}));
    ASSERT_NE(page, nullptr);
    QWidget *recalls = page->findChild<QWidget *>(QStringLiteral("recallsSection"));
    ASSERT_NE(recalls, nullptr);
    // Sections start closed: the recalls body is hidden until its title is clicked.
    EXPECT_FALSE(recalls->findChild<QWidget *>(QStringLiteral("sectionBody"))->isVisibleTo(recalls));
    click(recalls, "sectionTitle");
    settle();
    EXPECT_TRUE(page->mainSection()->isOpen(QStringLiteral("recallsSection")));
    // The sections are rebuilt, so the recalls section is looked up again below instead of reusing
    // the old pointer.
    app().setShowReports(false); // any change rebuilds the sections
    settle();
    recalls = page->findChild<QWidget *>(QStringLiteral("recallsSection"));
    ASSERT_NE(recalls, nullptr);
    // The recalls section reopens after the rebuild because its open state was kept. The issues
    // section, never opened, stays closed.
    EXPECT_TRUE(recalls->findChild<QWidget *>(QStringLiteral("sectionBody"))->isVisibleTo(recalls));
    EXPECT_FALSE(page->findChild<QWidget *>(QStringLiteral("issuesSection"))
                     ->findChild<QWidget *>(QStringLiteral("sectionBody"))
                     ->isVisibleTo(page));
}

TEST_F(UpcomingServicesTest, AnOpenSectionsExplanationIsBlueDownToItsLastLine)
{
    Json report = glowmoth(0, 0, {"Basic warranty 3 years"}, {"red"});
    // A warranty status long enough to wrap, so the check covers more than one line of the
    // explanation.
    report["report"]["Warranty Status"]["Status"] =
        "Some of this vehicle's original warranties have expired; the items below show what is still covered, "
        "and more words so that the text runs over two lines or more.";
    UpcomingSearchResultPage *page = result(report);
    ASSERT_NE(page, nullptr);
    QWidget *warranty = page->findChild<QWidget *>(QStringLiteral("warrantySection"));
    ASSERT_NE(warranty, nullptr);
    click(warranty, "sectionTitle");
    settle();
    QWidget *body = warranty->findChild<QWidget *>(QStringLiteral("sectionBody"));
    const QWidget *text = body->findChild<QWidget *>(QStringLiteral("sectionHeader"));
    // At least two lines high, less two pixels for rounding, proves the text wrapped.
    ASSERT_GT(text->height(), 2 * text->fontMetrics().height() - 2); // wrapped
    // Pixels are read from the rendered body. Column 10 from row 14 down to the text's bottom must
    // all be brand blue, so the blue background reaches the last line.
    const QImage picture = body->grab().toImage();
    // Beside the text, below the round corner, down to the text's last line.
    for (int y = 14; y <= text->geometry().bottom(); ++y)
        EXPECT_EQ(picture.pixelColor(10, y).rgb(), brandBlue().rgb()) << y;
}

TEST_F(UpcomingServicesTest, WarrantyColoursShorterThanTheItemsShowActiveInBlue)
{
    // Four items but two colours: item 0 is green, item 1 red, and items 2 and 3 have no colour
    // word.
    UpcomingSearchResultPage *page = result(glowmoth(0, 0, {"Basic warranty 3 years", "Rust warranty 5 years", "Emissions warranty", "Battery"},
                                                     {"green", "red"}));
    ASSERT_NE(page, nullptr);
    const auto cards = page->findChildren<WarrantyCardItem *>();
    ASSERT_EQ(cards.size(), 4);
    // Green reads Active in green with a tick, red reads Expired in red with a cross, and a
    // missing colour reads Active with a tick in brand blue.
    const std::vector<std::pair<QString, QColor>> expected = {{QStringLiteral("Active"), QColor(0xFF2E7D32)},
                                                              {QStringLiteral("Expired"), QColor(0xFFD32F2F)},
                                                              {QStringLiteral("Active"), brandBlue()},
                                                              {QStringLiteral("Active"), brandBlue()}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(textOf(cards[i], "warrantyStatusLabel"), expected[i].first) << i;
        const QLabel *icon = cards[i]->findChild<QLabel *>(i == 1 ? QStringLiteral("warrantyCross") : QStringLiteral("warrantyTick"));
        ASSERT_NE(icon, nullptr) << i;
        EXPECT_EQ(icon->property("tint").value<QColor>(), expected[i].second) << i;
    }
    // Any other colour word is blue too.
    WarrantyCardItem other(QStringLiteral("Basic warranty 3 years"), QStringLiteral("yellow"));
    EXPECT_EQ(textOf(&other, "warrantyStatusLabel"), QStringLiteral("Active"));
    EXPECT_NE(other.findChild<QLabel *>(QStringLiteral("warrantyTick")), nullptr);
}

TEST_F(UpcomingServicesTest, WarrantyTextSplitsAtTheFirstWarranty)
{
    // The title is the text before the first lower-case " warranty" and the years are the rest. In
    // the second row the rest, "plus warranty 5 years", loses its "warranty" and keeps both blanks
    // around it. Capitalised "Warranty" does not split, so the whole text becomes the title and
    // the years are empty.
    const std::vector<std::tuple<QString, QString, QString>> cases = {
        {QStringLiteral("Basic warranty 3 years / 36,000 miles"), QStringLiteral("Basic"), QStringLiteral("3 years / 36,000 miles")},
        {QStringLiteral("Roadside warranty plus warranty 5 years"), QStringLiteral("Roadside"), QStringLiteral("plus  5 years")},
        {QStringLiteral("Battery 2 years"), QStringLiteral("Battery 2 years"), QString()},
        {QStringLiteral("Basic Warranty 3 years"), QStringLiteral("Basic Warranty 3 years"), QString()},
    };
    for (const auto &[text, title, years] : cases) {
        EXPECT_EQ(WarrantyCardItem::getTitle(text), title) << text.toStdString();
        EXPECT_EQ(WarrantyCardItem::getYears(text), years) << text.toStdString();
    }
}

TEST_F(UpcomingServicesTest, TitleSplitsAtEverySingleBlank)
{
    using Parts = std::tuple<QString, QString, QString>;
    // The title is split at every single blank. Fewer than three parts give all three empty, a
    // fourth part is dropped, and a double blank gives an empty make with the model moved up to
    // "Buick".
    const std::vector<std::pair<QString, Parts>> cases = {
        {QStringLiteral("2017 Buick"), Parts{}},
        {QStringLiteral("2017 Buick Enclave"), Parts{QStringLiteral("2017"), QStringLiteral("Buick"), QStringLiteral("Enclave")}},
        {QStringLiteral("2017 Buick Enclave Premium"), Parts{QStringLiteral("2017"), QStringLiteral("Buick"), QStringLiteral("Enclave")}},
        {QStringLiteral("2017  Buick Enclave"), Parts{QStringLiteral("2017"), QString(), QStringLiteral("Buick")}},
        {QString(), Parts{}},
    };
    for (const auto &[title, parts] : cases) {
        const auto got = UpcomingServicesBanner::parseTitle(title);
        EXPECT_EQ(std::tuple(got.year, got.make, got.model), parts) << title.toStdString();
    }
}

TEST_F(UpcomingServicesTest, IssueCardsShowCostsAndDifficulty)
{
    // The percent picks the difficulty band: 10% good, 30% normal, 60% average, 80% poor. A
    // percent that is not a number gives no difficulty and no picture.
    const std::vector<std::pair<std::string, QString>> cases = {
        {"10%", QStringLiteral("good")}, {"30%", QStringLiteral("normal")}, {"60%", QStringLiteral("average")},
        {"80%", QStringLiteral("poor")}, {"n/a", QString()}};
    for (const auto &[percent, difficulty] : cases) {
        const std::unique_ptr<IssueItem> card(IssueItem::of(Issue::fromJson(issueJson(percent))));
        EXPECT_EQ(card->difficulty(), difficulty) << percent;
        EXPECT_EQ(textOf(card.get(), "costTotal"), QStringLiteral("$300"));
        EXPECT_EQ(textOf(card.get(), "costLabor"), QStringLiteral("$200"));
        EXPECT_EQ(textOf(card.get(), "costParts"), QStringLiteral("$100"));
        const auto *picture = card->findChild<QLabel *>(QStringLiteral("difficultyPicture"));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->pixmap().isNull(), difficulty.isEmpty()) << percent;
    }
}

TEST_F(UpcomingServicesTest, ARecallOpensItsScreen)
{
    UpcomingSearchResultPage *page = result(glowmoth(2, 0));
    ASSERT_NE(page, nullptr);
    const auto cards = page->findChildren<RecallCard *>();
    ASSERT_EQ(cards.size(), 2);
    // The second card holds recall 1, whose number is "20V101".
    cards[1]->openDetails();
    settle();
    auto *screen = qobject_cast<RecallScreen *>(current());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->recall().recallNumber, "20V101");
    QStringList texts;
    for (const QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("recallText")))
        texts << label->text();
    // The screen shows the defect, the consequence and the corrective action, in that order.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Brake hose may crack"), QStringLiteral("Loss of braking 1"),
                                  QStringLiteral("Replace the hose")}));
    // The open is logged through the log endpoint. The test waits, because the log request may
    // arrive after the screen is shown.
    ASSERT_TRUE(waitUntil([&] { return logs().contains(QStringLiteral("MA - Opened recall 20V101")); }));
}

TEST_F(UpcomingServicesTest, UpgradeGoesWhereTheAccountAllows)
{
    // The five places pressing Upgrade can lead to, one per row of cases below.
    enum class Expect { Reports, Checkout, Generate, SignUp, Toast };
    struct Case
    {
        const char *name;
        bool reported;
        QString uid;
        int credits;
        bool plansAnswer;
        Expect expect;
    };
    // The rows are checked in turn: an existing report for the VIN wins over everything; otherwise
    // a missing user id leads to sign-up, one credit to report generation, and no credits to
    // checkout, or to a toast when the plans cannot be loaded.
    const std::vector<Case> cases = {
        {"report exists", true, kUid, 0, true, Expect::Reports},
        {"no credits", false, kUid, 0, true, Expect::Checkout},
        {"one credit", false, kUid, 1, true, Expect::Generate},
        {"no user id", false, QString(), 1, true, Expect::SignUp},
        {"no plans", false, kUid, 0, false, Expect::Toast},
    };
    for (const Case &c : cases) {
        // Each row restubs the report list and the plans, and clears the app's plans and tab
        // state, so nothing from the previous row decides the route.
        backend.on("GET", kReportList, answer(c.reported ? reportListWith(kVin.toStdString()) : Json{{"report", "noreport"}}));
        backend.on("GET", kPlans, c.plansAnswer ? answer(plansJson()) : answer(500, "down"));
        app().plans.clear();
        app().setSelectedIndex(2);
        app().showReports = false;
        UpcomingSearchResultPage *page = result(glowmoth(0, 0, {}, {}, "2016 Ford F-150 XLT"));
        ASSERT_NE(page, nullptr) << c.name;
        // The user id and credits are set after the lookup, just before Upgrade is pressed.
        app().firebaseUid = c.uid;
        app().userProfile.credits = c.credits;
        UpcomingServicesBanner *banner = page->mainSection()->banner();
        await(banner->upgradeToPremium());
        settle();
        EXPECT_FALSE(banner->isLoading()) << c.name;
        QWidget *top = current();
        switch (c.expect) {
        case Expect::Reports:
            // An existing report switches the app to tab 1 with reports shown and stays on the
            // upcoming page with a toast.
            EXPECT_EQ(app().selectedIndex, 1) << c.name;
            EXPECT_TRUE(app().showReports) << c.name;
            EXPECT_TRUE(toasts().contains(QStringLiteral("Report already exists"))) << c.name;
            EXPECT_EQ(top, m_page.data()) << c.name;
            break;
        case Expect::Checkout: {
            auto *checkout = qobject_cast<CheckoutScreen *>(top);
            ASSERT_NE(checkout, nullptr) << c.name;
            EXPECT_EQ(checkout->plan().code, "p1");
            break;
        }
        case Expect::Generate:
            EXPECT_NE(qobject_cast<GenerateReportScreen *>(top), nullptr) << c.name;
            break;
        case Expect::SignUp:
            EXPECT_NE(qobject_cast<CreateAccountScreen *>(top), nullptr) << c.name;
            break;
        case Expect::Toast:
            EXPECT_EQ(top, m_page.data()) << c.name;
            EXPECT_TRUE(toasts().contains(QStringLiteral("The plans could not be loaded. Please try again later.")));
            break;
        }
        // Every route but the existing report sets the vehicle being shown from the title "2016
        // Ford F-150 XLT": year 2016, make Ford, model F-150, with XLT dropped as in the
        // title-splitting cases.
        if (c.expect != Expect::Reports) {
            ASSERT_TRUE(app().showingVehicle) << c.name;
            EXPECT_EQ(app().showingVehicle->vin.value_or(""), kVin.toStdString());
            EXPECT_EQ(app().showingVehicle->year.value_or(""), "2016");
            EXPECT_EQ(app().showingVehicle->make.value_or(""), "Ford");
            EXPECT_EQ(app().showingVehicle->model.value_or(""), "F-150");
        }
        // Pops whatever the route pushed, then the upcoming page itself. The user id is restored,
        // since the "no user id" row cleared it.
        while (current() != m_page.data() && navigator()->pop()) {
        }
        navigator()->pop();
        settle();
        app().firebaseUid = kUid;
    }
}

TEST_F(UpcomingServicesTest, AFailedReportCheckEndsTheSpinner)
{
    UpcomingSearchResultPage *page = result(glowmoth(0, 0));
    ASSERT_NE(page, nullptr);
    // A report-list answer that is HTML, not JSON: the check fails, yet the banner must stop
    // loading and stay on the page.
    backend.on("GET", kReportList, answer(200, "<html>not json</html>"));
    UpcomingServicesBanner *banner = page->mainSection()->banner();
    await(banner->upgradeToPremium());
    settle();
    EXPECT_FALSE(banner->isLoading());
    EXPECT_EQ(current(), m_page.data());
}

TEST_F(UpcomingServicesTest, TheUpgradeButtonMovesOnlyForArabic)
{
    UpcomingSearchResultPage *page = result(glowmoth(0, 0));
    ASSERT_NE(page, nullptr);
    UpcomingServicesBanner *banner = page->mainSection()->banner();
    banner->resize(800, UpcomingServicesBanner::kCardHeight);
    settle();
    // 25 from the card's leading edge; in Arabic 25 from its right edge,
    // however wide its text makes it.
    const std::vector<std::pair<sardel::LocaleId, bool>> cases = {
        {{QStringLiteral("en"), QStringLiteral("US")}, false},
        {{QStringLiteral("ar"), QStringLiteral("AR")}, true},
        {{QStringLiteral("de"), QStringLiteral("GE")}, false},
    };
    for (const auto &[locale, fromRight] : cases) {
        sardel::Translations::instance().setLocale(locale);
        settle();
        // Resizing to the size the banner already has would not lay it out again, so it goes to
        // 801 and back to 800 to place the button for the new language.
        banner->resize(801, UpcomingServicesBanner::kCardHeight);
        banner->resize(800, UpcomingServicesBanner::kCardHeight);
        // With an 800-wide card and a 160-wide button, Arabic puts the button at 800−25−160 = 615;
        // every other language puts it at 25.
        const int x = fromRight ? 800 - 25 - banner->upgradeButton()->width() : 25;
        EXPECT_EQ(banner->upgradeButton()->x(), x) << locale.language.toStdString();
        // The button is 50 high and sits 20 above the card's bottom in every language.
        EXPECT_EQ(banner->upgradeButton()->y(), UpcomingServicesBanner::kCardHeight - 20 - 50);
    }
}

} // namespace
} // namespace korvo::test

namespace korvo::test {
namespace {

// The list goes when the user moves on to the mileage; its chevron leaves the
// keyboard in the VIN field, whichever way it turns the list.
TEST_F(UpcomingServicesTest, TheSuggestionListGivesWayToTheMileageAndItsChevronKeepsTheVinFocused)
{
    // One reported VIN and no saved ones, so the list has a single row.
    backend.on("GET", kReportList, answer(reportListWith("1FTFW1ET5DFC10009")));
    // In Arabic, where the suggested VINs are painted on the right.
    sardel::Translations::instance().setLocale({QStringLiteral("ar"), QStringLiteral("AR")});
    open();
    ASSERT_TRUE(waitUntil([&] { return form()->suggestions().size() == 1; }));
    // The page opened with the focus in the VIN field, before the list came:
    // the list shows when the focus comes to the field again.
    search()->mileageField()->setFocus();
    settle();
    search()->vinField()->setFocus();
    settle();
    ASSERT_TRUE(form()->isListShown());
    ASSERT_NE(form()->listPanel(), nullptr);
    const auto rows = form()->listPanel()->findChildren<QAbstractButton *>(QStringLiteral("suggestionRow"));
    ASSERT_EQ(rows.size(), 1);
    // The VIN's dark-grey ink lies in the right half of the row: in Arabic the text is painted
    // from the right.
    const QRect vin = inkBounds(rows[0]->grab().toImage(), near(darkGrey(), 40));
    ASSERT_FALSE(vin.isEmpty());
    EXPECT_GT(vin.left(), rows[0]->width() / 2);
    // Going to the mileage field closes the list and keeps the focus there.
    search()->mileageField()->setFocus();
    settle();
    EXPECT_FALSE(form()->isListShown());
    EXPECT_TRUE(search()->mileageField()->hasFocus());

    // The first chevron click opens the list and the second closes it. Each time the keyboard
    // focus ends in the VIN field.
    for (const bool shownAfter : {true, false}) {
        SCOPED_TRACE(shownAfter);
        click(form(), "upcomingListButton");
        settle();
        EXPECT_EQ(form()->isListShown(), shownAfter);
        EXPECT_TRUE(search()->vinField()->hasFocus());
    }
}

// Hand-painted texts take the page's side in Arabic: the section titles stand
// right, away from the chevron on the left.
TEST_F(UpcomingServicesTest, InArabicTheSectionTitlesStandRight)
{
    backend.on("GET", kReportList, answer(reportListWith("1FTFW1ET5DFC10009")));
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        // The same check in English and then Arabic, each on a fresh result page.
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        UpcomingSearchResultPage *page = result(glowmoth(2, 0));
        ASSERT_NE(page, nullptr);
        QWidget *recalls = page->findChild<QWidget *>(QStringLiteral("recallsSection"));
        ASSERT_NE(recalls, nullptr);
        QWidget *title = recalls->findChild<QWidget *>(QStringLiteral("sectionTitle"));
        ASSERT_NE(title, nullptr);
        // The title must be wide enough that ink within 30 pixels of an edge tells the two sides
        // apart.
        ASSERT_GT(title->width(), 400);
        // The title's part of the row, the chevron's 56 pixels left out.
        const QImage picture = title->grab().toImage();
        // The 56 pixels of the chevron are cut off on the left in Arabic and on the right
        // otherwise, so only the title's own text is measured.
        const QRect textPart = arabic ? QRect(56, 0, title->width() - 56, title->height())
                                      : QRect(0, 0, title->width() - 56, title->height());
        const QRect ink = inkBounds(picture.copy(textPart), near(brandBlue()));
        ASSERT_FALSE(ink.isEmpty());
        if (arabic)
            EXPECT_GT(ink.right(), textPart.width() - 30);
        else
            EXPECT_LT(ink.left(), 30);

        // Goes back from the result, so the next language's `result()` opens a fresh page.
        navigator()->goBack();
        settle();
    }
}

// A window far taller than the result keeps its rows together at the top.
TEST_F(UpcomingServicesTest, ATallWindowLeavesItsRoomBelowTheResult)
{
    // A window 4000 high, far taller than a result with one recall, one service and no issues.
    root->resize(1280, 4000);
    UpcomingSearchResultPage *page = result(glowmoth(1, 0, {}, {}, "2017 Buick Enclave", 1));
    ASSERT_NE(page, nullptr);
    settle();
    const QWidget *picture = page->findChild<QWidget *>(QStringLiteral("resultPicture"));
    const QWidget *recalls = page->findChild<QWidget *>(QStringLiteral("recallsSection"));
    const QWidget *banner = page->mainSection()->banner();
    ASSERT_TRUE(picture && recalls && banner);
    // The picture stays at the top and the last card ends above 600, instead of the rows spreading
    // over the window.
    EXPECT_LT(picture->mapTo(page, QPoint(0, 0)).y(), 40);
    // The white card of the last tile, then the banner its gap below.
    const QWidget *card = recalls->parentWidget();
    const int cardBottom = card->mapTo(page, QPoint(0, card->height())).y();
    EXPECT_LT(cardBottom, 600);
    // The banner follows the last card by exactly `kTopGap`, so the empty room falls below the
    // banner.
    EXPECT_EQ(banner->mapTo(page, QPoint(0, 0)).y() - cardBottom, UpcomingServicesBanner::kTopGap);
}

// Both pages scroll with the bar at the window's edge while their content
// stands in the centred column, in both directions.
TEST_F(UpcomingServicesTest, TheScrollbarStandsAtTheWindowsEdgeAndTheColumnInTheCentre)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic);
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        root->resize(1600, 700);
        open();
        // Shared by both pages. The column's third ancestor is taken as the scroll area, which
        // must span the whole window width while the column keeps `kMaxWidth`.
        const auto check = [&](QWidget *column, const char *which) {
            SCOPED_TRACE(which);
            ASSERT_NE(column, nullptr);
            auto *scroll = qobject_cast<QAbstractScrollArea *>(column->parentWidget()->parentWidget()->parentWidget());
            ASSERT_NE(scroll, nullptr);
            const QRect area(scroll->mapTo(root.get(), QPoint(0, 0)), scroll->size());
            EXPECT_EQ(area.left(), 0);
            EXPECT_EQ(area.right(), root->width() - 1);
            const QRect placed(column->mapTo(root.get(), QPoint(0, 0)), column->size());
            EXPECT_EQ(placed.width(), UpcomingServices::kMaxWidth);
            // Centred in what the bar leaves of the area.
            const QWidget *viewport = scroll->viewport();
            // Centred within two pixels of the viewport's centre, which is the area less the
            // scrollbar.
            EXPECT_NEAR(placed.center().x(), viewport->mapTo(root.get(), viewport->rect().center()).x(), 2);
            QScrollBar *bar = scroll->verticalScrollBar();
            // The bar is checked only when shown: on the left edge in Arabic, on the right edge
            // otherwise.
            if (bar->isVisible()) {
                const QRect barPlaced(bar->mapTo(root.get(), QPoint(0, 0)), bar->size());
                if (arabic)
                    EXPECT_EQ(barPlaced.left(), 0);
                else
                    EXPECT_EQ(barPlaced.right(), root->width() - 1);
            }
        };
        check(search()->form()->parentWidget(), "search page");
        UpcomingSearchResultPage *page = result(glowmoth(3, 3));
        ASSERT_NE(page, nullptr);
        settle();
        QScrollBar *bar = page->findChild<QAbstractScrollArea *>()->verticalScrollBar();
        // Three recalls and three issues make the result taller than the 700-high window, so its
        // bar must show.
        EXPECT_TRUE(bar->isVisible());
        check(page->findChild<QWidget *>(QStringLiteral("resultVehicle"))->parentWidget(), "result page");
        // Goes back twice, from the result and from the search page, so the next language starts
        // from a newly opened page.
        navigator()->goBack();
        navigator()->goBack();
        settle();
    }
    // The locale is set on a shared instance, so it is put back to English so that the tests after
    // this one do not start in Arabic.
    sardel::Translations::instance().setLocale({QStringLiteral("en"), QStringLiteral("US")});
}

} // namespace
} // namespace korvo::test

namespace korvo::test {
namespace {

// The banner stands as wide as the section cards above it (its card leaves
// room for the picture that reaches beyond it); its button holds its text on
// one line with room round it, and the feature columns share the width, in
// every language that has the texts.
TEST_F(UpcomingServicesTest, TheBannerLinesUpWithTheSectionsAndItsButtonAndFeaturesHoldTheirTexts)
{
    // One recall and one service: a recalls card to line the banner up against.
    UpcomingSearchResultPage *page = result(glowmoth(1, 0, {}, {}, "2017 Buick Enclave", 1));
    ASSERT_NE(page, nullptr);
    const QWidget *recalls = page->findChild<QWidget *>(QStringLiteral("recallsSection"));
    UpcomingServicesBanner *banner = page->mainSection()->banner();
    ASSERT_TRUE(recalls && banner);
    const QWidget *card = recalls->parentWidget();
    const QRect cardPlace(card->mapTo(page, QPoint(0, 0)), card->size());
    const QRect bannerPlace(banner->mapTo(page, QPoint(0, 0)), banner->size());
    // The banner's edges line up with the card above it on both sides.
    EXPECT_EQ(bannerPlace.left(), cardPlace.left());
    EXPECT_EQ(bannerPlace.right(), cardPlace.right());

    for (const auto &[language, country] : std::vector<std::pair<const char *, const char *>>{
             {"en", "US"}, {"fr", "FR"}, {"es", "ES"}, {"pt", "PT"}, {"de", "GE"}, {"th", "TH"}, {"ar", "AR"}}) {
        SCOPED_TRACE(language);
        sardel::Translations::instance().setLocale({QString::fromLatin1(language), QString::fromLatin1(country)});
        settle();
        QAbstractButton *button = banner->upgradeButton();
        const int textWidth = QFontMetrics(button->font()).horizontalAdvance(button->text());
        // At least 25 pixels on each side of the text, so the text fits on one line with room
        // round it.
        EXPECT_GE(button->width() - textWidth, 2 * 25);
        EXPECT_EQ(button->height(), 50);
        EXPECT_TRUE(banner->rect().contains(button->geometry()));
        const auto features = banner->findChildren<QLabel *>(QStringLiteral("featureLabel"));
        // Four feature columns. Their widths may differ by one pixel where the banner's width does
        // not split evenly.
        ASSERT_EQ(features.size(), 4);
        // Equal but for the odd pixel of the split.
        for (const QLabel *label : features)
            EXPECT_NEAR(label->parentWidget()->width(), features[0]->parentWidget()->width(), 1)
                << label->text().toStdString();
    }
    // Put back to English, as in the scrollbar test, after the languages have been walked.
    sardel::Translations::instance().setLocale({QStringLiteral("en"), QStringLiteral("US")});
}

// By keyboard the list works as a combo box's: Down opens it and walks its
// rows from the VIN field, the current row reads as checked, Enter takes it
// and Escape closes the list.
TEST_F(UpcomingServicesTest, TheArrowKeysWalkTheSuggestionsAndEnterTakesOne)
{
    // One reported and one saved VIN make two rows.
    backend.on("GET", kReportList, answer(reportListWith("1FTFW1ET5DFC10009")));
    db().addOrUpdateReport(std::make_shared<DecodeReport>(DecodeReport::create(kEmail.toStdString(), "SAVED00000000000A", "v", buick(QStringLiteral("SAVED00000000000A")))), kEmail);
    open();
    ASSERT_TRUE(waitUntil([&] { return form()->suggestions().size() == 2; }));
    QLineEdit *vin = search()->vinField();
    vin->setFocus();
    // Closing the list first, since focusing the field may show it, so the first Down is what
    // opens it.
    form()->closeList();
    QTest::keyClick(vin, Qt::Key_Down);
    ASSERT_TRUE(form()->isListShown());
    // The second Down moves to row 1: only that row reads as checked, while the focus stays in the
    // VIN field.
    QTest::keyClick(vin, Qt::Key_Down);
    const auto rows = form()->listPanel()->findChildren<QAbstractButton *>(QStringLiteral("suggestionRow"));
    ASSERT_EQ(rows.size(), 2);
    EXPECT_FALSE(rows[0]->isChecked());
    EXPECT_TRUE(rows[1]->isChecked());
    EXPECT_TRUE(vin->hasFocus());
    QTest::keyClick(vin, Qt::Key_Escape);
    EXPECT_FALSE(form()->isListShown());
    // After Escape, one Down opens the list again and Return takes the first suggestion, closing
    // the list.
    QTest::keyClick(vin, Qt::Key_Down);
    QTest::keyClick(vin, Qt::Key_Return);
    settle();
    EXPECT_EQ(vin->text(), form()->suggestions().first());
    EXPECT_FALSE(form()->isListShown());
}

} // namespace
} // namespace korvo::test

