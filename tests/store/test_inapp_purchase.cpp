// The store purchase against a scripted store and the stand-in back end: the
// desktop's missing store and the card checkout offered instead, the product
// cards, the registration, receipt check and confirmation requests as they
// arrive, the retries of a refused purchase start, the purchase updates and
// every route after success or failure.

#include "tests/store/store_support.h"

#include "app/main_page.h"
#include "config/config.h"
#include "pages/checkout_screen.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/inapp_purchase.h"
#include "pages/success_page.h"
#include "utils/helpers.h"
#include "widgets/platform_aware_dialog.h"

using namespace korvo;
using namespace korvo::test;

namespace {

// Request targets exactly as the backend records them; each is compared whole, leading slashes
// included.
const QByteArray kRegister = "//landing/app-customer-register";
const QByteArray kReceipt = "//api/validate_appstore_purchase";
const QByteArray kConfirm = "/api/payment-update";
const QByteArray kReportList = "//api/report-lists";
const QByteArray kCrashLog = "//api/crash_logs";

using Form = std::vector<std::pair<QString, QString>>;

// Turns UTF-8 literals into QString for comparing labels and form values.
QString q(const char *text)
{
    return QString::fromUtf8(text);
}

// A successful registration answer. The confirmation request sends txn back as "txn" and
// user.tracking_id as "transaction_id" (see the credit purchase test); txn "exists" makes the
// screen skip the store.
Json registered(const char *txn)
{
    return Json{{"status", "success"}, {"txn", txn}, {"user", {{"tracking_id", "TR-9"}}}};
}

class StorePurchase : public FlowTest
{
protected:
    // Installs the scripted store after the base setup and signs in. The products are listed out
    // of price order so the card order is tested. The default answers accept the confirmation and
    // give receipt status 0. The preview label puts the stack at depth 2, so the store screen
    // opens at depth 3.
    void SetUp() override
    {
        FlowTest::SetUp();
        StoreService::setInstance(&store);
        signIn(0);
        store.answer.products = {product("PLX5", 4.99), product("ZRK5", 1.99), product("PLX1", 0.99),
                                 product("PLX10", 9.99)};
        backend.on("POST", kSearchPage, answer(searchPage(5)));
        backend.on("POST", kConfirm, answer(Json{{"status", "success"}}));
        backend.on("POST", kReceipt, answer(Json{{"status", 0}}));
        navigator()->push(new QLabel(QStringLiteral("preview")));
    }
    // Clears the instance after the base teardown so nothing outside the fixture keeps pointing at
    // the member store, which is destroyed with it.
    void TearDown() override
    {
        FlowTest::TearDown();
        StoreService::setInstance(nullptr);
    }

    // Pushes the screen, waits until loading has finished, then lets pending events run before the
    // test looks at it.
    InAppPurchaseScreen *open()
    {
        auto *screen = new InAppPurchaseScreen(false, true);
        navigator()->push(screen);
        EXPECT_TRUE(waitUntil([&] { return !screen->isLoading(); }));
        settle();
        return screen;
    }
    // Returns the cards in findChildren order; the price-order test takes this as the order in
    // which they are shown.
    std::vector<IAPPlanWidget *> cards(QWidget *screen) const
    {
        const auto found = screen->findChildren<IAPPlanWidget *>();
        return {found.begin(), found.end()};
    }
    // Finds a card by its object name "productCard_<id>"; returns null when no card has that
    // product.
    IAPPlanWidget *card(QWidget *screen, const char *id) const
    {
        return screen->findChild<IAPPlanWidget *>(QStringLiteral("productCard_") + QString::fromLatin1(id));
    }
    // A failed ASSERT here returns only from this helper, so the calling test goes on and fails at
    // its own next check.
    void buy(QWidget *screen, const char *id)
    {
        IAPPlanWidget *found = card(screen, id);
        ASSERT_NE(found, nullptr) << id;
        click(found, "buyNowButton");
    }
    // Registers for PLX5 and waits until the store was asked to sell it.
    void buyPlx5(InAppPurchaseScreen *screen, const Json &registration = registered("T-1"))
    {
        // The answer is set before the click so that the single registration request gets it.
        backend.on("POST", kRegister, answer(registration));
        buy(screen, "PLX5");
        // Waits until at least one "buy" call has been recorded.
        ASSERT_TRUE(waitUntil([&] { return !store.callsStartingWith(QStringLiteral("buy")).empty(); }));
    }
    std::vector<RecordedRequest> to(const QByteArray &target) const { return requestsTo(backend, target); }
    template<class T>
    bool currentIs() const
    {
        return qobject_cast<T *>(current()) != nullptr;
    }
    PlatformAwareDialog *dialog() const
    {
        // Returns null unless the top route is a dialog with content, so waitUntil(dialog() !=
        // nullptr) waits for a dialog to appear.
        sardel::Route *top = navigator()->topRoute();
        return top && top->isDialog() && top->content() ? top->content()->findChild<PlatformAwareDialog *>() : nullptr;
    }

