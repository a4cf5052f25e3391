// The card checkout against the stand-in services: the requests of every path
// as they arrive (paths, headers, fields), the price and coupon arithmetic, the
// routes after a paid, an existing or a failed order, and that card data goes
// only to the card-token endpoint over HTTPS.

#include "tests/checkout/checkout_support.h"

#include "app/main_page.h"
#include "models/report.h"
#include "pages/generate_report_screen.h"
#include "pages/korvo_support_screen.h"
#include "pages/success_page.h"

#include "widgets/korvo_appbar.h"
#include "widgets/primary_button.h"
#include "sardel/ui/translations.h"
#include "tests/support/ink.h"

#include <QTextLayout>

using namespace korvo;
using namespace korvo::test;

namespace {

// Reads the shown price from the row named "summaryPrice". When the row or its value label is
// missing, it returns "<absent>", so an EXPECT_EQ fails with a readable value and no null is
// dereferenced.
QString summaryPrice(CheckoutScreen *screen)
{
    auto *row = screen->findChild<QWidget *>(QStringLiteral("summaryPrice"));
    auto *value = row ? row->findChild<QLabel *>(QStringLiteral("summaryValue")) : nullptr;
    return value ? value->text() : QStringLiteral("<absent>");
}

// Collects the text of every summary label first and of every value after it. A credit plan
// therefore reads {"Type:", "Price:", "CREDIT", "$20.0"}, not label and value in pairs.
QStringList summaryLabels(CheckoutScreen *screen)
{
    QStringList labels;
    for (QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("summaryLabel")))
        labels << label->text();
    for (QLabel *label : screen->findChildren<QLabel *>(QStringLiteral("summaryValue")))
        labels << label->text();
    return labels;
}

// A VIN set into a sentence, kept left to right in every language.
QString isolated(const QString &vin)
{
    // Wraps the VIN in the Unicode left-to-right isolate and pop-directional-isolate marks. The
    // existing-order test searches the success message for this exact wrapped form, so the message
    // must put the same two marks around the VIN.
    return QChar(0x2066) + vin + QChar(0x2069);
}

// Adds the Pay press, coupon entry and current-screen check. Members used without qualification,
// such as backend, cardToken, clock and navigator(), come from CheckoutTest.
class Checkout : public CheckoutTest
{
protected:
    // A press of Pay, also while a toast lies over it.
    static void pay(CheckoutScreen *screen)
    {
        // The button is found by object name and click() is called on the widget itself, with no
        // mouse event at a screen position. A toast drawn over the button therefore cannot take
        // the press.
        auto *button = screen->findChild<PrimaryButton *>(QStringLiteral("pay"));
        ASSERT_NE(button, nullptr);
        button->click();
    }

    void applyCoupon(CheckoutScreen *screen, const QString &code)
    {
        // Focus comes first so the key clicks go into the coupon field as typed. An empty code
        // types nothing, and Apply is then pressed on an empty field; the empty-coupon case and
        // the layout test rely on this.
        screen->couponField()->setFocus();
        QTest::keyClicks(screen->couponField(), code);
        click(screen, "applyCoupon");
    }

    // current() can be null between screens, so it is checked before its object name is read.
    bool showsScreen(const char *name) const { return current() && current()->objectName() == QLatin1String(name); }
};

} // namespace

TEST_F(Checkout, ACreditPurchaseSendsEachRequestAsGivenAndEndsOnTheFrame)
{
    // Opening the checkout already registers the order, so the registration is checked before any
    // card is typed.
    CheckoutScreen *screen = openCheckout(plan(20));
    EXPECT_EQ(summaryLabels(screen), strings({"Type:", "Price:", "CREDIT", "$20.0"}));

    const std::vector<RecordedRequest> registrations = requestsTo(backend, kRegister);
    ASSERT_EQ(registrations.size(), 1u);
    EXPECT_EQ(registrations[0].method, "POST");
    EXPECT_EQ(registrations[0].header("User-Agent"), "Korvo test agent");
    // The registration carries the app's own User-Agent but no bearer header.
    EXPECT_FALSE(registrations[0].hasHeader("bearer"));
    // With no coupon, the form sends an empty coupon and the literal "null" as the discount. A
    // credit plan sends "CREDIT" in the vin field.
    EXPECT_EQ(registrations[0].form(), form({{"email", kEmail},
                                             {"vin", "CREDIT"},
                                             {"phone", "5551234"},
                                             {"lookup", "nolookup"},
                                             {"coupon", ""},
                                             {"discount", "null"},
                                             {"cart_plan", "P5"}}));
    // The uid comes from the registration answer and is stored on the app before any payment.
    EXPECT_EQ(app().firebaseUid, QStringLiteral("uid-new"));

    typeCard(screen);
    pay(screen);
    ASSERT_TRUE(waitUntil([&] { return showsScreen("MainPage"); }));

    const std::vector<RecordedRequest> tokens = requestsTo(cardToken, kToken);
    ASSERT_EQ(tokens.size(), 1u);
    // The card-token service is reached only over https. CardDataGoesNowhereButHttps shows that a
    // plain-scheme service gets nothing.
    EXPECT_TRUE(cardToken.url().startsWith(QStringLiteral("https://")));
    // Unlike the backend calls, the card request is sent neither with the app's User-Agent nor
    // with a bearer header.
    EXPECT_NE(tokens[0].header("User-Agent"), "Korvo test agent");
    EXPECT_FALSE(tokens[0].hasHeader("bearer"));
    // The year goes as two digits. The number goes as kCardDigits, not as the typed kCardNumber.
    EXPECT_EQ(tokens[0].form(), form({{"card_number", kCardDigits},
                                      {"name", "Ann Lee"},
                                      {"cvc", kCvc},
                                      {"exp_month", "12"},
                                      {"exp_year", "27"}}));

    const std::vector<RecordedRequest> payments = requestsTo(backend, kPayment);
    ASSERT_EQ(payments.size(), 1u);
    EXPECT_EQ(payments[0].header("User-Agent"), "Korvo test agent");
    // The payment form joins several sources. The price is formatted as calculateDiscount formats
    // it ("20.0"). The txn and tracking id come from the registration, and "tok_1" comes from the
    // card-token answer.
    EXPECT_EQ(payments[0].form(), form({{"price", "20.0"},
                                        {"product_type", "credit"},
                                        {"item_name", "5 credits"},
                                        {"email", kEmail},
                                        {"vin", "CREDIT"},
                                        {"txn", "txn-1"},
                                        {"tracking_id", "trk-9"},
                                        {"currency_sign", "$"},
                                        {"stripeToken", "tok_1"}}));
    EXPECT_EQ(navigator()->depth(), 1) << "the frame stands alone: none is left under it";
    EXPECT_EQ(app().selectedIndex, 0);
    // A credit order triggers no lookup in the local db.
    EXPECT_EQ(db().lookupCount, 0);
    // The credits bought are now on the profile. The -1 fallback makes a missing value fail the
    // check.
    EXPECT_EQ(app().userProfile.credits.value_or(-1), 5);
    expectNoCardDataLeft();
}

