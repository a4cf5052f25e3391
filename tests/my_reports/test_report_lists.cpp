// The reports page: its opening tab, the history tab's fetch and what it
// removes from the saved list, paging and search of both lists, and the
// actions of the cards, against the stand-in back end.

#include "models/credit.h"
#include "pages/checkout_screen.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/my_reports/decode_report_item.h"
#include "pages/my_reports/decode_reports_screen.h"
#include "pages/my_reports/my_reports_screen.h"
#include "pages/my_reports/reports_main_screen.h"
#include "pages/my_reports/tab_bar_button.h"
#include "pages/vehicle_preview_screen.h"
#include "sardel/messenger_internal.h"
#include "sardel/ui/snackbar.h"
#include "tests/search_flow/flow_support.h"
#include "widgets/search_field.h"

#include <QLineEdit>

#include <tuple>

namespace korvo::test {
namespace {

// Request targets as the back end records them; tests compare against them exactly.
const QByteArray kReportList = "//api/report-lists";
const QByteArray kPlans = "//landing/app-cart-plans";

// URLs passed to launch, in order. It is a global that every test shares, so SetUp empties it.
std::vector<std::string> s_opened;

// Handles calls on the launcher channel by parsing the message as a JSON method call. It records
// the url argument of each launch and replies with result true to every call.
void urlLauncherStandIn(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                        SardelReplyHandleRef reply, void *)
{
    const auto call = nlohmann::json::parse(std::string(reinterpret_cast<const char *>(message), size));
    if (call.at("method") == "launch")
        s_opened.push_back(call.at("args").at("url").get<std::string>());
    const std::string result = R"({"result":true})";
    SardelMessengerSendResponse(messenger, reply, reinterpret_cast<const uint8_t *>(result.data()), result.size());
}


// Wraps reports for the given VINs in the shape the list endpoint answers with, under keys r0, r1
// and so on, so each VIN gets its own key.
Json reportList(const std::vector<std::string> &vins)
{
    Json list = Json::object();
    for (std::size_t i = 0; i < vins.size(); ++i)
        list["r" + std::to_string(i)] = reportJson(vins[i]);
    return Json{{"report", list}};
}


// Builds VINs that share a prefix and end in the index padded to eleven digits, so 12 gives
// 1FTVIN00000000012. Each VIN is seventeen characters, and a digit run picks out a known subset.
std::vector<std::string> numberedVins(int count)
{
    std::vector<std::string> vins;
    for (int i = 0; i < count; ++i)
        vins.push_back(QStringLiteral("1FTVIN%1").arg(i, 11, 10, QLatin1Char('0')).toStdString());
    return vins;
}

class ReportLists : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        SardelMessengerSetPlatformHandler(&messenger, "korvo/url_launcher", &urlLauncherStandIn, nullptr);
        initHost(&messenger);
        s_opened.clear();
        signIn(3);
        // Defaults: logging succeeds and the report list holds no reports, so only tests that need
        // reports replace the list answer.
        backend.on("POST", "//api/logs", answer(Json{{"status", "success"}}));
        backend.on("GET", kReportList, answer(Json{{"report", "noreport"}}));
    }

    // Saves a decoded entry for vin under kEmail, with year set on both the vehicle and the entry.
    // It returns the entry so a test can change it and save again.
    std::shared_ptr<DecodeReport> save(const std::string &vin, const std::string &year = "2017",
                                       const std::string &vname = "2017 Buick Enclave")
    {
        Vehicle vehicle = buick(QString::fromStdString(vin));
        vehicle.year = year;
        auto entry = std::make_shared<DecodeReport>(DecodeReport::create(kEmail.toStdString(), vin, vname, vehicle));
        entry->year = year;
        db().addOrUpdateReport(entry, kEmail);
        return entry;
    }

    ReportsMainScreen *open()
    {
        auto *page = new ReportsMainScreen();
        navigator()->push(page);
        settle();
        return page;
    }