    ScriptedStore store;
};

} // namespace

TEST_F(StorePurchase, TheDesktopHasNoStoreAndOffersTheCardCheckout)
{
    // A null instance makes the screen use the platform's service, which reports the store as
    // unavailable here.
    StoreService::setInstance(nullptr); // the platform's own service
    Credit single;
    single.code = "p1";
    single.name = "Plan p1";
    single.credits = 1;
    // A single plan, which the card checkout must receive.
    app().plans = {single};
    InAppPurchaseScreen *screen = open();
    EXPECT_FALSE(screen->storeAvailable());
    EXPECT_EQ(textOf(screen, "storeState"), QStringLiteral("The store is unavailable."));
    EXPECT_EQ(textOf(screen, "storeNotConnected"), QStringLiteral("Not connected"));
    EXPECT_EQ(textOf(screen, "storeUnavailableHere"),
              QStringLiteral("Store purchases are not available on this computer. You can pay by card instead."));
    EXPECT_TRUE(cards(screen).empty());
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("storeProductsEmpty")), nullptr);

    click(screen, "payByCardButton");
    ASSERT_TRUE(waitUntil([&] { return currentIs<CheckoutScreen>(); }));
    EXPECT_EQ(qobject_cast<CheckoutScreen *>(current())->plan().code, "p1");
    EXPECT_EQ(navigator()->depth(), 3); // in the store screen's place, over the preview
    // The card checkout opens without any request to the backend.
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(StorePurchase, WithoutPlansTheCardCheckoutSaysSoInsteadOfOpening)
{
    // No plans are set, so the card button shows a toast and the screen stays on top.
    StoreService::setInstance(nullptr);
    InAppPurchaseScreen *screen = open();
    click(screen, "payByCardButton");
    settle();
    EXPECT_EQ(current(), screen);
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("The plans could not be loaded. Please try again later.")});
}

TEST_F(StorePurchase, ConnectingThenProductsByPriceWithTheirCredits)
{
    // Both pending transactions are finished before the store is even checked for availability, as
    // the call order below shows.
    store.pending = {{QStringLiteral("t1"), QStringLiteral("PLX1")}, {QStringLiteral("t2"), QStringLiteral("ZRK5")}};
    // Default constructor arguments, unlike open(), so the call order starting from the pending
    // query is checked from the very first call.
    auto *screen = new InAppPurchaseScreen;
    navigator()->push(screen);
    settle();
    EXPECT_FALSE(screen->isLoading());
    EXPECT_EQ(store.calls, (QStringList{QStringLiteral("pending"), QStringLiteral("finish t1"), QStringLiteral("finish t2"),
                                        QStringLiteral("isAvailable"),
                                        QStringLiteral("query PLX1,PLX2,PLX5,PLX10,ZRK1,ZRK2,ZRK5,ZRK10,ZRK25,ZRK50")}));
    // Once the store answers as available, no connection card is left on the screen.
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("storeConnectionCard")), nullptr);

    // Expected in ascending price, 0.99 to 9.99, although SetUp lists PLX5 first.
    struct
    {
        const char *id, *credits, *price, *search;
    } const expected[] = {
        {"PLX1", "1 Report credit", "0.99", "Search 1 Vehicle(s)"},
        {"ZRK5", "0 Report credit", "1.99", "Search 0 Vehicle(s)"},
        {"PLX5", "5 Report credits", "4.99", "Search 5 Vehicle(s)"},
        {"PLX10", "10 Report credits", "9.99", "Search 10 Vehicle(s)"},
    };
    const auto shown = cards(screen);
    ASSERT_EQ(shown.size(), std::size(expected));
    for (std::size_t i = 0; i < shown.size(); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(shown[i]->product().id, QString::fromLatin1(expected[i].id));
        EXPECT_EQ(textOf(shown[i], "productCredits"), q(expected[i].credits));
        EXPECT_EQ(textOf(shown[i], "productCurrency"), QStringLiteral("$"));
        EXPECT_EQ(textOf(shown[i], "productPrice"), q(expected[i].price));
        auto *search = shown[i]->findChild<QWidget *>(QStringLiteral("productSearch"));
        ASSERT_NE(search, nullptr);
        bool found = false;
        // The search text is one label among several inside productSearch, so every label is
        // checked.
        for (QLabel *label : search->findChildren<QLabel *>())
            found = found || label->text() == q(expected[i].search);
        EXPECT_TRUE(found);
        EXPECT_EQ(shown[i]->size(), QSize(IAPPlanWidget::kWidth, IAPPlanWidget::kHeight));
    }
}

