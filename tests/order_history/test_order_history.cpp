// The order history: loading the orders, the empty page, the rows with their
// names and VIN lines, unfolding one row at a time with its details, the link
// back to the home page, the logo sizes by window size, and the frame's page 5.

#include "tests/search_flow/flow_support.h"

#include "app/main_page.h"
#include "pages/order_history/align_container.h"
#include "pages/order_history/order_history_screen.h"
#include "utils/helpers.h"
#include "widgets/custom_container.h"

#include <QPushButton>

using namespace korvo;
using namespace korvo::test;

namespace {

const QByteArray kOrders = "//api/total-orders";

Json order(const std::string &vin, const std::string &cdt, const char *used = "1", bool decode = true)
{
    Json json{{"vin", vin}, {"order_status", "completed"}, {"cdt", cdt}, {"name", "Single report"},
              {"price", "$19.99"}, {"nos", "3"}, {"used", used}};
    if (decode)
        json["decode"] = {{"year", "2017"}, {"make", "Buick"}, {"model", "Enclave"}};
    return json;
}

Json ordersAnswer(std::vector<Json> orders)
{
    Json list = Json::object();
    for (std::size_t i = 0; i < orders.size(); ++i)
        list["o" + std::to_string(i)] = std::move(orders[i]);
    return Json{{"status", "success"}, {"orders", list}};
}

class OrderHistory : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        signIn(2);
    }

    OrderHistoryScreen *open()
    {
        const std::size_t before = requestsTo(backend, kOrders).size();
        auto *screen = new OrderHistoryScreen;
        navigator()->push(screen);
        EXPECT_TRUE(waitUntil([&] { return requestsTo(backend, kOrders).size() > before || !app().isOnline; }));
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    static std::vector<DetailedOrderItem *> rows(QWidget *screen)
    {
        const auto found = screen->findChildren<DetailedOrderItem *>();
        return {found.begin(), found.end()};
    }
    static DetailedOrderItem *row(QWidget *screen, int index)
    {
        return screen->findChild<DetailedOrderItem *>(QStringLiteral("orderRow%1").arg(index));
    }
    static QString cellValue(QWidget *row, const char *cell)
    {
        auto *widget = row ? row->findChild<QWidget *>(QString::fromLatin1(cell)) : nullptr;
        return widget ? textOf(widget, "descriptionValue") : QStringLiteral("<absent>");
    }
};

} // namespace

TEST_F(OrderHistory, NoOrdersShowsTheNoticeAndNoList)
{
    for (const Answer &nothing : {answer(ordersAnswer({})), answer(500, "busy"), dropped()}) {
        backend.clear();
        backend.on("GET", kOrders, nothing);
        OrderHistoryScreen *screen = open();
        EXPECT_EQ(textOf(screen, "noOrders"), QStringLiteral("No orders yet!"));
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("ordersList")), nullptr);
        auto *container = screen->findChild<CustomContainer *>(QStringLiteral("ordersContainer"));
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->titleLabel()->text(), QStringLiteral("Order history"));
        navigator()->pop();
        settle();
    }
    const RecordedRequest request = requestsTo(backend, kOrders).front();
    EXPECT_EQ(request.header("bearer"), kUid.toUtf8());
}

TEST_F(OrderHistory, OfflineListsWhatTheStateHolds)
{
    app().isOnline = false;
    app().orders = {Order::fromJson(order(kVin.toStdString(), "2026-01-02 10:00:00"))};
    OrderHistoryScreen *screen = open();
    EXPECT_TRUE(requestsTo(backend, kOrders).empty());
    EXPECT_EQ(rows(screen).size(), 1u);
}

TEST_F(OrderHistory, RowsShowTheVehicleAndTheVinOrTheCreditLabel)
{
    backend.on("GET", kOrders,
               answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00"),
                                    order("CREDIT", "2026-01-03 10:00:00", "1", false),
                                    order("A12345", "2026-01-04 10:00:00"),
                                    order("novin", "2026-01-05 10:00:00", "0", false)})));
    OrderHistoryScreen *screen = open();
    struct
    {
        QString name, vinLine;
    } const expected[] = {
        {QStringLiteral("2017 Buick Enclave"), QStringLiteral("VIN: ") + kVin},
        {QStringLiteral("Prepaid Credit"), QStringLiteral("CREDIT")},
        {QStringLiteral("Classic Vehicle"), QStringLiteral("VIN: A12345")},
        {QStringLiteral("Classic Vehicle"), QStringLiteral("novin")}, // five characters: a classic number
    };
    const auto shown = rows(screen);
    ASSERT_EQ(shown.size(), std::size(expected));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textOf(shown[i], "orderVehicleName"), expected[i].name);
        EXPECT_EQ(textOf(shown[i], "orderVin"), expected[i].vinLine);
        EXPECT_EQ(textOf<QPushButton>(shown[i], "orderDetailsLink"), QStringLiteral("Details"));
        EXPECT_EQ(shown[i]->findChild<QWidget *>(QStringLiteral("orderDetails")), nullptr);
    }
}