    // Opens the page on the history tab and waits for its list.
    MyReportsScreen *openHistory()
    {
        app().setShowReports(true);
        ReportsMainScreen *page = open();
        auto *tab = qobject_cast<MyReportsScreen *>(page->tabScreen());
        EXPECT_NE(tab, nullptr);
        // The wait also needs a recorded request to the list, so it cannot end before the fetch
        // was sent.
        EXPECT_TRUE(waitUntil([&] { return tab && !tab->isLoading() && requestsTo(kReportList) > 0; }));
        settle();
        return tab;
    }

    std::size_t requestsTo(const QByteArray &target) const
    {
        std::size_t count = 0;
        for (const RecordedRequest &request : backend.requests())
            count += request.target == target;
        return count;
    }

    static int cards(const QWidget *tab, const char *name)
    {
        return int(tab->findChildren<QWidget *>(QString::fromLatin1(name)).size());
    }

    static int pages(const QWidget *tab)
    {
        // Counts the page buttons inside the paginator, or returns 0 when no paginator is shown.
        const QWidget *bar = tab->findChild<QWidget *>(QStringLiteral("paginator"));
        return bar ? int(bar->findChildren<QAbstractButton *>().size()) : 0;
    }

    static void type(QWidget *tab, const char *field, const QString &text)
    {
        auto *search = tab->findChild<SearchField *>(QString::fromLatin1(field));
        ASSERT_NE(search, nullptr);
        // Selecting all and erasing first leaves only the new text, and typing key by key drives
        // the same path as a user's input.
        search->controller()->setFocus();
        search->controller()->selectAll();
        QTest::keyClick(search->controller(), Qt::Key_Backspace);
        QTest::keyClicks(search->controller(), text);
        settle();
    }

    SardelMessenger messenger;
};

TEST_F(ReportLists, OpeningTabFollowsTheFlagAndWhatIsKnown)
{
    // showReports, a stored history report, a saved decoded VIN, a back-end report -> decoded tab
    const std::vector<std::tuple<bool, bool, bool, bool, bool>> cases = {
        {false, false, true, false, true},  {true, false, true, false, false}, {false, false, false, false, false},
        {false, true, true, false, false},  {false, false, true, true, false},
    };
    // Each round clears the three lists and sets the flag, so earlier rounds leave nothing behind.
    // The decoded tab opens only with a saved decoded VIN and with no flag, no stored history and
    // no back-end report.
    for (const auto &[flag, stored, saved, listed, decoded] : cases) {
        db().decodeReports.clear();
        db().historyReports.clear();
        app().userReports.clear();
        app().showReports = flag;
        if (stored)
            db().historyReports.push_back(Report::fromJson(reportJson("STORED")));
        if (saved)
            save(kVin.toStdString());
        if (listed)
            app().userReports.push_back(Report::fromJson(reportJson("LISTED")));
        ReportsMainScreen *page = open();
        EXPECT_EQ(page->showDecode(), decoded) << flag << stored << saved << listed;
        EXPECT_EQ(qobject_cast<DecodeReportsScreen *>(page->tabScreen()) != nullptr, decoded);
        // The page is popped after each round, so the next open builds a fresh one.
        navigator()->pop();
        settle();
    }
}

TEST_F(ReportLists, OfflineHistoryShowsNoRecordsAndKeepsTheFlag)
{
    app().isOnline = false;
    app().setShowReports(true);
    ReportsMainScreen *page = open();
    auto *tab = qobject_cast<MyReportsScreen *>(page->tabScreen());
    ASSERT_TRUE(waitUntil([&] { return tab && !tab->isLoading(); }));
    settle();
    ASSERT_NE(tab, nullptr);
    EXPECT_TRUE(tab->isEmpty());
    EXPECT_EQ(textOf(tab, "noRecordsTitle"), QStringLiteral("No records yet!"));
    // Five seconds pass and the flag stays set; after a successful fetch it is cleared at two
    // seconds, as a later test shows.
    clock.advance(5000);
    EXPECT_TRUE(app().showReports);
}