TEST_F(StorePurchase, AQueryErrorShowsOnlyItsText)
{
    // The store still reports itself available; only the product query fails.
    store.answer.error = QStringLiteral("Products could not be fetched");
    InAppPurchaseScreen *screen = open();
    EXPECT_TRUE(screen->storeAvailable());
    EXPECT_EQ(textOf(screen, "storeQueryError"), QStringLiteral("Products could not be fetched"));
    EXPECT_TRUE(cards(screen).empty());
}

TEST_F(StorePurchase, ACreditPurchaseSendsExactlyItsThreeRequestsAndReturnsHome)
{
    // With no VIN, the registration sends vin "CREDIT" and lookup "nolookup".
    app().vin.clear();
    // Success resets the lookup count to 0, checked at the end of the test.
    db().lookupCount = 7;
    InAppPurchaseScreen *screen = open();
    buyPlx5(screen);
    EXPECT_TRUE(screen->isBusy());
    ASSERT_EQ(to(kRegister).size(), 1u);
    const RecordedRequest reg = to(kRegister).front();
    EXPECT_EQ(reg.method, "POST");
    EXPECT_EQ(reg.header("User-Agent"), "Korvo test agent");
    EXPECT_FALSE(reg.hasHeader("bearer"));
    EXPECT_EQ(reg.form(), (Form{{q("email"), kEmail}, {q("vin"), q("CREDIT")}, {q("phone"), q("null")}, {q("lookup"), q("nolookup")},
                                {q("discount"), q("0")}, {q("cart_plan"), q("PLX5")}, {q("gateway"), q("AppStore")}}));

    // A pending update shows the barrier and does not yet send the receipt.
    store.send({update("PLX5", PurchaseStatus::pending)});
    settle();
    EXPECT_TRUE(screen->purchasePending());
    EXPECT_NE(screen->findChild<QWidget *>(QStringLiteral("purchasePendingBarrier")), nullptr);

    // A purchased update starts the receipt check, the confirmation and the success page, which
    // leads to the main page.
    store.send({update("PLX5", PurchaseStatus::purchased)});
    ASSERT_TRUE(waitUntil([&] { return currentIs<MainPage>(); }));
    settle();
    const auto receipt = to(kReceipt);
    ASSERT_EQ(receipt.size(), 1u);
    EXPECT_EQ(receipt[0].header("X-AuthKey"), QByteArray::fromStdString(decryptAuthKeyV1()));
    EXPECT_FALSE(receipt[0].hasHeader("bearer"));
    EXPECT_EQ(receipt[0].form(), (Form{{q("receipt-data"), q("receipt-of-PLX5")}, {q("isTest"), q("false")}}));
    const auto confirm = to(kConfirm);
    ASSERT_EQ(confirm.size(), 1u);
    EXPECT_EQ(confirm[0].header("x-AuthKey"), QByteArray::fromStdString(decryptAuthKeyV1()));
    // The confirmation uses its own User-Agent, unlike the registration's.
    EXPECT_EQ(confirm[0].header("User-Agent"), "ZRK-APP");
    EXPECT_EQ(confirm[0].form(),
              (Form{{q("txn"), q("T-1")}, {q("email"), kEmail}, {q("transaction_id"), q("TR-9")}, {q("gateway"), q("AppStore")}}));
    // In this order: registration, receipt, confirmation, then the success page's refresh.
    QList<QByteArray> order;
    // Keeps only these four targets, in the order they were sent, so that other requests do not
    // disturb the order checked below.
    for (const RecordedRequest &request : backend.requests())
        if (QList<QByteArray>{kRegister, kReceipt, kConfirm, kSearchPage}.contains(request.target))
            order << request.target;
    EXPECT_EQ(order.mid(0, 4), (QList<QByteArray>{kRegister, kReceipt, kConfirm, kSearchPage}));
    EXPECT_EQ(app().selectedIndex, 0);
    EXPECT_EQ(db().lookupCount, 0);
    EXPECT_EQ(navigator()->depth(), 1); // the frame alone: nothing is left under it
}

