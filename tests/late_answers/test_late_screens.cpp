// Late answers of the screens' own flows, in English and in Arabic: the answer
// a screen waits for is held while the user leaves the screen; once released,
// the window stays where the user went, nothing shows for the screen that was
// left, the store keeps what the flow owed it, and nothing more goes out.

#include "tests/search_flow/flow_support.h"
#include "tests/home/home_support.h"
#include "tests/lookup_calls/lookup_support.h"

#include "models/decode_report.h"
#include "pages/inapp_purchase.h"
#include "pages/my_reports/my_reports_screen.h"
#include "pages/order_history/order_history_screen.h"
#include "pages/vehicle_preview_screen.h"

#include <QTemporaryDir>

#include <algorithm>
#include <functional>

using namespace korvo;
using namespace korvo::test;

namespace {

const QString kAnn = QStringLiteral("ann@example.com");
const QString kCheckedVin = QStringLiteral("1HGCM82633A004352");
const QByteArray kReportLists = "//api/report-lists";
const QByteArray kOrderList = "//api/total-orders";
const QByteArray kPlanList = "//landing/app-cart-plans";

Json reportListOf(const QString &vin)
{
    Json report = Json::object({{"vin", vin.toStdString()},
                                {"cdt", "2024-01-02 10:00:00"},
                                {"download_url", "https://files.invalid/report.pdf"},
                                {"report_type", "full"},
                                {"decode", Json::object({{"year", "2003"}, {"make", "Honda"}, {"model", "Accord"}})}});
    return Json::object({{"report", Json::object({{"a", report}})}});
}

Json ordersList()
{
    Json order = Json::object({{"vin", "CREDIT"}, {"order_status", "paid"}, {"cdt", "2024-01-02"},
                               {"name", "Five reports"}, {"price", "9.99"}, {"nos", "5"}, {"used", "1"}});
    return Json::object({{"orders", Json::object({{"1", order}})}});
}

class LateScreens : public HomeTest, public ::testing::WithParamInterface<bool>
{
protected:
    void SetUp() override
    {
        HomeTest::SetUp();
        // What a test does not hold answers at once, and says nothing.
        backend.setFallback(answer(statusOnly("failed")));
        middleware.setFallback(answer(statusOnly("failed")));
    }

    // Signed in, with a store holding one saved VIN check of kCheckedVin.
    void signInWithSavedCheck()
    {
        ASSERT_TRUE(storeDir.isValid());
        db().database = await(Database::bootstrap(storeDir.path()));
        app().setUserEmail(kAnn);
        app().setFirebaseUid(kUid);
        app().userProfile.email = kAnn.toStdString();
        db().setUserEmail(kAnn);
        Vehicle accord;
        accord.vin = kCheckedVin.toStdString();
        accord.year = "2003";
        accord.make = "Honda";
        accord.model = "Accord";
        auto entry = std::make_shared<DecodeReport>(
            DecodeReport::create(kAnn.toStdString(), kCheckedVin.toStdString(), "2003 Honda Accord", accord));
        entry->year = "2003";
        db().addOrUpdateReport(entry, kAnn);
        settle();
    }

    void pickPage(int index)
    {
        app().setSelectedIndex(index);
        settle();
    }

    bool savedCheckKept() const
    {
        const auto &store = sardel::Providers::instance().lookup<DBProvider>();
        return std::any_of(store.decodeReports.begin(), store.decodeReports.end(),
                           [](const auto &entry) { return entry && entry->vin == kCheckedVin.toStdString(); });
    }

    QTemporaryDir storeDir;
};

} // namespace

TEST_P(LateScreens, AFlowOfAScreenTheUserLeftEndsUnseen)
{
    struct Flow
    {
        const char *name;
        QByteArray held;
        Json released;
        // Opens the screen and starts its flow, which then waits for `held`.
        std::function<void()> start;
        // Where the user goes instead.
        std::function<void()> leave;
        // What the store holds afterwards, and what the flow's end owed it.
        std::function<void()> stored;
    };
    const std::vector<Flow> flows = {
        {"order history", kOrderList, ordersList(), [this] { pickPage(5); }, [this] { pickPage(0); },
         [this] { EXPECT_TRUE(savedCheckKept()); }},
        // The store drops the saved check the back end has a report for even
        // when the tab has gone, and the list's mark clears in its time.
        {"my reports", kReportLists, reportListOf(kCheckedVin),
         [this] {
             app().setShowReports(true);
             pickPage(1);
         },
         [this] { pickPage(0); },
         [this] {
             EXPECT_FALSE(savedCheckKept());
             EXPECT_TRUE(app().showReports);
             clock.advance(MyReportsScreen::kShowReportsDelayMs);
             EXPECT_FALSE(app().showReports);
         }},
        // The preview asks for the plans as it opens: left meanwhile, the
        // answer opens nothing.
        {"preview's plans", kPlanList, plansJson(),
         [this] {
             Vehicle accord;
             accord.vin = kCheckedVin.toStdString();
             accord.make = "Honda";
             app().setVin(kCheckedVin);
             app().beginLookup().showVehicle(accord);
             navigator()->push(new VehiclePreviewScreen);
             settle();
         },
         [this] {
             navigator()->goBack();
             settle();
         },
         [this] {
             EXPECT_TRUE(savedCheckKept());
             EXPECT_EQ(root->findChild<InAppPurchaseScreen *>(), nullptr);
         }},
    };

    for (const Flow &flow : flows) {
        SCOPED_TRACE(flow.name);
        freshState();
        backend.setFallback(answer(statusOnly("failed")));
        middleware.setFallback(answer(statusOnly("failed")));
        open(GetParam());
        signInWithSavedCheck();
        const std::shared_ptr<Hold> held = backend.hold("GET", flow.held, answer(flow.released));
        // The frame's opening may have asked for the same already.
        const std::size_t askedBefore = requestsTo(backend, flow.held);

        flow.start();
        ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
        flow.leave();
        ASSERT_EQ(screen(), frame());
        ASSERT_NE(home(), nullptr);
        settle();
        // What the opening sent without waiting (its log lines) has arrived:
        // only the held request is still out.
        ASSERT_TRUE(waitUntil([] { return net::testing::requestsInFlight() == 1; }));
        const std::size_t sentBefore = backend.requests().size();

        held->release();
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
        settle();
        // Where the user went, and nothing of the screen that was left.
        EXPECT_EQ(screen(), frame());
        EXPECT_EQ(navigator()->depth(), 1);
        EXPECT_NE(home(), nullptr);
        EXPECT_EQ(root->findChild<OrderHistoryScreen *>(), nullptr);
        EXPECT_EQ(root->findChild<MyReportsScreen *>(), nullptr);
        EXPECT_EQ(root->findChild<VehiclePreviewScreen *>(), nullptr);
        EXPECT_TRUE(root->toasts()->showing().isEmpty());
        EXPECT_FALSE(root->snackbars()->isShowing());
        // The held request went once, and nothing went after it.
        EXPECT_EQ(requestsTo(backend, flow.held), askedBefore + 1);
        EXPECT_EQ(backend.requests().size(), sentBefore);
        flow.stored();
    }
}

INSTANTIATE_TEST_SUITE_P(BothReadingDirections, LateScreens, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool> &info) { return info.param ? "Arabic" : "English"; });