TEST_F(OrderHistory, OneRowUnfoldsAtATimeAndShowLessFoldsAll)
{
    backend.on("GET", kOrders,
               answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00", "1"),
                                    order("CREDIT", "not a date", "2", false)})));
    OrderHistoryScreen *screen = open();
    EXPECT_EQ(screen->expandedIndex(), OrderHistoryScreen::kNoneExpanded);

    click(row(screen, 0), "orderDetailsLink");
    settle();
    DetailedOrderItem *first = row(screen, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_EQ(textOf<QPushButton>(first, "orderDetailsLink"), QStringLiteral("Show less"));
    EXPECT_EQ(cellValue(first, "orderGenerated"), QStringLiteral("01-02-2026"));
    EXPECT_EQ(cellValue(first, "reportPackage"), QStringLiteral("Single report"));
    EXPECT_EQ(cellValue(first, "amountPaid"), QStringLiteral("$19.99"));
    EXPECT_EQ(cellValue(first, "reportsGenerated"), QStringLiteral("1"));
    EXPECT_EQ(cellValue(first, "creditsLeft"), QStringLiteral("2"));

    click(row(screen, 1), "orderDetailsLink");
    settle();
    EXPECT_FALSE(row(screen, 0)->isExpanded());
    EXPECT_TRUE(row(screen, 1)->isExpanded());
    // A date that cannot be read shows as today's.
    EXPECT_EQ(cellValue(row(screen, 1), "orderGenerated"), formatDate(QDateTime::currentDateTime()));
    EXPECT_EQ(cellValue(row(screen, 1), "creditsLeft"), QStringLiteral("1"));

    click(row(screen, 1), "orderDetailsLink");
    settle();
    EXPECT_EQ(screen->expandedIndex(), DetailedOrderItem::kFoldAll);
    for (DetailedOrderItem *item : rows(screen))
        EXPECT_FALSE(item->isExpanded());
}

TEST_F(OrderHistory, OrderNewReportsLeadsToTheHomePage)
{
    backend.on("GET", kOrders, answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00")})));
    app().setVin(kVin);
    app().setShowingVehicle(buick());
    app().setSelectedIndex(5);
    OrderHistoryScreen *screen = open();
    click(row(screen, 0), "orderDetailsLink");
    settle();
    click(row(screen, 0), "orderNewReportsLink");
    EXPECT_TRUE(app().vin.isEmpty());
    EXPECT_FALSE(app().showingVehicle.has_value());
    EXPECT_EQ(app().selectedIndex, 0);
}

TEST_F(OrderHistory, LogoSizeFollowsTheWindow)
{
    backend.on("GET", kOrders, answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00"),
                                                    order("CREDIT", "2026-01-02 10:00:00", "1", false)})));
    struct
    {
        QSize window;
        int logoWidth, iconSize;
    } const cases[] = {{{1280, 900}, 120, 70}, {{1280, 800}, 36, 35}, {{700, 900}, 36, 35}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.window.width() * 10000 + c.window.height());
        root->resize(c.window);
        settle();
        OrderHistoryScreen *screen = open();
        DetailedOrderItem *credit = row(screen, 1);
        ASSERT_NE(credit, nullptr);
        auto *logo = row(screen, 0)->findChild<QWidget *>(QStringLiteral("orderLogo"));
        ASSERT_NE(logo, nullptr);
        EXPECT_EQ(logo->width(), c.logoWidth);
        // The credit order's logo is no address: the fallback icon shows.
        auto *fallback = credit->findChild<QLabel *>(QStringLiteral("orderLogoFallback"));
        ASSERT_NE(fallback, nullptr);
        EXPECT_TRUE(waitUntil([&] { return fallback->isVisible(); }));
        EXPECT_EQ(fallback->font().pixelSize(), c.iconSize);
        navigator()->pop();
        settle();
    }
}

TEST_F(OrderHistory, IsTheFramesPageFive)
{
    backend.on("GET", kOrders, answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00")})));
    app().setSelectedIndex(5);
    auto *frame = new MainPage;
    navigator()->push(frame);
    ASSERT_TRUE(waitUntil([&] { return frame->findChild<DetailedOrderItem *>() != nullptr; }));
    auto *align = frame->findChild<order_history::AlignContainer *>();
    ASSERT_NE(align, nullptr);
    EXPECT_LE(align->findChild<QWidget *>(QStringLiteral("orderHistoryAlignBox"))->width(),
              order_history::AlignContainer::kMaxWidth);
}