namespace {
// Lines sent to the log sink while the test below runs.
std::vector<std::string> s_printed;
void keepLine(const std::string &line)
{
    s_printed.push_back(line);
}
} // namespace

// The back end takes the user id as the bearer credential: the console never shows it.
TEST_F(StorePurchase, TheRegistrationAnswerIsPrintedWithoutTheUserId)
{
    InAppPurchaseScreen *screen = open();
    Json registration = registered("T-1");
    registration["user"]["firebase_uid"] = "uid-secret-7";
    registration["firebase_uid"] = "uid-secret-7";
    s_printed.clear();
    // The sink is removed right after the purchase starts so later tests do not write into
    // s_printed.
    korvo::setLogSink(&keepLine);
    buyPlx5(screen, registration);
    korvo::setLogSink(nullptr);
    // Finds the printed registration answer by its txn.
    const auto printedAnswer = std::find_if(s_printed.begin(), s_printed.end(),
                                            [](const std::string &line) { return line.find("\"txn\":\"T-1\"") != std::string::npos; });
    ASSERT_NE(printedAnswer, s_printed.end());
    // The rest of the answer is still printed; only the user id is left out of every line.
    EXPECT_NE(printedAnswer->find("\"tracking_id\":\"TR-9\""), std::string::npos);
    for (const std::string &line : s_printed)
        EXPECT_EQ(line.find("uid-secret-7"), std::string::npos) << line;
}

TEST_F(StorePurchase, AVinPurchaseGoesOnToTheReportOrTheClassicPicker)
{
    for (const bool classic : {false, true}) {
        SCOPED_TRACE(classic ? "classic" : "vin");
        backend.clear();
        app().vin = kVin;
        // The first pass has no classic vehicle and goes to report generation; the second sets one
        // and goes to the classic picker.
        app().currentLookup().showClassicVehicle(classic ? std::optional<ClassicVehicle>(ClassicVehicle()) : std::nullopt);
        InAppPurchaseScreen *screen = open();
        buyPlx5(screen);
        ASSERT_EQ(to(kRegister).size(), 1u);
        EXPECT_EQ(formValue(to(kRegister).front(), q("vin")), kVin);
        store.calls.clear();
        // A restored update counts as a success, just as purchased does.
        store.send({update("PLX5", PurchaseStatus::restored)});
        ASSERT_TRUE(waitUntil([&] {
            return classic ? currentIs<ClassicVehicleScreen>() : currentIs<GenerateReportScreen>();
        }));
        // The success page went on top of the store screen and gave its place to the next.
        EXPECT_EQ(navigator()->depth(), 4);
        EXPECT_EQ(app().selectedIndex, 0);
        // Puts back the home-plus-preview stack at depth 2 so the next pass starts like SetUp.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        navigator()->push(new QLabel(QStringLiteral("preview")));
        settle();
    }
}

