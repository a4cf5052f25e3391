// The plans page: its cards' texts, when it asks for the plans and shows the
// spinner, "Buy Now" as a purchase of credits, and its place in the frame.

#include "tests/checkout/checkout_support.h"

#include "app/main_page.h"
#include "pages/select_package_screen.h"

#include <QProgressBar>

using namespace korvo;
using namespace korvo::test;

namespace {

Json plansAnswer()
{
    Json plans = Json::object();
    plans["a"] = {{"price", "20"}, {"name", "One"}, {"nos", "1"}, {"currency_sign", "$"}, {"code", "P1"}};
    plans["b"] = {{"price", "19.99"}, {"name", "Five"}, {"nos", "5"}, {"currency_sign", "$"}, {"code", "P5"}};
    Json json = Json::object();
    json["plans"] = plans;
    return json;
}

class Plans : public CheckoutTest
{
protected:
    // Makes a fresh plans page the only page on the navigator and lets pending work run. It then
    // flushes deferred deletions, because widgets that a rebuild replaced would otherwise still
    // turn up in findChildren, and cardTexts could count a card twice.
    SelectPackageScreen *openPage()
    {
        auto *page = new SelectPackageScreen;
        navigator()->pushAndRemoveAll(page);
        settle();
        // Contents replaced by a rebuild go at the next turn of the loop.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return page;
    }

    // Reads the named label of every PlanItem under the page, in findChildren order. The expected
    // lists in the tests follow the order of the plans in the answer.
    static QStringList cardTexts(QWidget *page, const char *name)
    {
        QStringList texts;
        for (PlanItem *item : page->findChildren<PlanItem *>())
            texts << textOf(item, name);
        return texts;
    }
};

} // namespace

// Each case builds one card straight from plan(price, credits), with no page around it. Worked: a
// price of 20 shows as "20.0", while 19.99 stays "19.99". One credit reads "credit", and 5 or 0
// read "credits". The sign, the search line's wording and the no-expiry line follow the same
// pattern in every case.
TEST_F(Plans, CardTexts)
{
    const struct
    {
        double price;
        std::int64_t credits;
        const char *creditLine;
        const char *shownPrice;
        const char *searches;
    } cases[] = {
        {20, 1, "1 Report credit", "20.0", "Search 1 Vehicle(s)"},
        {19.99, 5, "5 Report credits", "19.99", "Search 5 Vehicle(s)"},
        {0, 0, "0 Report credits", "0.0", "Search 0 Vehicle(s)"},
    };
    for (const auto &c : cases) {
        PlanItem item(plan(c.price, c.credits));
        EXPECT_EQ(textOf(&item, "planCredits"), QString::fromLatin1(c.creditLine));
        EXPECT_EQ(textOf(&item, "planPrice"), QString::fromLatin1(c.shownPrice));
        EXPECT_EQ(textOf(&item, "planCurrency"), QStringLiteral("$"));
        EXPECT_EQ(textOf(&item, "planSearches"), QString::fromLatin1(c.searches));
        EXPECT_EQ(textOf(&item, "planNoExpiry"), QStringLiteral("Credits do not expire!"));
    }
}

// A price reads "$20.0" in both directions: the sign stands left of the amount.
TEST_F(Plans, TheCurrencySignStandsLeftOfTheAmountInEveryDirection)
{
    for (const Qt::LayoutDirection direction : {Qt::LeftToRight, Qt::RightToLeft}) {
        SCOPED_TRACE(int(direction));
        QWidget holder;
        holder.setLayoutDirection(direction);
        auto *item = new PlanItem(plan(20, 1), &holder);
        holder.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&holder));
        auto *sign = item->findChild<QWidget *>(QStringLiteral("planCurrency"));
        auto *amount = item->findChild<QWidget *>(QStringLiteral("planPrice"));
        ASSERT_TRUE(sign && amount);
        // Maps the sign's right edge and the amount's left edge into the card's coordinates.
        // Strictly less means the sign ends before the amount begins, whichever way the holder
        // lays out.
        EXPECT_LT(sign->mapTo(item, QPoint(sign->width(), 0)).x(), amount->mapTo(item, QPoint(0, 0)).x());
        // The rest of the card follows the page: the credit line starts at its right.
        auto *credits = item->findChild<QLabel *>(QStringLiteral("planCredits"));
        ASSERT_NE(credits, nullptr);
        EXPECT_EQ(credits->isRightToLeft(), direction == Qt::RightToLeft);
    }
}