TEST_F(ReportLists, FailedFetchShowsTheStoredCopy)
{
    // The fetch fails with status 500, so the tab falls back to the history copy in the store.
    backend.on("GET", kReportList, answer(500, "busy"));
    db().historyReports.push_back(Report::fromJson(reportJson("STOREDVIN00000001")));
    MyReportsScreen *tab = openHistory();
    ASSERT_NE(tab, nullptr);
    EXPECT_FALSE(tab->isEmpty());
    EXPECT_EQ(cards(tab, "reportCard"), 1);
    EXPECT_EQ(textOf(tab, "cardVin"), QStringLiteral("STOREDVIN00000001"));
}

TEST_F(ReportLists, AListAnsweredAfterASignOutShowsNothingAndEndsTheWait)
{
    Json list = Json::object();
    list["report"]["a"] = reportJson("LATEVIN0000000001");
    // hold keeps the answer back until release, so the sign-out happens while the request is in
    // flight. arrived confirms the request reached the back end first.
    const std::shared_ptr<Hold> held = backend.hold("GET", kReportList, answer(list));
    app().setShowReports(true);
    ReportsMainScreen *page = open();
    auto *tab = qobject_cast<MyReportsScreen *>(page->tabScreen());
    ASSERT_NE(tab, nullptr);
    ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
    app().signOut();
    held->release();
    // The late answer is dropped: loading ends, yet no reports are kept and no cards shown.
    ASSERT_TRUE(waitUntil([&] { return !tab->isLoading(); }));
    settle();
    EXPECT_TRUE(app().userReports.empty());
    EXPECT_EQ(cards(tab, "reportCard"), 0);
}

TEST_F(ReportLists, FetchRemovesEverySavedEntryOfAReportedVinAndClearsTheFlagLater)
{
    // kVin is saved twice to show that every entry of a reported VIN is removed, not only the
    // first.
    save(kVin.toStdString());
    save("OTHERVIN000000001");
    save(kVin.toStdString());
    backend.on("GET", kReportList, answer(reportList({kVin.toStdString()})));
    MyReportsScreen *tab = openHistory();
    ASSERT_NE(tab, nullptr);
    EXPECT_EQ(savedVins(), QStringList{QStringLiteral("OTHERVIN000000001")});
    EXPECT_EQ(cards(tab, "reportCard"), 1);
    // The stored list lost them too.
    db().decodeReports.clear();
    await(db().getDecodeReports());
    EXPECT_EQ(savedVins(), QStringList{QStringLiteral("OTHERVIN000000001")});

    // The flag is still set after 1999 ms of the test clock and is cleared at 2000.
    clock.advance(1999);
    EXPECT_TRUE(app().showReports);
    clock.advance(1);
    EXPECT_FALSE(app().showReports);
}

TEST_F(ReportLists, TheCleanUpKeepsTheSavedListUnderTheStoresSignedInEmail)
{
    save(kVin.toStdString());
    save("OTHERVIN000000001");
    // The profile has not been loaded (offline start, refused summary): the
    // store still knows whose list it holds.
    app().userProfile = User();
    backend.on("GET", kReportList, answer(reportList({kVin.toStdString()})));
    ASSERT_NE(openHistory(), nullptr);
    EXPECT_EQ(savedVins(), QStringList{QStringLiteral("OTHERVIN000000001")});
    // The store gains no entry under an empty key while the profile is blank.
    EXPECT_FALSE(db().database->decoded->contains(kelt::Key(std::string())));
    db().decodeReports.clear();
    // Reading back under kEmail finds only the unreported VIN.
    await(db().getDecodeReports(kEmail));
    EXPECT_EQ(savedVins(), QStringList{QStringLiteral("OTHERVIN000000001")});
}

TEST_F(ReportLists, ThirteenReportsPageSixSixOneAndASearchNeverPagesPastTheEnd)
{
    backend.on("GET", kReportList, answer(reportList(numberedVins(13))));
    MyReportsScreen *tab = openHistory();
    ASSERT_NE(tab, nullptr);
    // Thirteen reports at six per page make three pages.
    EXPECT_EQ(pages(tab), 3);
    std::vector<int> perPage;
    for (const char *page : {"page0", "page1", "page2"}) {
        click(tab, page);
        settle();
        perPage.push_back(cards(tab, "reportCard"));
    }
    EXPECT_EQ(perPage, (std::vector<int>{6, 6, 1}));
    // On the last page a search leaves four entries (1, 10, 11, 12): their one page shows.
    type(tab, "reportsSearch", QStringLiteral("000000001"));
    // The search resets the page index to 0, so the view never stays on a third page that a
    // one-page result lacks.
    EXPECT_EQ(tab->pageIndex(), 0);
    EXPECT_EQ(pages(tab), 1);
    EXPECT_EQ(cards(tab, "reportCard"), 4);
}