TEST_F(Checkout, AVinPurchaseWithACouponChargesTheRoundedPriceAndGoesOnToTheReport)
{
    app().setVin(kVin);
    app().currentLookup().showVehicle(buick());
    // The coupon answer gives its discount as the string "25". The re-registration below sends it
    // as "25.0".
    backend.on("POST", kCoupon, answer(couponAnswer("valid coupon", "25")));
    CheckoutScreen *screen = openCheckout(plan(19.99));
    EXPECT_EQ(summaryLabels(screen), strings({"VIN:", "Vehicle:", "Price:", kVin, "2017 Buick Enclave", "$19.99"}));

    // The leading space is typed on purpose: the coupon request must carry "SAVE25" trimmed.
    applyCoupon(screen, QStringLiteral(" SAVE25"));
    ASSERT_TRUE(waitUntil([&] { return screen->couponApplied() && !screen->isValidating(); }));
    settle();
    const std::vector<RecordedRequest> coupons = requestsTo(backend, kCoupon);
    ASSERT_EQ(coupons.size(), 1u);
    EXPECT_EQ(coupons[0].header("User-Agent"), "Korvo test agent");
    EXPECT_EQ(coupons[0].form(), form({{"coupon", "SAVE25"}, {"email", kEmail}}));
    const std::vector<RecordedRequest> registrations = requestsTo(backend, kRegister);
    // There are two registrations: one on opening, and a second once the coupon is accepted, now
    // carrying the coupon and its discount.
    ASSERT_EQ(registrations.size(), 2u);
    EXPECT_EQ(registrations[1].form(), form({{"email", kEmail},
                                             {"vin", kVin},
                                             {"phone", "5551234"},
                                             {"lookup", "nolookup"},
                                             {"coupon", "SAVE25"},
                                             {"discount", "25.0"},
                                             {"cart_plan", "P5"}}));
    // 19.99 less 25 % is 14.9925: the charge is in whole cents.
    EXPECT_EQ(summaryPrice(screen), QStringLiteral("$14.99"));
    // The tick at the field's end marks the accepted coupon.
    EXPECT_NE(screen->findChild<QLabel *>(QStringLiteral("couponTick")), nullptr);

    typeCard(screen);
    pay(screen);
    // A VIN order goes on to report generation, while a credit order ends on the main page.
    ASSERT_TRUE(waitUntil([&] { return showsScreen("GenerateReportScreen"); }));
    const std::vector<RecordedRequest> payments = requestsTo(backend, kPayment);
    ASSERT_EQ(payments.size(), 1u);
    // The charge is the rounded summary price, not 14.9925.
    EXPECT_EQ(formValue(payments[0], QStringLiteral("price")), QStringLiteral("14.99"));
    EXPECT_EQ(formValue(payments[0], QStringLiteral("vin")), kVin);
    EXPECT_EQ(app().selectedIndex, 0);
    expectNoCardDataLeft();
}

// Each row holds a price, an optional discount percentage and the string calculateDiscount must
// return. For example, 10 less 33.333 % is 6.6667, giving "6.67". A 150 % discount floors at
// "0.0", and a negative discount leaves "20.0". 0.005 rounds up to "0.01", 19.999 rounds to
// "20.0", and a negative price gives "0.0". Whole amounts keep one decimal.
TEST_F(Checkout, PriceArithmetic)
{
    const struct
    {
        double price;
        std::optional<double> discount;
        const char *expected;
    } cases[] = {
        {20, std::nullopt, "20.0"}, {19.99, std::nullopt, "19.99"}, {19.99, 25, "14.99"}, {19.99, 100, "0.0"},
        {20, 150, "0.0"},           {20, -10, "20.0"},              {10, 33.333, "6.67"}, {0.005, std::nullopt, "0.01"},
        {19.999, std::nullopt, "20.0"}, {-5, std::nullopt, "0.0"},
    };
    // The message prints the price and the discount, with no discount shown as 0, so a failing row
    // can be found.
    for (const auto &c : cases)
        EXPECT_EQ(CheckoutScreen::calculateDiscount(c.price, c.discount), QString::fromLatin1(c.expected))
            << c.price << " less " << c.discount.value_or(0);
}