TEST_F(StorePurchase, AnExistingOrderSkipsTheStore)
{
    struct
    {
        const char *name;
        bool reportExists;
    } const cases[] = {{"report exists", true}, {"order without report", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clear();
        store.calls.clear();
        app().vin = kVin;
        app().currentLookup().showClassicVehicle(std::nullopt);
        // Either one report for kVin or the text "noreport" in place of the list.
        Json reports = Json{{"report", c.reportExists ? Json{{"r0", {{"vin", kVin.toStdString()},
                                                                    {"cdt", "2025-01-02 10:00:00"},
                                                                    {"download_url", "https://r.invalid/d"},
                                                                    {"url", "https://r.invalid/v"},
                                                                    {"report_type", "full"},
                                                                    {"decode", {{"year", "2017"}, {"make", "Buick"}, {"model", "Enclave"}}}}}}
                                                      : Json("noreport")}};
        backend.on("GET", kReportList, answer(reports));
        // The txn "exists" makes the screen check the report list in place of asking the store.
        backend.on("POST", kRegister, answer(registered("exists")));
        // The report generation starts at once; held, it cannot add its
        // failure dialog to the stack while the stack is looked at.
        backend.on("POST", "//api/generate-report", hanging());
        InAppPurchaseScreen *screen = open();
        buy(screen, "PLX5");
        if (c.reportExists) {
            // With a report, the app returns to the main page on the reports tab (index 1).
            ASSERT_TRUE(waitUntil([&] { return currentIs<MainPage>(); }));
            settle();
            EXPECT_EQ(navigator()->depth(), 1); // every earlier screen cleared
            EXPECT_EQ(app().selectedIndex, 1);
            EXPECT_TRUE(app().showReports);
        } else {
            ASSERT_TRUE(waitUntil([&] { return currentIs<GenerateReportScreen>(); }));
            settle();
            EXPECT_EQ(navigator()->depth(), 3); // in place of the store screen, with no dialog over it
            EXPECT_FALSE(navigator()->hasDialog());
        }
        // In both cases the store is never asked to sell.
        EXPECT_TRUE(store.callsStartingWith(QStringLiteral("buy")).empty());
        // Drops the held generation request so it cannot answer into the next pass.
        net::cancelPendingRequests();
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        navigator()->push(new QLabel(QStringLiteral("preview")));
        settle();
    }
}

TEST_F(StorePurchase, ARefusedRegistrationLeadsBackToTheOneFrame)
{
    // A 500 answer gives the email validation error and leaves the screen busy under the dialog.
    backend.on("POST", kRegister, answer(500, "no"));
    InAppPurchaseScreen *screen = open();
    buy(screen, "PLX5");
    ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
    EXPECT_EQ(dialog()->titleLabel()->text(), QStringLiteral("Error"));
    EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("Email validation error ocurred."));
    EXPECT_TRUE(screen->isBusy()); // under the dialog
    // Going back from this dialog clears the whole stack down to the main page, without any call
    // to the store.
    click(dialog(), "goBackButton");
    settle();
    EXPECT_TRUE(currentIs<MainPage>());
    EXPECT_EQ(navigator()->depth(), 1);
    EXPECT_TRUE(store.callsStartingWith(QStringLiteral("buy")).empty());
}

TEST_F(StorePurchase, ABrokenRegistrationIsLoggedAndLeavesTheScreenUsable)
{
    // A dropped connection, a body that is not JSON, and JSON whose txn is a number each give the
    // environment error.
    for (const Answer &broken : {dropped(), answer(200, "not json"), answer(Json{{"txn", 5}})}) {
        backend.clear();
        backend.on("POST", kRegister, broken);
        InAppPurchaseScreen *screen = open();
        buy(screen, "PLX5");
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        EXPECT_EQ(dialog()->messageLabel()->text(), QStringLiteral("Environment error: Plan doesn't found on environment."));
        EXPECT_FALSE(screen->isBusy());
        // Each failure also posts a crash log whose text contains ": payment error: ".
        ASSERT_TRUE(waitUntil([&] { return !to(kCrashLog).empty(); }));
        ASSERT_FALSE(to(kCrashLog).empty());
        EXPECT_TRUE(formValue(to(kCrashLog).front(), q("log")).contains(QStringLiteral(": payment error: ")));
        // Closing this dialog leaves the store screen on top and usable; pop returns to the
        // preview for the next pass.
        click(dialog(), "errbtn");
        settle();
        EXPECT_EQ(current(), screen);
        navigator()->pop();
        settle();
    }
}

