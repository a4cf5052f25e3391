// The order history: loading the orders, the empty page, the rows with their
// names and VIN lines, unfolding one row at a time with its details, the link
// back to the home page, the logo sizes by window size, and the frame's page 5.

#include "tests/search_flow/flow_support.h"
#include "tests/support/joined_letters.h"

#include "app/main_page.h"
#include "pages/order_history/align_container.h"
#include "pages/order_history/order_history_screen.h"
#include "utils/helpers.h"
#include "widgets/custom_container.h"
#include "widgets/line_divider.h"

#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

using namespace korvo;
using namespace korvo::test;

namespace {

// The one route these tests script and count: each test answers it with the orders it needs, and
// open() waits for a new request on it before reading the screen.
const QByteArray kOrders = "//api/total-orders";

// Builds one order as the screen reads it. With the defaults, nos "3" and used "1" show as 1
// report generated and 2 credits left; used "2" shows 1 left. decode adds year, make and model,
// which the first test order shows as "2017 Buick Enclave"; credit orders pass decode=false.
Json order(const std::string &vin, const std::string &cdt, const char *used = "1", bool decode = true)
{
    Json json{{"vin", vin}, {"order_status", "completed"}, {"cdt", cdt}, {"name", "Single report"},
              {"price", "$19.99"}, {"nos", "3"}, {"used", used}};
    if (decode)
        json["decode"] = {{"year", "2017"}, {"make", "Buick"}, {"model", "Enclave"}};
    return json;
}

// The answer holds the orders in an object keyed "o0", "o1", …, not in a list. The vector is taken
// by value so each order can be moved in. An empty vector gives an empty object, which the page
// shows as "No orders yet!".
Json ordersAnswer(std::vector<Json> orders)
{
    Json list = Json::object();
    for (std::size_t i = 0; i < orders.size(); ++i)
        list["o" + std::to_string(i)] = std::move(orders[i]);
    return Json{{"status", "success"}, {"orders", list}};
}

// Signs in before each test, so the orders request carries the signed-in uid in its "bearer"
// header.
class OrderHistory : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        signIn(2);
    }

    // Pushes a fresh screen and waits for it to finish loading. The request count is taken before
    // the push because recordings from earlier loop iterations stay in the backend. Offline, no
    // request is sent, so the first wait also ends on !isOnline. The screen stays on the
    // navigator, and callers pop it before opening another.
    OrderHistoryScreen *open()
    {
        const std::size_t before = requestsTo(backend, kOrders).size();
        auto *screen = new OrderHistoryScreen;
        navigator()->push(screen);
        EXPECT_TRUE(waitUntil([&] { return requestsTo(backend, kOrders).size() > before || !app().isOnline; }));
        // The request can arrive before the answer is shown, so the wait goes on until loading
        // ends, then settle() lets the layout catch up.
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    // Returns every order row under the widget, folded or not, in the order findChildren gives
    // them.
    static std::vector<DetailedOrderItem *> rows(QWidget *screen)
    {
        const auto found = screen->findChildren<DetailedOrderItem *>();
        return {found.begin(), found.end()};
    }
    // Looks a row up by its object name "orderRow<index>" each time it is called, and gives
    // nullptr when there is none.
    static DetailedOrderItem *row(QWidget *screen, int index)
    {
        return screen->findChild<DetailedOrderItem *>(QStringLiteral("orderRow%1").arg(index));
    }
    // A missing row or cell reads as "<absent>", the same text textOf gives, so a failed lookup
    // shows up as a mismatch in the expectation instead of a null dereference.
    static QString cellValue(QWidget *row, const char *cell)
    {
        auto *widget = row ? row->findChild<QWidget *>(QString::fromLatin1(cell)) : nullptr;
        return widget ? textOf(widget, "descriptionValue") : QStringLiteral("<absent>");
    }
};

} // namespace

TEST_F(OrderHistory, NoOrdersShowsTheNoticeAndNoList)
{
    // A refusal or a broken connection says nothing of the orders: the page
    // says they could not be loaded, never that there are none.
    struct
    {
        Answer answer;
        bool failed;
    } const cases[] = {{answer(ordersAnswer({})), false}, {answer(500, "busy"), true}, {dropped(), true}};
    for (const auto &c : cases) {
        backend.clear();
        backend.on("GET", kOrders, c.answer);
        OrderHistoryScreen *screen = open();
        EXPECT_EQ(textOf(screen, "noOrders"), c.failed ? QStringLiteral("<absent>") : QStringLiteral("No orders yet!"));
        EXPECT_EQ(textOf(screen, "ordersNotLoaded"),
                  c.failed ? QStringLiteral("Your orders could not be loaded. Please try again later.") : QStringLiteral("<absent>"));
        // No list widget is built in any of the three cases, only the titled container.
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("ordersList")), nullptr);
        auto *container = screen->findChild<CustomContainer *>(QStringLiteral("ordersContainer"));
        ASSERT_NE(container, nullptr);
        EXPECT_EQ(container->titleLabel()->text(), QStringLiteral("Order history"));
        // Popping leaves the next iteration to push and load a new screen against the next
        // scripted answer.
        navigator()->pop();
        settle();
    }
    // The first recorded request, from the first case, shows the uid goes out in the "bearer"
    // header.
    const RecordedRequest request = requestsTo(backend, kOrders).front();
    EXPECT_EQ(request.header("bearer"), kUid.toUtf8());
}