TEST_F(Checkout, CouponAnswersAndWhatTheRowShows)
{
    // typed is the field text. answer is the backend reply; none means no coupon request is
    // expected. error is the message under the field, fieldEnd the control at the field's end, and
    // applied whether the discount took effect.
    const struct
    {
        const char *name;
        QString typed;
        std::optional<Answer> answer;
        const char *error;
        const char *fieldEnd; // the control at the field's end
        bool applied;
    } cases[] = {
        {"valid", QStringLiteral("SAVE"), answer(couponAnswer("valid coupon", 100)), nullptr, "couponTick", true},
        {"refused", QStringLiteral("SAVE"), answer(couponAnswer("expired", "10")), "Invalid coupon", "couponClear", false},
        {"status 500", QStringLiteral("SAVE"), answer(500, "oops"), "Invalid coupon", "couponClear", false},
        {"dropped", QStringLiteral("SAVE"), dropped(), "An error occured, try again later.", "couponClear", false},
        {"empty", QString(), std::nullopt, "Enter a coupon code.", nullptr, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Recorded requests are cleared so the counts below see this case alone.
        backend.clear();
        if (c.answer)
            backend.on("POST", kCoupon, *c.answer);
        CheckoutScreen *screen = openCheckout(plan(20));
        applyCoupon(screen, c.typed);
        // Waits for validation to end and for the registration count. An accepted coupon
        // re-registers, making two registrations; a failed or absent one leaves only the opening
        // registration.
        ASSERT_TRUE(waitUntil([&] { return !screen->isValidating() && count(backend, kRegister) == (c.applied ? 2u : 1u); }));
        settle();
        EXPECT_EQ(screen->couponError().value_or(QString()), c.error ? QString::fromLatin1(c.error) : QString());
        EXPECT_EQ(count(backend, kCoupon), c.answer ? 1u : 0u);
        // Each of the tick and the clear button must appear exactly when the case names it, so
        // never both at once.
        for (const char *end : {"couponTick", "couponClear"})
            EXPECT_EQ(screen->findChild<QWidget *>(QString::fromLatin1(end)) != nullptr,
                      c.fieldEnd && std::string(c.fieldEnd) == end)
                << end;
        EXPECT_EQ(summaryPrice(screen), QString::fromLatin1(c.applied ? "$0.0" : "$20.0"));
    }
}

TEST_F(Checkout, AClearedOrChangedCouponDropsItsDiscount)
{
    // The valid answer halves the price, so $20.0 becomes $10.0 before the coupon is dropped.
    backend.on("POST", kCoupon, answer(couponAnswer("valid coupon", "50")));
    // Each way of dropping the coupon must undo the discount and register again without it.
    for (const char *how : {"edited", "cleared"}) {
        SCOPED_TRACE(how);
        backend.clear();
        CheckoutScreen *screen = openCheckout(plan(20));
        applyCoupon(screen, QStringLiteral("HALF"));
        ASSERT_TRUE(waitUntil([&] { return screen->couponApplied() && !screen->isValidating(); }));
        settle();
        EXPECT_EQ(summaryPrice(screen), QStringLiteral("$10.0"));

        if (std::string(how) == "edited") {
            // A Backspace turns "HALF" into "HAL", a code that was never checked, and that alone
            // drops the discount.
            QTest::keyClick(screen->couponField(), Qt::Key_Backspace);
        } else {
            // The clear button shows for a coupon that failed; a second, refused
            // coupon puts it there.
            backend.on("POST", kCoupon, answer(couponAnswer("expired", "0")));
            screen->couponField()->setText(QStringLiteral("HALF"));
            click(screen, "applyCoupon");
            ASSERT_TRUE(waitUntil([&] { return !screen->isValidating(); }));
            settle();
            click(screen, "couponClear");
            // The valid answer is set back after the clear.
            backend.on("POST", kCoupon, answer(couponAnswer("valid coupon", "50")));
        }
        // Waits for the third registration, the one without the coupon, and for a transaction id,
        // so Pay has an order to go on with.
        ASSERT_TRUE(waitUntil([&] { return count(backend, kRegister) == 3u && !screen->transactionId().isEmpty(); }));
        settle();
        EXPECT_FALSE(screen->discount().has_value());
        EXPECT_FALSE(screen->couponApplied());
        EXPECT_EQ(summaryPrice(screen), QStringLiteral("$20.0"));
        const RecordedRequest again = requestsTo(backend, kRegister).back();
        // The latest registration sends an empty coupon and a "null" discount, and the payment
        // below charges the full "20.0".
        EXPECT_EQ(formValue(again, QStringLiteral("coupon")), QString());
        EXPECT_EQ(formValue(again, QStringLiteral("discount")), QStringLiteral("null"));

        typeCard(screen);
        pay(screen);
        ASSERT_TRUE(waitUntil([&] { return count(backend, kPayment) == 1u; }));
        EXPECT_EQ(formValue(requestsTo(backend, kPayment).front(), QStringLiteral("price")), QStringLiteral("20.0"));
        ASSERT_TRUE(waitUntil([&] { return showsScreen("MainPage"); }));
    }
}

// The field's end and the message under it tell of the code that was checked:
// an edited code has not been, whether the checked one was valid, refused, or
// still being checked when the edit came.
TEST_F(Checkout, TheCouponsTickAndClearButtonFollowTheCodeInTheField)
{
    const struct
    {
        const char *name;
        Answer answer;
        // Set when the field is edited while the delayed answer is still pending.
        bool editWhileChecking;
    } cases[] = {
        {"valid", answer(couponAnswer("valid coupon", "50")), false},
        {"refused", answer(couponAnswer("expired", "0")), false},
        {"valid, edited while checked", delayed(answer(couponAnswer("valid coupon", "50")), 400), true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clear();
        backend.on("POST", kCoupon, c.answer);
        CheckoutScreen *screen = openCheckout(plan(20));
        applyCoupon(screen, QStringLiteral("HALF"));
        if (c.editWhileChecking) {
            // If the check had already ended, the edit would come after the answer and this case
            // would test the plain path instead.
            ASSERT_TRUE(screen->isValidating());
            QTest::keyClicks(screen->couponField(), QStringLiteral("X"));
        }
        ASSERT_TRUE(waitUntil([&] { return !screen->isValidating() && count(backend, kCoupon) == 1u; }));
        settle();
        if (!c.editWhileChecking) {
            // What the checked code earned shows beside it, until it is edited.
            const bool valid = std::string(c.name) == "valid";
            if (valid) {
                ASSERT_TRUE(waitUntil([&] { return screen->couponApplied(); }));
            }
            settle();
            EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("couponTick")) != nullptr, valid);
            EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("couponClear")) != nullptr, !valid);
            screen->couponField()->setFocus();
            // Every path ends with "HALFX" in the field, one letter past the code that was
            // checked.
            QTest::keyClicks(screen->couponField(), QStringLiteral("X"));
        }
        // A transaction id again means the registration without the coupon has completed.
        ASSERT_TRUE(waitUntil([&] { return !screen->transactionId().isEmpty(); }));
        settle();
        EXPECT_EQ(screen->couponField()->text(), QStringLiteral("HALFX"));
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("couponTick")), nullptr);
        EXPECT_EQ(screen->findChild<QWidget *>(QStringLiteral("couponClear")), nullptr);
        EXPECT_FALSE(screen->couponError().has_value());
        EXPECT_FALSE(screen->discount().has_value());
        EXPECT_FALSE(screen->couponApplied());
        EXPECT_EQ(summaryPrice(screen), QStringLiteral("$20.0"));
        // The order is registered without the coupon before Pay can go on.
        const RecordedRequest last = requestsTo(backend, kRegister).back();
        EXPECT_EQ(formValue(last, QStringLiteral("discount")), QStringLiteral("null"));
        // Replaces the stack with a bare label so the next case opens its checkout from a clean
        // navigator.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("frame")));
        settle();
    }
}

TEST_F(Checkout, PayDoesNothingUntilTheFormAndTheRegistrationAreComplete)
{
    // The registration never answers, so the checkout never gets its transaction.
    backend.on("POST", kRegister, hanging());
    CheckoutScreen *screen = openCheckout(plan(20), false);
    ASSERT_TRUE(waitUntil([&] { return count(backend, kRegister) == 1u; }));
    // With an empty form, Pay only flags the card number field.
    pay(screen);
    EXPECT_EQ(screen->cardForm()->numberField()->error(), QStringLiteral("Enter a card number"));
    typeCard(screen);
    // Even a complete card is refused here. Pay starts nothing until the registration has
    // answered, so no token request goes out.
    pay(screen);
    settle();
    EXPECT_FALSE(screen->isPaying());
    EXPECT_EQ(count(cardToken, kToken), 0u);
}