TEST_F(ReportLists, SearchIgnoresCaseAndMatchesPartOfVinOrName)
{
    save("5GAKRBKD0HJ216562", "2017", "2017 Buick Enclave");
    save("1FTFW1ET5DFC10312", "2013", "2013 Ford F-150");
    app().setShowReports(false);
    ReportsMainScreen *page = open();
    QWidget *tab = page->tabScreen();
    ASSERT_NE(qobject_cast<DecodeReportsScreen *>(tab), nullptr);
    // Matching ignores case and looks inside both VIN and name. A lower-case VIN start, an
    // upper-case name word and a partial model each find one entry, 20 finds both, and empty text
    // shows all.
    const std::vector<std::pair<QString, int>> cases = {
        {QStringLiteral("5gak"), 1}, {QStringLiteral("BUICK"), 1}, {QStringLiteral("f-1"), 1},
        {QStringLiteral("20"), 2},   {QStringLiteral("zzz"), 0},   {QString(), 2},
    };
    for (const auto &[needle, expected] : cases) {
        type(tab, "decodedSearch", needle);
        EXPECT_EQ(cards(tab, "decodeCard"), expected) << needle.toStdString();
        EXPECT_EQ(pages(tab), 1);
    }
}

TEST_F(ReportLists, EmptyDecodedListShowsTheEmptySectionAndOnePage)
{
    ReportsMainScreen *page = open();
    click(page, "decodedTab");
    settle();
    QWidget *tab = page->tabScreen();
    ASSERT_NE(qobject_cast<DecodeReportsScreen *>(tab), nullptr);
    EXPECT_NE(tab->findChild<QWidget *>(QStringLiteral("noReportSection")), nullptr);
    EXPECT_EQ(pages(tab), 1);
    // selectedIndex starts at 1, so the button's change to 0 can be seen.
    app().selectedIndex = 1;
    click(tab, "noRecordsSearch");
    EXPECT_EQ(app().selectedIndex, 0);
}