TEST_F(OrderHistory, OfflineListsWhatTheStateHolds)
{
    // Offline, the page lists app().orders as it stands and sends nothing; open() returns without
    // waiting for a request.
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
    // The four orders cover a decoded VIN, the credit order, a six-character VIN, and a
    // five-character one with no decode.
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
        // Every row starts folded: it has no details widget and its link reads "Details".
        EXPECT_EQ(shown[i]->findChild<QWidget *>(QStringLiteral("orderDetails")), nullptr);
    }
}

TEST_F(OrderHistory, OneRowUnfoldsAtATimeAndShowLessFoldsAll)
{
    // The clock is fixed so the unreadable date of the second order shows as this day, 03-05-2026.
    clock.setDateTime(QDateTime(QDate(2026, 3, 5), QTime(23, 59, 59)));
    backend.on("GET", kOrders,
               answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00", "1"),
                                    order("CREDIT", "not a date", "2", false)})));
    OrderHistoryScreen *screen = open();
    // kNoneExpanded is the state before any click; once a row is folded again the index reads
    // kFoldAll instead.
    EXPECT_EQ(screen->expandedIndex(), OrderHistoryScreen::kNoneExpanded);

    click(row(screen, 0), "orderDetailsLink");
    settle();
    DetailedOrderItem *first = row(screen, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isExpanded());
    EXPECT_EQ(textOf<QPushButton>(first, "orderDetailsLink"), QStringLiteral("Show less"));
    // "2026-01-02 10:00:00" shows as month-day-year, 01-02-2026.
    EXPECT_EQ(cellValue(first, "orderGenerated"), QStringLiteral("01-02-2026"));
    EXPECT_EQ(cellValue(first, "reportPackage"), QStringLiteral("Single report"));
    EXPECT_EQ(cellValue(first, "amountPaid"), QStringLiteral("$19.99"));
    EXPECT_EQ(cellValue(first, "reportsGenerated"), QStringLiteral("1"));
    EXPECT_EQ(cellValue(first, "creditsLeft"), QStringLiteral("2"));

    // Unfolding the second row folds the first, so at most one row is open at a time.
    click(row(screen, 1), "orderDetailsLink");
    settle();
    EXPECT_FALSE(row(screen, 0)->isExpanded());
    EXPECT_TRUE(row(screen, 1)->isExpanded());
    // A date that cannot be read shows as today's.
    EXPECT_EQ(cellValue(row(screen, 1), "orderGenerated"), QStringLiteral("03-05-2026"));
    EXPECT_EQ(cellValue(row(screen, 1), "creditsLeft"), QStringLiteral("1"));

    click(row(screen, 1), "orderDetailsLink");
    settle();
    EXPECT_EQ(screen->expandedIndex(), DetailedOrderItem::kFoldAll);
    for (DetailedOrderItem *item : rows(screen))
        EXPECT_FALSE(item->isExpanded());
}

// In Arabic the links, the credit line and the unfolded cells keep their
// letters joined; in English the same texts keep their light weight.
TEST_F(OrderHistory, ArabicTextsKeepTheirLettersJoined)
{
    backend.on("GET", kOrders,
               answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00"),
                                    order("CREDIT", "2026-01-03 10:00:00", "1", false)})));
    for (const bool arabic : {true, false}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        // The locale changes before open(), so each screen is built with the texts of that
        // language.
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        OrderHistoryScreen *screen = open();
        // Row 1 is the credit order; unfolding it puts its details cells on screen for the checks
        // below.
        click(row(screen, 1), "orderDetailsLink");
        settle();
        DetailedOrderItem *credit = row(screen, 1);
        ASSERT_NE(credit, nullptr);
        ASSERT_TRUE(credit->isExpanded());
        auto *link = credit->findChild<QPushButton *>(QStringLiteral("orderDetailsLink"));
        auto *vinLine = credit->findChild<QLabel *>(QStringLiteral("orderVin"));
        ASSERT_NE(link, nullptr);
        ASSERT_NE(vinLine, nullptr);
        EXPECT_EQ(hasJoiningScript(link->text()), arabic);
        EXPECT_EQ(hasJoiningScript(vinLine->text()), arabic);
        // An empty list means no text with joining script was split into separate letters, in
        // either language.
        EXPECT_EQ(joinedTextsPulledApart(screen), QStringList());
        if (!arabic) {
            // The light weight is checked only in English.
            EXPECT_EQ(link->font().weight(), QFont::Light);
            EXPECT_EQ(vinLine->font().weight(), QFont::Light);
        }
        navigator()->pop();
        settle();
    }
}