TEST_F(Checkout, ASecondPressWhilePayingDoesNothing)
{
    // The payment never answers, so the checkout stays in its paying state.
    backend.on("POST", kPayment, hanging());
    CheckoutScreen *screen = openCheckout(plan(20));
    typeCard(screen);
    pay(screen);
    ASSERT_TRUE(waitUntil([&] { return count(backend, kPayment) == 1u; }));
    settle();
    // The Pay button shows its loading state while the payment is pending.
    EXPECT_TRUE(screen->findChild<PrimaryButton *>(QStringLiteral("pay"))->isLoading());
    // A second press brings no second token request and no second payment.
    pay(screen);
    settle();
    EXPECT_EQ(count(cardToken, kToken), 1u);
    EXPECT_EQ(count(backend, kPayment), 1u);
}

TEST_F(Checkout, CardTokenFailuresLeaveTheCheckoutReady)
{
    // Built once and used for both the 500 and the 402 answers.
    Json withMessage = Json::object();
    withMessage["message"] = "Your card number is incorrect.";
    const struct
    {
        const char *name;
        Answer answer;
        const char *toast;
    } cases[] = {
        {"500 with a message", answer(withMessage, 500), "Your card number is incorrect."},
        {"500 without", answer(Json::object(), 500), "An error occured, try again later."},
        {"402", answer(withMessage, 402), nullptr},
        {"200 without id", answer(Json::object()), nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new https service for each case, so its count starts at zero. pointDeploymentAt sends
        // card-token calls to it and keeps backend and middleware; the third slot is null.
        StandIn token(StandIn::Scheme::Https);
        token.on("POST", kToken, c.answer);
        pointDeploymentAt(StandIns{&backend, &middleware, nullptr, &token});
        CheckoutScreen *screen = openCheckout(plan(20));
        typeCard(screen);
        pay(screen);
        // Waits until the token request has arrived and paying has ended.
        ASSERT_TRUE(waitUntil([&] { return count(token, kToken) == 1u && !screen->isPaying(); }));
        settle();
        EXPECT_EQ(toasts(), c.toast ? QStringList{QString::fromLatin1(c.toast)} : QStringList{});
        // No payment follows a failed token, and the checkout stays the current screen.
        EXPECT_EQ(count(backend, kPayment), 0u);
        EXPECT_EQ(current(), screen);
        // The clock moves 3000 ms between cases; each case expects toasts() to hold only its own
        // toast.
        clock.advance(3000);
    }
    expectNoCardDataLeft();
}

TEST_F(Checkout, CardDataGoesNowhereButHttps)
{
    // A StandIn built without Scheme::Https takes the card-token place.
    StandIn plain;
    pointDeploymentAt(StandIns{&backend, &middleware, nullptr, &plain});
    CheckoutScreen *screen = openCheckout(plan(20));
    typeCard(screen);
    pay(screen);
    // The refusal is reported through the crash-log endpoint, so the test waits for that request
    // and for paying to end.
    ASSERT_TRUE(waitUntil([&] { return count(backend, kCrashLog) == 1u && !screen->isPaying(); }));
    settle();
    // The plain service receives no request at all.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(count(backend, kPayment), 0u);
    EXPECT_TRUE(toasts().contains(QStringLiteral("An error occured, try again later.")));
    // The logged line carries the "payment btn error: " prefix.
    EXPECT_TRUE(formValue(requestsTo(backend, kCrashLog).front(), QStringLiteral("log")).contains(QStringLiteral("payment btn error: ")));
    expectNoCardDataLeft();
}

TEST_F(Checkout, AnAnswerEchoingTheCardIsScrubbedFromTheCrashLog)
{
    // The token answer is a 200 whose body repeats the typed card details but gives no token, so
    // the failure goes to the crash log.
    cardToken.on("POST", kToken, answer(200, "card 4242424242424242 cvc 987 exp 12/27 refused"));
    CheckoutScreen *screen = openCheckout(plan(20));
    typeCard(screen);
    pay(screen);
    ASSERT_TRUE(waitUntil([&] { return count(backend, kCrashLog) == 1u && !screen->isPaying(); }));
    EXPECT_EQ(count(backend, kPayment), 0u);
    expectNoCardDataLeft();
}

TEST_F(Checkout, ADeclinedCardKeepsTheCardDataForAnotherTry)
{
    // Queued answers are used in order: a decline for the first Pay, then success for the second.
    backend.onQueue("POST", kPayment, {answer(paymentAnswer("failed", "Your card was declined.")),
                                       answer(paymentAnswer("success"))});
    CheckoutScreen *screen = openCheckout(plan(20));
    typeCard(screen);
    pay(screen);
    ASSERT_TRUE(waitUntil([&] { return navigator()->hasDialog(); }));
    EXPECT_EQ(dialogText("title"), QStringLiteral("Payment error"));
    EXPECT_EQ(dialogText("message"), QStringLiteral("Your card was declined."));
    EXPECT_FALSE(screen->isPaying());
    // After a decline, the typed card number stays in its field.
    EXPECT_EQ(screen->cardForm()->numberField()->text(), kCardNumber);
    // The dialog's "tryAnotherCard" button only closes the dialog and leaves the checkout current.
    click(dialog(), "tryAnotherCard");
    settle();
    EXPECT_FALSE(navigator()->hasDialog());
    EXPECT_EQ(current(), screen);

    // Pay again without retyping: the kept card goes through, the order ends on the main page, and
    // there are two payments in all.
    pay(screen);
    ASSERT_TRUE(waitUntil([&] { return showsScreen("MainPage"); }));
    EXPECT_EQ(count(backend, kPayment), 2u);
}

TEST_F(Checkout, APaymentWithoutAClearAnswerSaysSoAndIsNotChargedAgain)
{
    const struct
    {
        const char *name;
        Answer answer;
    } cases[] = {{"dropped", dropped()}, {"status 502", answer(502, "Bad gateway")}, {"not JSON", answer(200, "<html>")}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clear();
        backend.on("POST", kPayment, c.answer);
        CheckoutScreen *screen = openCheckout(plan(20));
        typeCard(screen);
        pay(screen);
        ASSERT_TRUE(waitUntil([&] { return navigator()->hasDialog(); }));
        EXPECT_EQ(dialogText("title"), QStringLiteral("Payment status unknown"));
        EXPECT_TRUE(dialogText("message").contains(QStringLiteral("do not pay again")));
        EXPECT_FALSE(screen->isPaying());
        // The credits are asked for at once, in case the charge went through.
        EXPECT_TRUE(waitUntil([&] { return count(backend, kSearchPage) >= 1u; }));

        // The support screen is pushed over the checkout, and popping it returns to the same
        // checkout instance.
        click(dialog(), "contactSupport");
        ASSERT_TRUE(waitUntil([&] { return current() && qobject_cast<KorvoSupportScreen *>(current()); }));
        navigator()->pop();
        settle();
        ASSERT_EQ(current(), screen);
        // Pay on this screen only shows the notice again, with no second token or payment request.
        pay(screen);
        settle();
        EXPECT_TRUE(navigator()->hasDialog());
        EXPECT_EQ(count(backend, kPayment), 1u);
        EXPECT_EQ(count(cardToken, kToken), 1u);
        // The dialog is closed and the card-token recordings cleared, so the next case counts from
        // zero.
        navigator()->closeDialog();
        cardToken.clear();
    }
}

// The charge may have gone through: Pay stays blocked on this screen, but the
// notice lets go (Escape, its close button) and the screen can be left, after
// which the credits are asked for again so the frame shows what happened.
TEST_F(Checkout, APaymentStatusUnknownLetsTheUserGoAndRefreshesTheCredits)
{
    // A 502 leaves every payment's outcome unknown.
    backend.on("POST", kPayment, answer(502, "Bad gateway"));
    CheckoutScreen *screen = openCheckout(plan(20));
    typeCard(screen);
    // One screen serves both passes; the counts after the loop show that the second Pay only
    // reopened the notice.
    for (const char *how : {"escape", "close button"}) {
        SCOPED_TRACE(how);
        pay(screen);
        ASSERT_TRUE(waitUntil([&] { return navigator()->hasDialog(); }));
        EXPECT_EQ(dialogText("title"), QStringLiteral("Payment status unknown"));
        if (std::string(how) == "escape")
            QTest::keyClick(dialog(), Qt::Key_Escape);
        else
            click(dialog(), "closeOutcomeUnknown");
        settle();
        EXPECT_FALSE(navigator()->hasDialog());
        EXPECT_EQ(current(), screen);
    }
    EXPECT_EQ(count(backend, kPayment), 1u);
    EXPECT_EQ(count(cardToken, kToken), 1u);

    // Each notice asked for the credits once; by the time the user leaves, the
    // back end knows of the charge.
    ASSERT_TRUE(waitUntil([&] { return count(backend, kSearchPage) == 2u && app().userCredits == 5; }));
    settle();
    // The summary now answers 7 credits, so the refresh after leaving shows as a change from 5.
    backend.on("POST", kSearchPage, answer(searchPage(7)));
    const std::size_t before = count(backend, kSearchPage);
    auto *bar = screen->findChild<KorvoAppBar *>();
    ASSERT_NE(bar, nullptr);
    // Going back through the app bar leaves the checkout and asks for the summary once more.
    QTest::mouseClick(bar->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return app().userCredits == 7; }));
    EXPECT_GT(count(backend, kSearchPage), before);
    // The screen under the checkout is the QLabel reading "frame".
    auto *frame = qobject_cast<QLabel *>(current());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->text(), QStringLiteral("frame"));
}