TEST_F(ReportLists, CheckHistoryTakesTheClassicPathUpTo1981)
{
    // year, classic
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1981", true}, {"1982", false}, {"", false}, {"abc", false}};
    // Only 1981 takes the classic screen and sets classicVehicle; 1982, empty and non-numeric
    // years go to the report screen. classicVehicle is cleared first, so a previous round cannot
    // decide the result.
    for (const auto &[year, classic] : cases) {
        db().decodeReports.clear();
        app().currentLookup().showClassicVehicle(std::nullopt);
        save(kVin.toStdString(), year);
        ReportsMainScreen *page = open();
        click(page->tabScreen(), "checkHistory");
        settle();
        QWidget *top = current();
        if (classic)
            EXPECT_NE(qobject_cast<ClassicVehicleScreen *>(top), nullptr) << year;
        else
            EXPECT_NE(qobject_cast<GenerateReportScreen *>(top), nullptr) << year;
        EXPECT_EQ(app().classicVehicle.has_value(), classic) << year;
        EXPECT_EQ(app().vin, kVin);
        // Pending requests are cancelled and the stack is replaced with a plain label, so the next
        // round starts from a clean state.
        net::cancelPendingRequests();
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

// A classic vehicle left by an earlier classic lookup must not take the place
// of a saved modern VIN: not in the report's title, not in the request sent.
TEST_F(ReportLists, AModernSavedVinIsNotHijackedByALeftOverClassicVehicle)
{
    ClassicVehicle mustang;
    mustang.vin = "5R07C123456";
    mustang.year = "1965";
    mustang.make = "Ford";
    mustang.model = "Mustang";
    const QByteArray generate = "//api/generate-report";
    const QByteArray generateClassic = "//api/generate-classic-report";
    // Both generate requests hang, so no answer moves the screen on while it is inspected.
    backend.on("POST", generate, hanging());
    backend.on("POST", generateClassic, hanging());
    const QString honda = QStringLiteral("1HGCM82633A004352");
    for (const char *button : {"checkHistory", "viewSpecifications"}) {
        SCOPED_TRACE(button);
        backend.clear();
        db().decodeReports.clear();
        // A classic vehicle is put in place each round, so both buttons face a left-over value.
        app().currentLookup().showClassicVehicle(mustang);
        Vehicle accord;
        accord.vin = honda.toStdString();
        accord.year = "2003";
        accord.make = "Honda";
        accord.model = "Accord";
        auto entry = std::make_shared<DecodeReport>(
            DecodeReport::create(kEmail.toStdString(), honda.toStdString(), "2003 Honda Accord", accord));
        entry->year = "2003";
        db().addOrUpdateReport(entry, kEmail);
        ReportsMainScreen *page = open();
        click(page->tabScreen(), button);
        settle();
        EXPECT_FALSE(app().classicVehicle.has_value());
        EXPECT_EQ(app().vehicleName(), QStringLiteral("2003 Honda Accord"));
        EXPECT_EQ(textOf(current(), "vehicleName"), QStringLiteral("2003 Honda Accord"));
        if (std::string(button) == "checkHistory") {
            ASSERT_NE(qobject_cast<GenerateReportScreen *>(current()), nullptr);
            // Only the modern endpoint may be called: one generate request and none to the classic
            // one.
            ASSERT_TRUE(waitUntil([&] { return requestsTo(generate) == 1u; }));
            EXPECT_EQ(requestsTo(generateClassic), 0u);
        } else {
            EXPECT_NE(qobject_cast<VehiclePreviewScreen *>(current()), nullptr);
        }
        net::cancelPendingRequests();
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(ReportLists, WithoutCreditsTheCheckoutOpensWithTheFirstPlan)
{
    // credits.reset leaves no credit count at all, and the click then opens the checkout on the
    // plan coded p1.
    app().userProfile.credits.reset();
    backend.on("GET", kPlans, answer(plansJson()));
    save(kVin.toStdString());
    ReportsMainScreen *page = open();
    click(page->tabScreen(), "checkHistory");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CheckoutScreen *>(current()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CheckoutScreen *>(current())->plan().code, "p1");
}

TEST_F(ReportLists, WithoutAnyPlanAMessageShowsInsteadOfTheCheckout)
{
    // Zero credits with a failing plans request leave the page on top and show a toast instead of
    // the checkout.
    app().userProfile.credits = 0;
    backend.on("GET", kPlans, answer(500, "busy"));
    save(kVin.toStdString());
    ReportsMainScreen *page = open();
    click(page->tabScreen(), "checkHistory");
    ASSERT_TRUE(waitUntil([&] { return !toasts().isEmpty(); }));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("The plans could not be loaded. Please try again later.")});
    EXPECT_EQ(current(), page);
}

TEST_F(ReportLists, CheckHistoryOfflineShowsTheOfflineNotice)
{
    save(kVin.toStdString());
    ReportsMainScreen *page = open();
    // Going offline after the page opens makes the check stop at the click, with a snackbar shown
    // and the page still on top.
    app().isOnline = false;
    click(page->tabScreen(), "checkHistory");
    settle();
    ASSERT_NE(sardel::SnackbarLayer::root(), nullptr);
    EXPECT_TRUE(sardel::SnackbarLayer::root()->hasSnackbars());
    EXPECT_EQ(current(), page);
}

TEST_F(ReportLists, ViewSpecificationsRestoresTheSavedImagesAndOpensThePreview)
{
    auto entry = save(kVin.toStdString());
    // The entry is saved again so the store holds its auction images; the preview must restore the
    // blurred address and the count from these keys.
    entry->auctionImages = Json{{"blured", "https://img.invalid/b.png"}, {"original", "o"}, {"numberOfAuctionImages", 4}};
    db().addOrUpdateReport(entry, kEmail);
    // incorrectVin is set first so that the button's clearing of it can be seen.
    app().setIncorrectVin(true);
    ReportsMainScreen *page = open();
    click(page->tabScreen(), "viewSpecifications");
    EXPECT_NE(qobject_cast<VehiclePreviewScreen *>(current()), nullptr);
    EXPECT_FALSE(app().incorrectVin);
    EXPECT_EQ(app().imageCount, 4);
    EXPECT_EQ(app().blurredImageUrl, QStringLiteral("https://img.invalid/b.png"));
    EXPECT_EQ(app().vin, kVin);
    net::cancelPendingRequests();
}

TEST_F(ReportLists, ReportCardOpensItsReportAndDownload)
{
    backend.on("GET", kReportList, answer(reportList({kVin.toStdString()})));
    MyReportsScreen *tab = openHistory();
    ASSERT_NE(tab, nullptr);
    click(tab, "viewReport");
    click(tab, "downloadReport");
    // Both launches pass through the platform channel, so the test waits until both are recorded,
    // then checks that view comes before download.
    ASSERT_TRUE(waitUntil([] { return s_opened.size() == 2; }));
    EXPECT_EQ(s_opened, (std::vector<std::string>{"https://reports.invalid/view/" + kVin.toStdString(),
                                                  "https://reports.invalid/download/" + kVin.toStdString()}));
}

TEST_F(ReportLists, TabCornersMirrorRightToLeft)
{
    // Each round sets both the locale and the layout direction.
    for (const bool arabic : {false, true}) {
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        ReportsMainScreen *page = open();
        auto *decoded = page->findChild<TabBarButton *>(QStringLiteral("decodedTab"));
        auto *history = page->findChild<TabBarButton *>(QStringLiteral("historyTab"));
        ASSERT_TRUE(decoded && history);
        // Left to right, the decoded tab rounds its left corners and stands left of history; right
        // to left, both swap.
        EXPECT_EQ(decoded->roundsLeft(), !arabic);
        EXPECT_EQ(history->roundsLeft(), arabic);
        EXPECT_EQ(decoded->x() > history->x(), arabic);
        navigator()->pop();
        settle();
    }
}

// A language chosen while the page shows reaches its tabs at once.
TEST_F(ReportLists, TheTabsTakeANewLanguageAtOnce)
{
    ReportsMainScreen *page = open();
    auto *decoded = page->findChild<TabBarButton *>(QStringLiteral("decodedTab"));
    auto *history = page->findChild<TabBarButton *>(QStringLiteral("historyTab"));
    ASSERT_TRUE(decoded && history);
    EXPECT_EQ(decoded->text(), QStringLiteral("VIN Checks"));
    EXPECT_EQ(history->text(), QStringLiteral("VIN Reports"));
    sardel::Translations::instance().setLocale({QStringLiteral("ar"), QStringLiteral("AR")});
    settle();
    EXPECT_EQ(decoded->text(), QString::fromUtf8("عمليات فحص VIN"));
    EXPECT_EQ(history->text(), QString::fromUtf8("تقارير VIN"));
    // A third locale shows the label follows tr for the new language and no longer equals the
    // English text.
    sardel::Translations::instance().setLocale({QStringLiteral("de"), QStringLiteral("GE")});
    settle();
    EXPECT_EQ(decoded->text(), sardel::tr(QStringLiteral("Decoded VINs")));
    EXPECT_NE(decoded->text(), QStringLiteral("VIN Checks"));
}

TEST_F(ReportLists, HistoryCopyIsKeptWhenItCannotBeRead)
{
    db().historyReports.push_back(Report::fromJson(reportJson("KEPT")));
    int notified = 0;
    // Counts change notifications to show that the failed read signals nothing.
    QObject::connect(&db(), &sardel::ChangeNotifier::changed, [&] { ++notified; });
    // Resetting the database makes the history read fail, and the in-memory copy must survive it.
    db().database.reset();
    await(db().getHistoryReports());
    ASSERT_EQ(db().historyReports.size(), 1u);
    EXPECT_EQ(db().historyReports[0].vin, "KEPT");
    EXPECT_EQ(notified, 0);
}

} // namespace
} // namespace korvo::test