TEST_F(OrderHistory, OrderNewReportsLeadsToTheHomePage)
{
    backend.on("GET", kOrders, answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00")})));
    // A VIN, a shown vehicle and page index 5 are set so the link is seen to reset all three.
    app().setVin(kVin);
    app().currentLookup().showVehicle(buick());
    app().setSelectedIndex(5);
    OrderHistoryScreen *screen = open();
    click(row(screen, 0), "orderDetailsLink");
    settle();
    // The new-reports link sits in the unfolded details, so the row is opened first.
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
        // Encodes the size in one number, e.g. 1280 by 900 traces as 12800900.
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
        // The fallback icon is waited for rather than read at once.
        EXPECT_TRUE(waitUntil([&] { return fallback->isVisible(); }));
        EXPECT_EQ(fallback->font().pixelSize(), c.iconSize);
        navigator()->pop();
        settle();
    }
}

TEST_F(OrderHistory, IsTheFramesPageFive)
{
    backend.on("GET", kOrders, answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00")})));
    // Page index 5 makes the frame show the order history. The align box must stay within its
    // kMaxWidth.
    app().setSelectedIndex(5);
    auto *frame = new MainPage;
    navigator()->push(frame);
    ASSERT_TRUE(waitUntil([&] { return frame->findChild<DetailedOrderItem *>() != nullptr; }));
    auto *align = frame->findChild<order_history::AlignContainer *>();
    ASSERT_NE(align, nullptr);
    EXPECT_LE(align->findChild<QWidget *>(QStringLiteral("orderHistoryAlignBox"))->width(),
              order_history::AlignContainer::kMaxWidth);
}

// The titled box takes the room the frame leaves the page between its bars,
// at the window's minimum size too, and follows the window when it grows.
TEST_F(OrderHistory, TheBoxFitsBetweenTheFramesBarsAndFollowsTheWindow)
{
    // Twelve orders overflow the list at 1200 by 650, so the scroll bar has to show.
    std::vector<Json> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(order(kVin.toStdString(), "2026-01-02 10:00:00"));
    backend.on("GET", kOrders, answer(ordersAnswer(many)));
    app().setSelectedIndex(5);
    root->resize(1200, 650);
    auto *frame = new MainPage;
    navigator()->push(frame);
    ASSERT_TRUE(waitUntil([&] { return frame->findChild<DetailedOrderItem *>() != nullptr; }));
    settle();
    // Maps a widget's bottom edge into the frame's coordinates, or gives -1 when there is no such
    // widget.
    const auto bottomOf = [frame](const char *name) {
        auto *widget = frame->findChild<QWidget *>(QString::fromLatin1(name));
        return widget ? widget->mapTo(frame, QPoint(0, widget->height())).y() : -1;
    };
    const auto topOf = [frame](const char *name) {
        auto *widget = frame->findChild<QWidget *>(QString::fromLatin1(name));
        return widget ? widget->mapTo(frame, QPoint(0, 0)).y() : -1;
    };
    // A footer top of 0 or -1 would mean the bar is missing, and the comparisons below would mean
    // nothing.
    const int footer = topOf("bottomBar");
    ASSERT_GT(footer, 0);
    // The whole box shows above the footer, its 66 below it included.
    EXPECT_LE(bottomOf("ordersContainer") + OrderHistoryScreen::kBoxSpace, footer);
    EXPECT_LE(bottomOf("ordersScroll"), footer);
    auto *scroll = frame->findChild<QScrollArea *>(QStringLiteral("ordersScroll"));
    ASSERT_NE(scroll, nullptr);
    EXPECT_TRUE(scroll->verticalScrollBar()->isVisible());
    // Kept so the list can be shown to grow once the window does.
    const int small = scroll->height();

    root->resize(1280, 900);
    settle();
    // At 1280 by 900 the box plus kBoxSpace meets the footer exactly: it stretches to the room
    // left rather than only fitting inside it.
    EXPECT_EQ(bottomOf("ordersContainer") + OrderHistoryScreen::kBoxSpace, topOf("bottomBar"));
    // The window grew 250 px taller; the list must take more than 200 of them.
    EXPECT_GT(scroll->height(), small + 200);
}

// The rows' links and dividers keep clear of the list's scroll bar, which
// stands on the right, or on the left in Arabic.
TEST_F(OrderHistory, TheRowsKeepClearOfTheScrollBarInBothDirections)
{
    // Twelve orders overflow the list at 1200 by 650, so the scroll bar has to show.
    std::vector<Json> many;
    for (int i = 0; i < 12; ++i)
        many.push_back(order(kVin.toStdString(), "2026-01-02 10:00:00"));
    backend.on("GET", kOrders, answer(ordersAnswer(many)));
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        root->resize(1200, 650);
        OrderHistoryScreen *screen = open();
        auto *scroll = screen->findChild<QScrollArea *>(QStringLiteral("ordersScroll"));
        ASSERT_NE(scroll, nullptr);
        QScrollBar *bar = scroll->verticalScrollBar();
        ASSERT_TRUE(bar->isVisible());
        // The bar's rectangle in the scroll area's coordinates, so it can be compared with the row
        // parts mapped the same way.
        const QRect barRect(bar->mapTo(scroll, QPoint(0, 0)), bar->size());
        // The bar stands in the left half only in Arabic.
        EXPECT_EQ(barRect.left() < scroll->width() / 2, arabic);
        DetailedOrderItem *first = row(screen, 0);
        ASSERT_NE(first, nullptr);
        for (QWidget *part : {static_cast<QWidget *>(first->findChild<QPushButton *>(QStringLiteral("orderDetailsLink"))),
                              static_cast<QWidget *>(first->findChild<LineDivider *>())}) {
            ASSERT_NE(part, nullptr);
            const QRect at(part->mapTo(scroll, QPoint(0, 0)), part->size());
            // QRect::right() is left + width - 1, hence the -1. For example, a bar spanning x 0..9
            // and a link starting at 20 leave 10 px clear.
            if (arabic)
                EXPECT_GE(at.left() - barRect.right() - 1, OrderHistoryScreen::kScrollBarGap);
            else
                EXPECT_GE(barRect.left() - at.right() - 1, OrderHistoryScreen::kScrollBarGap);
        }
        navigator()->pop();
        settle();
    }
}