// With plans already in the shared state, the page builds its cards at once. No spinner appears
// and no plans request is sent, which is why the count stays 0.
TEST_F(Plans, LoadedPlansShowAtOnceWithoutARequest)
{
    app().setPlans(plansAnswer()["plans"]);
    SelectPackageScreen *page = openPage();
    settle();
    EXPECT_FALSE(page->isLoading());
    EXPECT_EQ(page->findChild<QProgressBar *>(QStringLiteral("plansSpinner")), nullptr);
    EXPECT_EQ(cardTexts(page, "planCredits"), strings({"1 Report credit", "5 Report credits"}));
    EXPECT_EQ(count(backend, kPlans), 0u);
    EXPECT_EQ(textOf(page, "plansTitle"), QStringLiteral("Purchase more credits and save!"));
}

TEST_F(Plans, EmptyPlansAreFetchedUnderASpinner)
{
    // The answer is held back 200 ms, so the page can be caught between the request and the
    // answer: still loading, with its spinner present.
    backend.on("GET", kPlans, delayed(answer(plansAnswer()), 200));
    SelectPackageScreen *page = openPage();
    ASSERT_TRUE(waitUntil([&] { return count(backend, kPlans) == 1u; }));
    settle();
    EXPECT_TRUE(page->isLoading());
    EXPECT_NE(page->findChild<QProgressBar *>(QStringLiteral("plansSpinner")), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !page->isLoading(); }));
    settle();
    EXPECT_EQ(cardTexts(page, "planPrice"), strings({"20.0", "19.99"}));
    EXPECT_EQ(requestsTo(backend, kPlans).front().header("User-Agent"), "Korvo test agent");
}

TEST_F(Plans, AFailedPlanRequestLeavesTheTitleWithoutCards)
{
    for (Answer failure : {dropped(), answer(200, "{\"plans\": 3}")}) {
        backend.clear();
        backend.on("GET", kPlans, failure);
        SelectPackageScreen *page = openPage();
        ASSERT_TRUE(waitUntil([&] { return count(backend, kPlans) == 1u && !page->isLoading(); }));
        settle();
        EXPECT_TRUE(page->findChildren<PlanItem *>().isEmpty());
        EXPECT_EQ(textOf(page, "plansTitle"), QStringLiteral("Purchase more credits and save!"));
    }
}

// The shared state holds a VIN, a vehicle on show and a classic vehicle. Buy Now on the second
// card (code P5) opens checkout for that plan and clears all three. The registration that follows
// sends "CREDIT" as its vin.
TEST_F(Plans, BuyNowBuysCreditsWhateverWasUnderWork)
{
    app().setPlans(plansAnswer()["plans"]);
    app().setVin(kVin);
    app().currentLookup().showVehicle(buick());
    ClassicVehicle classic;
    app().currentLookup().showClassicVehicle(classic);
    SelectPackageScreen *page = openPage();
    QList<PlanItem *> items = page->findChildren<PlanItem *>();
    ASSERT_EQ(items.size(), 2);
    click(items[1], "buyNow");
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<CheckoutScreen *>(current()) != nullptr; }));
    EXPECT_EQ(qobject_cast<CheckoutScreen *>(current())->plan().code, "P5");
    EXPECT_EQ(app().vin, QString());
    EXPECT_FALSE(app().showingVehicle.has_value());
    EXPECT_FALSE(app().classicVehicle.has_value());
    ASSERT_TRUE(waitUntil([&] { return count(backend, kRegister) == 1u; }));
    EXPECT_EQ(formValue(requestsTo(backend, kRegister).front(), QStringLiteral("vin")), QStringLiteral("CREDIT"));
}

TEST_F(Plans, IsTheFramesPricingPage)
{
    app().setPlans(plansAnswer()["plans"]);
    // With the selected index set to 4, the frame must build a SelectPackageScreen among its
    // children. The wait fails if none appears.
    app().setSelectedIndex(4);
    auto *frame = new MainPage;
    navigator()->pushAndRemoveAll(frame);
    ASSERT_TRUE(waitUntil([&] { return frame->findChild<SelectPackageScreen *>() != nullptr; }));
}
