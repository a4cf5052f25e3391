#pragma once
// Shared ground of the purchase tests: the flow tests' stand-ins, shared state
// and app root, plus the card-token endpoint as an HTTPS stand-in, the plans
// and the back end's purchase answers.

#include "tests/search_flow/flow_support.h"

#include "models/credit.h"
#include "pages/checkout_screen.h"
#include "stripe/custom_stripe_form.h"
#include "utils/helpers.h"
#include "widgets/platform_aware_dialog.h"

#include <QLineEdit>

#include <mutex>
#include <string>
#include <vector>

namespace korvo::test {

inline const QByteArray kRegister = "//landing/app-customer-register";
inline const QByteArray kCoupon = "/api/coupon_validation";
inline const QByteArray kPayment = "//landing/app-stripe-payment";
inline const QByteArray kToken = "/api/checkout/create-token";
inline const QByteArray kCrashLog = "//api/crash_logs";
inline const QByteArray kPlans = "//landing/app-cart-plans";

inline Credit plan(double price, std::int64_t credits = 5, const std::string &code = "P5")
{
    Credit credit;
    credit.price = price;
    credit.name = std::to_string(credits) + " credits";
    credit.credits = credits;
    credit.currencySign = "$";
    credit.code = code;
    return credit;
}

inline Json registration(const std::string &txn = "txn-1", const Json &uid = "uid-new")
{
    Json json = Json::object();
    json["status"] = "success";
    json["txn"] = txn;
    json["cart_type"] = "credit";
    json["plan_name"] = "5 credits";
    json["user"] = {{"tracking_id", "trk-9"}, {"firebase_uid", uid}};
    return json;
}

inline Json couponAnswer(const std::string &status, const Json &percent)
{
    Json json = Json::object();
    json["status"] = "success";
    json["data"] = {{"coupon_status", status}, {"off_on_purchase", percent}};
    return json;
}

inline Json paymentAnswer(const std::string &status, const std::string &msg = {})
{
    Json json = Json::object();
    json["status"] = status;
    if (!msg.empty())
        json["msg"] = msg;
    return json;
}

// A text given as UTF-8 or as a QString, for tables of expected texts.
struct Text
{
    Text(const char *text) : value(QString::fromUtf8(text)) {}
    Text(QString text) : value(std::move(text)) {}
    QString value;
};

inline QStringList strings(std::initializer_list<Text> texts)
{
    QStringList list;
    for (const Text &text : texts)
        list << text.value;
    return list;
}

using Form = std::vector<std::pair<QString, QString>>;

inline Form form(std::initializer_list<std::pair<const char *, Text>> fields)
{
    Form result;
    for (const auto &[key, value] : fields)
        result.emplace_back(QString::fromLatin1(key), value.value);
    return result;
}

// The card typed in the tests: none of it may reach the back end, the console or a log.
inline const QString kCardNumber = QStringLiteral("4242 4242 4242 4242");
inline const QString kCardDigits = QStringLiteral("4242424242424242");
inline const QString kCvc = QStringLiteral("987");
inline const QString kExpiry = QStringLiteral("12/27");

class CheckoutTest : public FlowTest
{
protected:
    void SetUp() override
    {
        FlowTest::SetUp();
        pointDeploymentAt(StandIns{&backend, &middleware, nullptr, &cardToken});
        captureConsole();
        signIn(0);
        app().userProfile.phone = "5551234";
        backend.on("POST", kRegister, answer(registration()));
        backend.on("POST", kSearchPage, answer(searchPage(5)));
        backend.on("POST", kPayment, answer(paymentAnswer("success")));
        Json token = Json::object();
        token["id"] = "tok_1";
        cardToken.on("POST", kToken, answer(token));
    }

    // The frame, then the checkout of `credit` on top; waits for the registration.
    CheckoutScreen *openCheckout(const Credit &credit, bool waitForRegistration = true)
    {
        navigator()->pushAndRemoveAll(new QLabel(QStringLiteral("frame")));
        auto *screen = new CheckoutScreen(credit);
        navigator()->push(screen);
        if (waitForRegistration) {
            EXPECT_TRUE(waitUntil([&] { return screen->discountedPrice().has_value() && !screen->overlayShown(); }));
            settle();
        }
        return screen;
    }

    static void typeCard(CheckoutScreen *screen, const QString &number = kCardNumber)
    {
        CustomStripeForm *form = screen->cardForm();
        QTest::keyClicks(form->nameField()->lineEdit(), QStringLiteral("Ann Lee"));
        QTest::keyClicks(form->numberField()->lineEdit(), number);
        form->expiryField()->lineEdit()->insert(kExpiry);
        QTest::keyClicks(form->cvcField()->lineEdit(), kCvc);
    }

    // The number of requests any stand-in got for `target`.
    std::size_t count(const StandIn &service, const QByteArray &target) const
    {
        return requestsTo(service, target).size();
    }

    // No card data in anything the back end, the middleware or the console got.
    void expectNoCardDataLeft() const
    {
        for (const StandIn *service : {&backend, &middleware}) {
            for (const RecordedRequest &request : service->requests()) {
                const QString body = QString::fromUtf8(QByteArray::fromPercentEncoding(request.body));
                for (const QString &piece : {kCardDigits, kCvc, kExpiry, QStringLiteral("4242+4242")})
                    EXPECT_FALSE(body.contains(piece)) << request.target.toStdString() << " carries card data";
            }
        }
        for (const std::string &line : consoleLines()) {
            // The time stamp in front of each line is left out: its digits can
            // hold the CVC's by chance.
            std::size_t text = line.find(' ');
            text = text == std::string::npos ? 0 : line.find(' ', text + 1);
            const std::string message = text == std::string::npos ? line : line.substr(text + 1);
            for (const QString &piece : {kCardDigits, kCardNumber, kCvc, kExpiry})
                EXPECT_EQ(message.find(piece.toStdString()), std::string::npos) << "console: " << line;
        }
    }

    QWidget *dialog() const { return navigator()->hasDialog() ? navigator()->topRoute()->content() : nullptr; }
    QString dialogText(const char *part) const
    {
        QWidget *shown = dialog();
        auto *d = shown ? shown->findChild<PlatformAwareDialog *>() : nullptr;
        if (!d)
            return QStringLiteral("<no dialog>");
        if (std::string(part) == "title")
            return d->titleLabel()->text();
        return d->messageLabel()->text();
    }

    StandIn cardToken{StandIn::Scheme::Https};
};

} // namespace korvo::test