TEST_F(Checkout, APaidOrderWhoseRefreshFailsStillSaysPaidAndRetries)
{
    // Every account summary request fails with 500 at first.
    backend.on("POST", kSearchPage, answer(500, "Error"));
    CheckoutScreen *screen = openCheckout(plan(20));
    typeCard(screen);
    pay(screen);
    // After payment the checkout is left, and the first refresh has been asked for.
    ASSERT_TRUE(waitUntil([&] { return count(backend, kSearchPage) >= 1u && current() != screen; }));
    settle();
    // The toast reports the payment as done even though the refresh failed.
    EXPECT_TRUE(toasts().contains(
        QStringLiteral("Your payment went through. Your credits will show as soon as your account has refreshed.")));
    ASSERT_TRUE(waitUntil([&] { return showsScreen("MainPage"); }));
    settle();
    // Baseline, so only requests made from here on are compared.
    const std::size_t before = count(backend, kSearchPage);

    // The account summary is asked for again until it comes, then no more (the
    // frame's own pages may ask for it too, so only growth and rest are counted).
    clock.advance(CheckoutScreen::kRefreshRetryMs);
    ASSERT_TRUE(waitUntil([&] { return count(backend, kSearchPage) > before; }));
    settle();
    backend.on("POST", kSearchPage, answer(searchPage(5)));
    // The next retry is set once the refused answer has come back, which a busy
    // machine may take a while to deliver: time moves on until the refresh lands.
    const auto refreshedNow = [&] { return app().userProfile.credits.value_or(-1) == 5; };
    // At most ten steps, each advancing one retry period and waiting up to 1000 ms for the
    // credits.
    for (int step = 0; step < 10 && !refreshedNow(); ++step) {
        clock.advance(CheckoutScreen::kRefreshRetryMs);
        waitUntil(refreshedNow, 1000);
    }
    ASSERT_TRUE(refreshedNow());
    settle();
    const std::size_t refreshed = count(backend, kSearchPage);
    // Three more retry periods bring no further summary request: retries stop once the refresh
    // lands.
    clock.advance(CheckoutScreen::kRefreshRetryMs * 3);
    settle();
    EXPECT_EQ(count(backend, kSearchPage), refreshed);
    // The payment was made only once.
    EXPECT_EQ(count(backend, kPayment), 1u);
}