TEST_F(StorePurchase, ARegistrationAnsweredAfterTheUserLeftOrSignedOutActsOnNothing)
{
    for (const char *txn : {"T-1", "exists"}) {
        for (const bool signsOut : {false, true}) {
            SCOPED_TRACE(std::string(txn) + (signsOut ? ", signed out meanwhile" : ", went back"));
            backend.clear();
            store.calls.clear();
            app().vin = kVin;
            // Holds the registration answer until release(), so the user can leave or sign out
            // while it is outstanding.
            const std::shared_ptr<Hold> held = backend.hold("POST", kRegister, answer(registered(txn)));
            InAppPurchaseScreen *screen = open();
            buy(screen, "PLX5");
            // Waits until the request has reached the backend and is held.
            ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
            if (signsOut)
                app().signOut();
            else
                navigator()->goBack();
            settle();
            QWidget *shown = current();

            held->release();
            // Waits until the answer has been delivered and no request is still in flight, so
            // anything it would trigger has had its chance to run.
            ASSERT_TRUE(waitUntil([&] { return held->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
            settle();
            // Neither the purchase nor the existing order goes on for a screen
            // that is gone or a user who signed out.
            EXPECT_EQ(current(), shown);
            EXPECT_FALSE(navigator()->hasDialog());
            EXPECT_TRUE(store.callsStartingWith(QStringLiteral("buy")).empty());
            // With txn "exists", a screen that still acted would ask for the report list.
            EXPECT_TRUE(to(kReportList).empty());
            // Signs in again and rebuilds the stack for the next pass.
            signIn(0);
            navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
            navigator()->push(new QLabel(QStringLiteral("preview")));
            settle();
        }
    }
}

TEST_F(StorePurchase, FiveRefusedStartsCloseTheScreenWithTheToast)
{
    // -1 makes every buy call throw.
    store.failingBuys = -1;
    InAppPurchaseScreen *screen = open();
    buyPlx5(screen);
    // After each refusal the next try comes exactly 2000 ms later: at 1999 ms nothing happens, and
    // 1 ms more brings the next buy call.
    for (int attempt = 1; attempt < 5; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(screen->attempts(), attempt);
        EXPECT_EQ(store.callsStartingWith(QStringLiteral("buy")).size(), qsizetype(attempt));
        clock.advance(1999);
        settle();
        EXPECT_EQ(store.callsStartingWith(QStringLiteral("buy")).size(), qsizetype(attempt));
        clock.advance(1);
        settle();
    }
    EXPECT_EQ(store.callsStartingWith(QStringLiteral("buy")).size(), 5);
    // Pending transactions are finished before every new attempt (and once at opening).
    EXPECT_EQ(store.callsStartingWith(QStringLiteral("pending")).size(), 5);
    // After the fifth refusal the screen closes back to the preview with the toast.
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_EQ(qobject_cast<QLabel *>(current())->text(), QStringLiteral("preview"));
    EXPECT_EQ(toasts(), QStringList{QStringLiteral("Error processing your purhcase, please try again later. If the issue "
                                                   "persists contact us through live chat.")});
    // No retry follows once the screen has closed.
    clock.advance(10000);
    settle();
    EXPECT_EQ(store.callsStartingWith(QStringLiteral("buy")).size(), 5);
}

TEST_F(StorePurchase, RetriesStopWhenTheScreenCloses)
{
    store.failingBuys = -1;
    InAppPurchaseScreen *screen = open();
    buyPlx5(screen);
    // Closing the screen during the wait stops the retry timer, so only the first buy call is ever
    // made.
    navigator()->pop();
    settle();
    clock.advance(20000);
    settle();
    EXPECT_EQ(store.callsStartingWith(QStringLiteral("buy")).size(), 1);
}

TEST_F(StorePurchase, ARefusedStartThatSucceedsLaterBuysTheSameProduct)
{
    // Only the first buy call throws; the retry 2000 ms later succeeds.
    store.failingBuys = 1;
    InAppPurchaseScreen *screen = open();
    buyPlx5(screen);
    clock.advance(2000);
    settle();
    EXPECT_EQ(store.callsStartingWith(QStringLiteral("buy")), (QStringList{q("buy PLX5"), q("buy PLX5")}));
    // The retry reuses the registration it already has.
    EXPECT_EQ(to(kRegister).size(), 1u);
}

TEST_F(StorePurchase, ErrorAndCanceledUpdates)
{
    InAppPurchaseScreen *screen = open();
    buyPlx5(screen);
    // In one batch, a pending update followed by an error update leaves the screen neither pending
    // nor busy.
    store.send({update("PLX5", PurchaseStatus::pending), update("PLX5", PurchaseStatus::error)});
    settle();
    EXPECT_FALSE(screen->purchasePending());
    EXPECT_FALSE(screen->isBusy());
    EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("LoadingOverlay")), nullptr);
    EXPECT_EQ(current(), screen); // usable again

    store.calls.clear();
    // A canceled update marked as pending completion is completed with the store, and the screen
    // closes without any confirmation.
    store.send({update("PLX5", PurchaseStatus::canceled, true)});
    ASSERT_TRUE(waitUntil([&] { return current() != screen; }));
    EXPECT_EQ(store.calls, QStringList{QStringLiteral("complete PLX5")});
    EXPECT_EQ(navigator()->depth(), 2);
    EXPECT_TRUE(to(kConfirm).empty());
}

TEST_F(StorePurchase, AnUnknownProductIsOnlyKeptAndItsCardBuysNothing)
{
    // GIFT1 has no plan of its own, so its purchase is only kept and completed.
    store.answer.products = {product("PLX1", 0.99), product("GIFT1", 2.99)};
    InAppPurchaseScreen *screen = open();
    store.send({update("GIFT1", PurchaseStatus::purchased, true)});
    ASSERT_TRUE(waitUntil([&] { return screen->purchases().size() == 1u; }));
    settle();
    // Rebuilds the cards from the current state before the GIFT1 card is clicked.
    screen->rebuild();
    settle();
    EXPECT_EQ(store.callsStartingWith(QStringLiteral("complete")), QStringList{QStringLiteral("complete GIFT1")});
    EXPECT_TRUE(to(kConfirm).empty());
    buy(screen, "GIFT1");
    settle();
    // Clicking that card sends no registration.
    EXPECT_TRUE(to(kRegister).empty());
}

TEST_F(StorePurchase, AFailedReceiptCheckStillConfirmsThePayment)
{
    // The receipt check fails, yet the payment is still confirmed.
    backend.on("POST", kReceipt, dropped());
    app().vin.clear();
    InAppPurchaseScreen *screen = open();
    buyPlx5(screen);
    store.send({update("PLX5", PurchaseStatus::purchased)});
    ASSERT_TRUE(waitUntil([&] { return currentIs<MainPage>(); }));
    EXPECT_EQ(to(kConfirm).size(), 1u);
}

TEST_F(StorePurchase, AnUnconfirmedPaymentIsToldNotHidden)
{
    // An error status, a 500 and a dropped connection each leave the payment unconfirmed.
    for (const Answer &refusal : {answer(Json{{"status", "error"}}), answer(500, "no"), dropped()}) {
        backend.clear();
        backend.on("POST", kConfirm, refusal);
        InAppPurchaseScreen *screen = open();
        buyPlx5(screen);
        store.send({update("PLX5", PurchaseStatus::purchased)});
        ASSERT_TRUE(waitUntil([&] { return dialog() != nullptr; }));
        EXPECT_EQ(dialog()->objectName(), QStringLiteral("unconfirmedDialog"));
        EXPECT_TRUE(dialog()->messageLabel()->text().contains(QStringLiteral("live chat")));
        EXPECT_FALSE(screen->isBusy());
        EXPECT_TRUE(to(kSearchPage).empty()); // no success page
        // This button returns to the store screen; pop and the cleared calls prepare the next
        // pass.
        click(dialog(), "unconfirmedButton");
        settle();
        EXPECT_EQ(current(), screen);
        navigator()->pop();
        settle();
        store.calls.clear();
    }
}

TEST(ReceiptStatus, KnownCodesAreExplainedOthersAreEmpty)
{
    // Only codes 21000 to 21010 have a text; 0 and 21011 give an empty string.
    EXPECT_TRUE(InAppPurchaseScreen::receiptStatusText(0).isEmpty());
    EXPECT_TRUE(InAppPurchaseScreen::receiptStatusText(21011).isEmpty());
    for (int code = 21000; code <= 21010; ++code)
        EXPECT_FALSE(InAppPurchaseScreen::receiptStatusText(code).isEmpty()) << code;
}