// The unfolded details stand in three columns: the second row's cells start
// where the first row's do, in every language and both directions, and a
// long label wraps inside its column.
TEST_F(OrderHistory, TheDetailsLineUpInColumnsInEveryLanguage)
{
    // One order is enough: only its unfolded cells are measured.
    backend.on("GET", kOrders, answer(ordersAnswer({order(kVin.toStdString(), "2026-01-02 10:00:00")})));
    const sardel::LocaleId locales[] = {{QStringLiteral("en"), QStringLiteral("US")}, {QStringLiteral("fr"), QStringLiteral("FR")},
                                        {QStringLiteral("ar"), QStringLiteral("AR")}, {QStringLiteral("pt"), QStringLiteral("PT")}};
    for (const sardel::LocaleId &locale : locales) {
        SCOPED_TRACE(locale.language.toStdString());
        sardel::Translations::instance().setLocale(locale);
        root->resize(1200, 650);
        OrderHistoryScreen *screen = open();
        click(row(screen, 0), "orderDetailsLink");
        settle();
        DetailedOrderItem *first = row(screen, 0);
        ASSERT_NE(first, nullptr);
        // Rectangles are taken relative to the row. A missing cell gives a null rectangle, which
        // the ASSERTs below stop on.
        const auto rectOf = [first](const char *name) {
            auto *widget = first->findChild<QWidget *>(QString::fromLatin1(name));
            return widget ? QRect(widget->mapTo(first, QPoint(0, 0)), widget->size()) : QRect();
        };
        const char *const top[] = {"orderGenerated", "reportPackage", "amountPaid"};
        const char *const bottom[] = {"reportsGenerated", "creditsLeft", "orderNewReportsLink"};
        // Column c pairs a top cell with the bottom cell under it. Both must share left edge and
        // width, the bottom one must start at or below the top one, and every column must be
        // within 1 px of the first column's width.
        for (int c = 0; c < 3; ++c) {
            SCOPED_TRACE(c);
            const QRect above = rectOf(top[c]);
            const QRect below = rectOf(bottom[c]);
            ASSERT_FALSE(above.isNull());
            ASSERT_FALSE(below.isNull());
            EXPECT_EQ(below.left(), above.left());
            EXPECT_EQ(below.width(), above.width());
            EXPECT_GE(below.top(), above.bottom());
            EXPECT_NEAR(above.width(), rectOf(top[0]).width(), 1);
        }
        // Reading order: the first column on the leading side.
        EXPECT_EQ(rectOf(top[0]).left() < rectOf(top[2]).left(), locale.language != QStringLiteral("ar"));
        // Every label shows whole: it wraps rather than running past its column.
        for (QLabel *label : first->findChildren<QLabel *>()) {
            // Only visible labels that wrap are checked; others have no height to keep for their
            // text.
            if (!label->isVisible() || !label->wordWrap())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            // A height below heightForWidth would cut off wrapped lines.
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        }
        navigator()->pop();
        settle();
    }
}