TEST_F(Checkout, RegistrationFailuresReturnToOneFrame)
{
    // A registration answer with its "user" object removed.
    Json noUser = registration();
    noUser.erase("user");
    const struct
    {
        const char *name;
        Answer answer;
        // message and button are the dialog's text and the button clicked to leave it. overlay is
        // whether the busy cover stays shown, and crashLog whether the failure is logged.
        const char *message;
        const char *button;
        bool overlay;
        bool crashLog;
    } cases[] = {
        {"status 500", answer(500, "Error"), "Email validation error ocurred.", "goBackButton", true, false},
        {"dropped", dropped(), "error_occured", "errbtn", true, true},
        {"not JSON", answer(200, "Error"), "error_occured", "errbtn", true, true},
        {"no user", answer(noUser), "error_occured", "errbtn", true, true},
        {"no user id", answer(registration("txn-1", nullptr)), "error_occured", "errbtn", false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        backend.clear();
        backend.on("POST", kRegister, c.answer);
        // A fresh MainPage with the checkout pushed straight on top, so the depth afterwards shows
        // that both checkout and dialog are gone.
        navigator()->pushAndRemoveAll(new MainPage);
        auto *screen = new CheckoutScreen(plan(20));
        navigator()->push(screen);
        ASSERT_TRUE(waitUntil([&] { return navigator()->hasDialog(); }));
        settle();
        EXPECT_EQ(dialogText("title"), QStringLiteral("Error"));
        EXPECT_EQ(dialogText("message"), QString::fromLatin1(c.message));
        EXPECT_EQ(screen->overlayShown(), c.overlay);
        if (c.crashLog) {
            ASSERT_TRUE(waitUntil([&] { return count(backend, kCrashLog) == 1u; }));
            EXPECT_TRUE(formValue(requestsTo(backend, kCrashLog).front(), QStringLiteral("log")).contains(QStringLiteral("payment error: ")));
        }
        // The dialog lies above the busy cover: a click at its button reaches it.
        clickWhereItShows(dialog(), c.button);
        settle();
        // After the button, MainPage alone remains on the stack.
        EXPECT_EQ(navigator()->depth(), 1);
        EXPECT_TRUE(showsScreen("MainPage"));
    }
}

// The way back is to the right in Arabic: the dialog's "Go back" arrow is
// drawn turned round there exactly once, and as it is in English.
TEST_F(Checkout, TheDialogsGoBackArrowPointsTheWayBackInEveryDirection)
{
    // A 500 registration brings up the dialog that holds goBackButton.
    backend.on("POST", kRegister, answer(500, "Error"));
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        // The locale is set on each pass, and the icon label must be right to left only in the
        // Arabic pass.
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        navigator()->pushAndRemoveAll(new MainPage);
        navigator()->push(new CheckoutScreen(plan(20)));
        ASSERT_TRUE(waitUntil([&] { return navigator()->hasDialog(); }));
        settle();
        QWidget *button = dialog()->findChild<QWidget *>(QStringLiteral("goBackButton"));
        QLabel *icon = iconLabelOf(button);
        ASSERT_NE(icon, nullptr);
        EXPECT_EQ(icon->isRightToLeft(), arabic);
        const IconGlyph arrow{glyphs::arrowLeft()};
        // glyphWay compares the grabbed icon image with the arrow glyph drawn at size 96, both as
        // drawn and turned round. Both measures are printed if the check fails.
        const GlyphWay way = glyphWay(icon->grab().toImage(), arrow.text(), arrow.font(96));
        EXPECT_TRUE(arabic ? drawnTurned(way) : drawnPlain(way)) << way.asDrawn << " / " << way.turned;
        // Leaving by the button means the next pass starts from MainPage again.
        clickWhereItShows(dialog(), "goBackButton");
        settle();
    }
}

TEST_F(Checkout, AnExistingOrderSkipsThePayment)
{
    app().setVin(kVin);
    app().currentLookup().showVehicle(buick());
    // The registration answers "exists", so no card is asked for.
    backend.on("POST", kRegister, answer(registration("exists")));

    // A report in the stored copy: to the reports page.
    Report report;
    report.vin = kVin.toStdString();
    db().setHistoryReports({report});
    CheckoutScreen *screen = openCheckout(plan(20), false);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SuccessPage *>(current()) != nullptr; }));
    // The success message names the VIN inside the isolate marks and breaks the line right after
    // it.
    EXPECT_NE(textOf(current(), "successMessage").indexOf(QStringLiteral("Report exists ") + isolated(kVin) + QStringLiteral("\n")), -1);
    ASSERT_TRUE(waitUntil([&] { return showsScreen("MainPage"); }));
    // Tab 1 is selected with the reports shown.
    EXPECT_EQ(app().selectedIndex, 1);
    EXPECT_TRUE(app().showReports);
    EXPECT_EQ(count(cardToken, kToken), 0u);
    Q_UNUSED(screen)

    // No report anywhere: on to the report.
    db().setHistoryReports({});
    // Reset so the second half starts with reports not shown.
    app().setShowReports(false);
    openCheckout(plan(20), false);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SuccessPage *>(current()) != nullptr; }));
    // Without a report, the VIN shows in parentheses and the route goes to report generation,
    // still on tab 1.
    EXPECT_NE(textOf(current(), "successMessage").indexOf(QStringLiteral("(") + isolated(kVin) + QStringLiteral(") \n")), -1);
    ASSERT_TRUE(waitUntil([&] { return showsScreen("GenerateReportScreen"); }));
    EXPECT_EQ(app().selectedIndex, 1);
    EXPECT_EQ(count(backend, kPayment), 0u);
}

// A pasted card whose expiry has a four-digit year and whose CVC has a stray
// letter: filtered before it is cut, the year in its two-digit form.
TEST_F(Checkout, APastedExpiryWithAFullYearIsSentWithTwoDigits)
{
    CheckoutScreen *screen = openCheckout(plan(20));
    CustomStripeForm *card = screen->cardForm();
    QTest::keyClicks(card->nameField()->lineEdit(), QStringLiteral("Ann Lee"));
    QTest::keyClicks(card->numberField()->lineEdit(), kCardNumber);
    // insert() puts the whole text in at once, as a paste would, rather than key by key.
    card->expiryField()->lineEdit()->insert(QStringLiteral("12/2027"));
    card->cvcField()->lineEdit()->insert(QStringLiteral("9a8765"));
    pay(screen);
    ASSERT_TRUE(waitUntil([&] { return count(cardToken, kToken) == 1; }));
    const std::vector<RecordedRequest> tokens = requestsTo(cardToken, kToken);
    // "9a8765" loses its letter, becoming "98765", and is cut to four digits, "9876". "12/2027"
    // becomes month "12" and year "27".
    EXPECT_EQ(tokens[0].form(), form({{"card_number", kCardDigits},
                                      {"name", "Ann Lee"},
                                      {"cvc", "9876"},
                                      {"exp_month", "12"},
                                      {"exp_year", "27"}}));
}

// Credits belong to no VIN: an order of them that exists already leads to the
// frame alone, never to a report generation for no VIN.
TEST_F(Checkout, AnExistingCreditOrderLeadsToTheFrame)
{
    // An empty VIN makes this a credit order.
    app().setVin(QString());
    backend.on("POST", kRegister, answer(registration("exists")));
    openCheckout(plan(20), false);
    ASSERT_TRUE(waitUntil([&] { return qobject_cast<SuccessPage *>(current()) != nullptr; }));
    // The message is exactly "Order exists", with no VIN in it.
    EXPECT_EQ(textOf(current(), "successMessage"), QStringLiteral("Order exists"));
    ASSERT_TRUE(waitUntil([&] { return showsScreen("MainPage"); }));
    settle();
    EXPECT_EQ(navigator()->depth(), 1);
    // The path is counted as the string stands; no generation request is made.
    EXPECT_EQ(count(backend, "//api/generate-report"), 0u);
    EXPECT_EQ(count(cardToken, kToken), 0u);
}

// The coupon row keeps its message under the field, and nothing of the row or
// the reviews sticks out past the boxes above, wide window or narrow.
TEST_F(Checkout, TheCouponRowAndTheReviewsStayInsideTheBoxesEdges)
{
    // Three window widths, the narrowest being 820.
    for (const int width : {1280, 1200, 820}) {
        SCOPED_TRACE(width);
        root->resize(width, 900);
        CheckoutScreen *screen = openCheckout(plan(20));
        // Applying an empty code brings up the message under the field.
        applyCoupon(screen, QString());
        settle();
        QWidget *page = screen->findChild<QWidget *>(QStringLiteral("checkoutPage"));
        QWidget *error = screen->findChild<QWidget *>(QStringLiteral("couponError"));
        QWidget *apply = screen->findChild<QWidget *>(QStringLiteral("applyCoupon"));
        QWidget *payment = screen->findChild<QWidget *>(QStringLiteral("paymentDetails"));
        QWidget *reviews = screen->findChild<QWidget *>(QStringLiteral("reviewStrip"));
        ASSERT_TRUE(page && error && apply && payment && reviews);
        // Maps each widget into the page's coordinates, so widgets under different parents can be
        // compared.
        const auto span = [page](const QWidget *w) { return QRect(w->mapTo(page, QPoint(0, 0)), w->size()); };
        const QRect field = span(screen->couponField());
        // QRect::bottom() is the field's last pixel row, so the message must start at least one
        // row below it.
        EXPECT_GE(span(error).top(), field.bottom() + 1);
        // The message must get at least its size hint's height, so it is not squeezed.
        EXPECT_GE(span(error).height(), error->sizeHint().height());
        const QRect box = span(payment);
        // The Apply button and the review strip must stay within the paymentDetails box from left
        // to right.
        for (const QWidget *w : {apply, reviews}) {
            SCOPED_TRACE(w->objectName().toStdString());
            EXPECT_GE(span(w).left(), box.left());
            EXPECT_LE(span(w).right(), box.right());
        }
        // The order summary starts at the box's left edge.
        EXPECT_EQ(span(screen->findChild<QWidget *>(QStringLiteral("orderSummary"))).left(), box.left());
    }
}

// The price in the summary reads "$20.0" in both directions: laid out as the
// label lays out its text, the sign stands left of the first digit.
TEST_F(Checkout, TheSummaryPriceKeepsItsSignLeftOfTheAmount)
{
    for (const char *language : {"en", "ar"}) {
        SCOPED_TRACE(language);
        // The locale is set with an empty country.
        sardel::Translations::instance().setLocale({QString::fromLatin1(language), QString()});
        CheckoutScreen *screen = openCheckout(plan(20));
        settle();
        auto *row = screen->findChild<QWidget *>(QStringLiteral("summaryPrice"));
        auto *value = row ? row->findChild<QLabel *>(QStringLiteral("summaryValue")) : nullptr;
        ASSERT_NE(value, nullptr);
        // The value label runs right to left only in Arabic.
        EXPECT_EQ(value->isRightToLeft(), QByteArray(language) == "ar");
        const QString text = value->text();
        // Lays the text out with the label's font and direction, as the label itself would.
        QTextLayout layout(text, value->font());
        QTextOption option;
        option.setTextDirection(value->layoutDirection());
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        // The middle of a character, between its two edges, whichever way its run goes.
        const auto middle = [&](int index) {
            // cursorToX moves the position it is given, so the index is reset before each call.
            // Leading and trailing edges swap in a right-to-left run, so their mean is the
            // character's centre either way.
            int position = index;
            const qreal leading = line.cursorToX(&position, QTextLine::Leading);
            position = index;
            return (leading + line.cursorToX(&position, QTextLine::Trailing)) / 2;
        };
        const auto sign = int(text.indexOf(QLatin1Char('$')));
        const auto digit = int(text.indexOf(QLatin1Char('2')));
        ASSERT_TRUE(sign >= 0 && digit >= 0) << text.toStdString();
        // The middle of the sign must lie left of the middle of the first digit.
        EXPECT_LT(middle(sign), middle(digit)) << text.toStdString();
        // The checkout is popped so the next language opens a fresh one.
        navigator()->pop();
        settle();
    }
}

// In Arabic the summary's values line up on the left, Latin or Arabic.
TEST_F(Checkout, InArabicTheSummaryValuesLineUp)
{
    app().setVin(kVin);
    app().currentLookup().showVehicle(buick());
    sardel::Translations::instance().setLocale({QStringLiteral("ar"), QStringLiteral("AR")});
    CheckoutScreen *screen = openCheckout(plan(20));
    settle();
    const auto values = screen->findChildren<QWidget *>(QStringLiteral("summaryValue"));
    // Three values: VIN, vehicle and price.
    ASSERT_EQ(values.size(), 3);
    std::vector<int> lefts;
    for (QWidget *value : values) {
        // Measures the drawn pixels near the value colour, within the given tolerance, so
        // alignment is judged on the ink and not on the label boxes.
        const QRect ink = inkBounds(value->grab().toImage(), near(QColor(0xFF616161), 90));
        ASSERT_FALSE(ink.isEmpty());
        // The ink's left edge, in screen coordinates.
        lefts.push_back(value->mapTo(screen, QPoint(ink.left(), 0)).x());
    }
    for (int left : lefts)
        EXPECT_NEAR(left, lefts.front(), 3);
}

// The coupon label starts where its field starts, on the reading side.
TEST_F(Checkout, TheCouponLabelStartsWithItsField)
{
    for (const bool arabic : {false, true}) {
        SCOPED_TRACE(arabic ? "ar" : "en");
        sardel::Translations::instance().setLocale(arabic ? sardel::LocaleId{QStringLiteral("ar"), QStringLiteral("AR")}
                                                          : sardel::LocaleId{QStringLiteral("en"), QStringLiteral("US")});
        // The layout direction is set alongside the locale.
        QApplication::setLayoutDirection(arabic ? Qt::RightToLeft : Qt::LeftToRight);
        CheckoutScreen *screen = openCheckout(plan(20));
        settle();
        auto *label = screen->findChild<QLabel *>(QStringLiteral("couponLabel"));
        auto *field = screen->findChild<QLineEdit *>(QStringLiteral("couponField"));
        ASSERT_TRUE(label && field);
        const QRect labelAt(label->mapTo(screen, QPoint(0, 0)), label->size());
        const QRect fieldAt(field->mapTo(screen, QPoint(0, 0)), field->size());
        // In Arabic the right edges must match; in English the left edges must.
        if (arabic)
            EXPECT_EQ(labelAt.right(), fieldAt.right());
        else
            EXPECT_EQ(labelAt.left(), fieldAt.left());
        navigator()->pop();
        settle();
    }
}

TEST_F(Checkout, APaymentAnswerAfterTheUserSignedOutStoresAndTellsNothing)
{
    CheckoutScreen *screen = openCheckout(plan(20));
    // hold() keeps the payment answer back until release() is called.
    const std::shared_ptr<Hold> payment = backend.hold("POST", kPayment, answer(paymentAnswer("success")));
    typeCard(screen);
    pay(screen);
    // The payment request has arrived, but its answer is held.
    ASSERT_TRUE(waitUntil([&] { return payment->arrived() == 1; }));
    // The user leaves the checkout and is signed out in both db and app before the answer comes.
    navigator()->goBack();
    db().signOut();
    app().signOut();
    settle();
    // Baselines taken after sign-out, for comparison once the answer is delivered.
    const std::size_t storedUsers = db().database->users->size();
    const std::size_t summaries = count(backend, kSearchPage);

    payment->release();
    // Waits until the held answer is delivered and no request remains in flight.
    ASSERT_TRUE(waitUntil([&] { return payment->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
    settle();
    // The charge was the signed-out user's: no summary fetched for them, no
    // record or counter stored, no success told to whoever uses the app now.
    EXPECT_EQ(count(backend, kSearchPage), summaries);
    EXPECT_EQ(db().database->users->size(), storedUsers);
    // Neither the counter key for the signed-out email nor the key an empty email would give is
    // written.
    EXPECT_FALSE(Preferences::instance().getInt(QStringLiteral("-limit")).has_value());
    EXPECT_FALSE(Preferences::instance().getInt(kEmail + QStringLiteral("-limit")).has_value());
    EXPECT_TRUE(toasts().isEmpty());
    // The credits stay unset, read as 0.
    EXPECT_EQ(app().userProfile.credits.value_or(0), 0);
    auto *frame = qobject_cast<QLabel *>(current());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->text(), QStringLiteral("frame"));
}

// The expiry typed key by key reaches the token request as the month and year
// typed, December too; one that is not a month and a year sends nothing.
TEST_F(Checkout, TheTypedExpiryIsSentAsTypedOrNotAtAll)
{
    const struct
    {
        const char *typed;
        const char *month; // null: refused before any request
        const char *year;
    } cases[] = {{"1227", "12", "27"}, {"12/27", "12", "27"}, {"727", "07", "27"}, {"122", nullptr, nullptr}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed);
        CheckoutScreen *screen = openCheckout(plan(20));
        CustomStripeForm *form = screen->cardForm();
        QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Ann Lee"));
        QTest::keyClicks(form->numberField()->lineEdit(), kCardNumber);
        QTest::keyClicks(form->expiryField()->lineEdit(), QString::fromLatin1(c.typed));
        QTest::keyClicks(form->cvcField()->lineEdit(), kCvc);
        // A baseline for each case, since token requests add up across cases.
        const std::size_t before = count(cardToken, kToken);
        pay(screen);
        if (c.month) {
            ASSERT_TRUE(waitUntil([&] { return count(cardToken, kToken) > before; }));
            const auto sent = requestsTo(cardToken, kToken).back().form();
            // Finds a field's value by name, or gives "<absent>" when the field is missing.
            const auto valueOf = [&sent](const char *key) {
                for (const auto &[name, value] : sent)
                    if (name == QLatin1String(key))
                        return value;
                return QStringLiteral("<absent>");
            };
            EXPECT_EQ(valueOf("exp_month"), QLatin1String(c.month));
            EXPECT_EQ(valueOf("exp_year"), QLatin1String(c.year));
        } else {
            settle();
            EXPECT_EQ(count(cardToken, kToken), before);
            // A refused expiry shows an error on its own field.
            EXPECT_FALSE(form->expiryField()->error().isEmpty());
        }
        // Resets the navigator so the next case opens a fresh checkout.
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("home")));
        settle();
    }
}

TEST_F(Checkout, ARegistrationAnsweredAfterTheUserLeftOrSignedOutActsOnNothing)
{
    for (const bool signsOut : {false, true}) {
        SCOPED_TRACE(signsOut ? "signed out meanwhile" : "went back");
        // The registration answer is held until release.
        const std::shared_ptr<Hold> held = backend.hold("POST", kRegister, answer(registration()));
        openCheckout(plan(20), false);
        // The registration has been sent and its answer is held.
        ASSERT_TRUE(waitUntil([&] { return held->arrived() == 1; }));
        // Signed out from the menu, the checkout still on show; or gone back.
        if (signsOut)
            app().signOut();
        else
            navigator()->goBack();
        settle();
        // The screen and uid before the answer, to show that the answer changes neither.
        QWidget *shown = current();
        const QString uidNow = app().firebaseUid;

        held->release();
        ASSERT_TRUE(waitUntil([&] { return held->waiting() == 0 && net::testing::requestsInFlight() == 0; }));
        settle();
        // The answer hands back a user id and readies the payment: neither
        // happens for a checkout that is gone or a user who signed out.
        EXPECT_EQ(app().firebaseUid, uidNow);
        EXPECT_EQ(current(), shown);
        EXPECT_FALSE(navigator()->hasDialog());
        EXPECT_TRUE(toasts().isEmpty());
        if (auto *checkout = qobject_cast<CheckoutScreen *>(shown)) {
            EXPECT_FALSE(checkout->discountedPrice().has_value()); // no payment readied
        }
        // Signs a user in again for the next pass.
        signIn(0);
    }
}

// The CVC is the card form's last field: Enter there does what Pay does.
TEST_F(Checkout, EnterInTheCvcPays)
{
    // The card form is left empty.
    CheckoutScreen *screen = openCheckout(plan(20));
    QLineEdit *cvc = screen->cardForm()->cvcField()->lineEdit();
    cvc->setFocus();
    // Return is pressed in the CVC field.
    QTest::keyClick(cvc, Qt::Key_Return);
    settle();
    // Return gives the same first error that Pay gives on an empty form.
    EXPECT_EQ(screen->cardForm()->numberField()->error(), QStringLiteral("Enter a card number"));
}
