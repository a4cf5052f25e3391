/*
 * Runs the checkout for one credit plan: on opening it registers the customer and order with the
 * back end, then lets the user apply a coupon and pay by card, first a token request and then a
 * payment request. The screen's fields hold what is shown (coupon flags, discount, paying,
 * overlay); each setter changes a field only while the screen is on show and then asks for a
 * rebuild, so build() and its helpers redraw from those fields. The Steps coroutines do the
 * waiting work, bound to the screen or to the session, and check a QPointer guard after each wait.
 * Pay does nothing until a registration has read an order with a txn; editing away an applied
 * coupon drops the discount and registers the order again without it. Once a charge went through
 * or may have, m_charged blocks any second charge, and the account summary is fetched again, with
 * timed retries when the first try fails.
 */
#include "pages/checkout_screen.h"

#include "config/config.h"
#include "models/record_error.h"
#include "pages/korvo_support_screen.h"
#include "pages/purchase_registration.h"
#include "pages/screen_support.h"
#include "pages/success_page.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/image_file.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/scroll_area.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "stripe/card_token.h"
#include "stripe/custom_stripe_form.h"
#include "utils/data_and_patterns.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "utils/url_opener.h"
#include "widgets/custom_container.h"
#include "widgets/field_formatters.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/navigation.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/primary_button.h"
#include "widgets/processing_overlay.h"
#include "widgets/rounded_box.h"

#include <QApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>
#include <utility>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// Opaque grey for the summary rows, the review location marker and the close action of the
// unknown-outcome dialog.
const QColor kGrey(0xFF616161);
// Used both as a translation key through sardel::tr and, in getCardToken, as the plain fallback
// text when the back end's answer has no message.
const QString kTokenFailure = QStringLiteral("An error occured, try again later.");

// "off_on_purchase" read as a real number from its text; none when it holds none.
std::optional<double> percentOf(const Json &value)
{
    double percent = 0;
    if (value.is_string()) {
        bool ok = false;
        percent = QString::fromStdString(value.get<std::string>()).trimmed().toDouble(&ok);
        if (!ok)
            return std::nullopt;
    } else if (value.is_number()) {
        percent = value.get<double>();
    } else {
        return std::nullopt;
    }
    // A non-finite result gives none, whether it came from text or from a JSON number. Every
    // discount stored later is therefore finite, and calculateDiscount still clamps it to 0..100.
    return std::isfinite(percent) ? std::optional<double>(percent) : std::nullopt;
}

// The account summary once more, a few times, until the back end gives it:
// after a payment the credits must come.
// It belongs to the session the payment was made in: once that has ended,
// the next user's summary is none of its business.
sardel::Step<> refreshAttempt(AppProvider *app, int attemptsLeft);

// Each failed attempt calls this with one fewer attempt left, so a chain started with
// kRefreshRetries makes at most that many attempts. A null provider or a count of zero ends the
// chain without a timer.
void scheduleRefresh(AppProvider *app, int attemptsLeft)
{
    if (!app || attemptsLeft <= 0)
        return;
    // The timer is parented to the provider and the guard is checked as well. A provider destroyed
    // before the delay runs out therefore gets no attempt.
    QPointer<AppProvider> guard(app);
    // The session is captured now, not when the timer fires. After a sign-out, isSession fails for
    // this session and the retry is dropped, as the comment above refreshAttempt requires.
    sardel::Clock::current().singleShot(CheckoutScreen::kRefreshRetryMs, app, [guard, session = app->session(), attemptsLeft] {
        if (guard && guard->isSession(session))
            refreshAttempt(guard, attemptsLeft);
    });
}

// One try at the account summary. On success the summary is copied into the local store; on
// failure or a thrown error the chain goes on with one fewer attempt. Called with 1, it makes one
// try and then stops, because scheduleRefresh returns at zero.
sardel::Step<> refreshAttempt(AppProvider *app, int attemptsLeft)
{
    // Ties this step to the session it starts in before any request is made, so that a later
    // sign-out covers the whole try.
    co_await app->bindSession();
    bool ok = false;
    // A thrown failure is logged and counts as a failed try, so it also schedules the next retry.
    try {
        auto refreshing = app->getSearchPage();
        ok = co_await std::move(refreshing);
    } catch (const std::exception &failure) {
        printl(QStringLiteral("Account summary after a payment: ") + QString::fromUtf8(failure.what()), LogType::error);
    }
    if (ok) {
        try {
            // The lookup may throw when no DBProvider is registered; the catch below swallows only
            // that failure, and the step still ends here without retrying.
            sardel::Providers::instance().lookup<DBProvider>().setUser(*app);
        } catch (const std::exception &) {
            // No local store in this run: the summary is in AppProvider all the same.
        }
        co_return;
    }
    // With attemptsLeft 1 this passes 0, and scheduleRefresh returns without a timer.
    scheduleRefresh(app, attemptsLeft - 1);
}

// One line of the order summary: its label and its value.
class OrderSummaryRowItem final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(OrderSummaryRowItem)

public:
    // The label column takes 3 parts of the row's width and the value column 7.
    OrderSummaryRowItem(const QString &label, const QString &value, QWidget *parent = nullptr);
};

// The label gets a trailing colon, and both texts are grey at size 16: the label medium, the value
// light.
OrderSummaryRowItem::OrderSummaryRowItem(const QString &label, const QString &value, QWidget *parent)
    : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->setSpacing(0);
    auto *name = new InterText(label + QStringLiteral(":"), styled(16, QFont::Medium, kGrey));
    name->setObjectName(QStringLiteral("summaryLabel"));
    row->addWidget(name, 3);
    // A label aligns plain text by the text's own direction: an Arabic value
    // and a Latin one would end on different sides without the absolute end.
    auto *shown = new InterText(value, styled(16, QFont::Light, kGrey), endAligned());
    shown->setObjectName(QStringLiteral("summaryValue"));
    // An Ignored horizontal policy with a zero minimum width lets a long value, such as a vehicle
    // name, be cut within its 7 parts instead of widening the whole summary box.
    shown->setMinimumWidth(0);
    shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(shown, 7);
}

} // namespace

// The steps that wait on the back end. Each takes the screen and holds a
// guard on it across every wait: the screen may be closed meanwhile.
struct CheckoutScreen::Steps
{
    // Paid comes only from a 200 answer whose status is success. NotPaid covers no token, a screen
    // closed before the charge, and a refused payment. Unknown covers a failed payment request or
    // any other status, after which the card may have been charged.
    enum class Charge { Paid, NotPaid, Unknown };

    // Registration of the customer and the order; `coupon` goes with it.
    static sardel::Step<> customerRegister(CheckoutScreen *screen, QString coupon);
    static sardel::Step<> submitApply(CheckoutScreen *screen);
    static sardel::Step<bool> applyCoupon(CheckoutScreen *screen, QString coupon);
    static sardel::Step<> submitCoupon(CheckoutScreen *screen);
    // The Pay button and Enter in the CVC field; defined below.
    static sardel::Step<> _handlePayButton(CheckoutScreen *screen);
    // The card token and then the charge, in that order: the charge request is sent only with a
    // token.
    static QCoro::Task<Charge> pay(CheckoutScreen *screen, CardDetails card);
    // Asks for a card token with the typed card; gives none on any answer that carries no usable
    // id.
    static QCoro::Task<std::optional<QString>> getCardToken(CheckoutScreen *screen, CardDetails card);
    // Sends the order and the token to the back end's payment endpoint. It also marks the screen
    // as charged with an unknown outcome when the answer cannot be trusted.
    static QCoro::Task<Charge> completeStripePayment(CheckoutScreen *screen, QString token);
};

// The providers are looked up once here and held for the screen's whole life. The scroll areas,
// card form and coupon field are made once and put back in place by every build(), so typed card
// and coupon text survives each rebuild.
CheckoutScreen::CheckoutScreen(Credit plan, QWidget *parent)
    : sardel::View(parent)
    , m_plan(std::move(plan))
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_db(sardel::Providers::instance().lookup<DBProvider>())
    , m_overlayCaption(sardel::tr("loading"))
{
    setObjectName(QStringLiteral("CheckoutScreen"));
    // A click outside the fields takes the keyboard focus off them.
    setFocusPolicy(Qt::ClickFocus);
    // keep() holds these long-lived widgets across rebuilds, as opposed to those made fresh inside
    // build().
    m_scroll = keep(new sardel::ScrollArea);
    m_scroll->setObjectName(QStringLiteral("checkoutScroll"));
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_reviewScroll = keep(new sardel::ScrollArea(Qt::Horizontal));
    m_reviewScroll->setObjectName(QStringLiteral("reviewStrip"));
    m_reviewScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_form = keep(new CustomStripeForm);
    m_coupon = keep(new QLineEdit);
    m_coupon->setObjectName(QStringLiteral("couponField"));
    m_coupon->setMinimumHeight(55);
    m_coupon->setFont(InterText::fontFor(styled(16)));
    m_coupon->setStyleSheet(QStringLiteral("QLineEdit { border: 1px solid %1; border-radius: 4px; padding: 0 10px;"
                                           " background: white; }")
                                .arg(lightGrey().name()));
    // textEdited fires for the user's own edits, not for text set from code. That is why
    // clearCoupon has to call couponEdited itself after emptying the field.
    connect(m_coupon, &QLineEdit::textEdited, this, &CheckoutScreen::couponEdited);
    // Enter in a form's last field does what its button does: the CVC pays,
    // the coupon (a form of its own) is applied.
    connect(m_form->cvcField()->lineEdit(), &QLineEdit::returnPressed, this, [this] { Steps::_handlePayButton(this); });
    connect(m_coupon, &QLineEdit::returnPressed, this, [this] { Steps::submitApply(this); });

    // The opening step runs once the opener has put the screen on its stack,
    // so that an answer that comes at once finds it there.
    QTimer::singleShot(0, this, &CheckoutScreen::opening);
}

CheckoutScreen::~CheckoutScreen() = default;

// The user agent, VIN and e-mail are copied once here and used by registration and payment. The
// coupon check instead reads the e-mail from the app state at the moment it sends its request.
void CheckoutScreen::opening()
{
    startLog(m_app, QStringLiteral("Navigated to checkout screen"));
    m_userAgent = m_app.userAgent;
    // An empty VIN in the app state makes this a credit order, marked by creditOrderVin().
    // afterPayment compares against the same value to choose the success page.
    m_vin = m_app.vin.isEmpty() ? creditOrderVin() : m_app.vin;
    m_email = QString::fromStdString(m_app.userProfile.email);
    // The overlay stays up until a registration reads an order and its onRead clears it.
    setOverlay(true);
    Steps::customerRegister(this, m_coupon->text().trimmed());
}

// Example: price 19.99 with discount 15 gives 19.99 − 2.9985 = 16.9915, and rounding to cents
// makes 16.99. A discount of 150 is clamped to 100 and gives 0; a negative discount is clamped to
// 0 and leaves the full price. Even with no discount the price is rounded, so 19.999 becomes 20.
QString CheckoutScreen::calculateDiscount(double price, std::optional<double> discount)
{
    double value = price;
    if (discount) {
        const double percent = std::clamp(*discount, 0.0, 100.0);
        value = price - price * percent / 100;
    }
    value = std::round(value * 100) / 100;
    // Also catches a price that is not a number, and -0.
    if (!(value > 0))
        value = 0;
    // Returns the price as text, which is what registration, the summary and the payment form use.
    return record::qText(record::realText(value));
}

// Each call takes a new registration number, and the registration's current() holds true only
// while that number is still the latest. A registration overtaken by a later one is thus treated
// as stale. Dropped and NewOrder need nothing here, because a new order's data arrives through
// onRead. A refusal shows an alert, and an existing order or report moves on to its page.
sardel::Step<> CheckoutScreen::Steps::customerRegister(CheckoutScreen *screen, QString coupon)
{
    co_await sardel::bindToScreen(screen);
    AppProvider &app = screen->m_app;
    // Example: opening makes registration 1, and a coupon edit that drops the discount makes 2. If
    // registration 1 then throws, its error dialog is skipped because 1 no longer equals
    // m_registrations.
    const int registration = ++screen->m_registrations;
    try {
        auto registering =
            registerCustomer(screen, app, screen->m_db, screen->registration(std::move(coupon), registration));
        const Registered outcome = co_await std::move(registering);
        switch (outcome) {
        case Registered::Dropped:
        case Registered::NewOrder:
            break;
        case Registered::Refused:
            screen->showAlertDialog(sardel::tr("error"), QStringLiteral("Email validation error ocurred."),
                                    frameAloneAction("goBackButton", screen), glyphs::named("alert-circle"), errorRed(),
                                    false);
            break;
        case Registered::OrderExists:
        case Registered::ReportExists:
            // Recorded before leaving, so m_reportExists tells which of the two existing cases led
            // away from the checkout.
            screen->m_reportExists = outcome == Registered::ReportExists;
            screen->setLoading(false);
            navigateTo(screen,
                       existingOrderPage(outcome, screen->m_vin, app,
                                         {.title = sardel::tr("payment_done"), .reportClearsStack = false, .orderShowsReports = true}),
                       true);
            break;
        }
    } catch (const std::exception &failure) {
        // The failure is logged and a crash log is written even when the screen is gone or the
        // registration is stale. Only the dialog is skipped in those cases.
        const QString text = QString::fromUtf8(failure.what());
        printl(QStringLiteral("Customer registration: ") + text, LogType::error);
        app.createCrashLog(QStringLiteral("payment error: ") + text);
        if (!isOnShow(screen) || registration != screen->m_registrations)
            co_return;
        screen->setLoading(false);
        screen->showAlertDialog(sardel::tr("error"), sardel::tr("error_occured"), frameAloneAction("errbtn", screen),
                                glyphs::named("close-circle-outline"), errorRed(), false);
    }
}

// Builds the request from the values copied in opening(). The discount is read now: submitCoupon
// depends on applyCoupon having stored m_discount before this runs, and with no discount the field
// carries the text "null".
PurchaseRegistration CheckoutScreen::registration(QString coupon, int number)
{
    PurchaseRegistration registration;
    registration.userAgent = m_userAgent;
    registration.email = m_email;
    registration.vin = m_vin;
    registration.orderFields = {
        {QStringLiteral("coupon"), std::move(coupon)},
        {QStringLiteral("discount"), m_discount ? record::qText(record::realText(*m_discount)) : QStringLiteral("null")},
        {QStringLiteral("cart_plan"), QString::fromStdString(m_plan.code)},
    };
    registration.takesUserId = true;
    registration.printed = PurchaseRegistration::Printed::Transaction;
    const QPointer<CheckoutScreen> self(this);
    // The QPointer makes current() false once the screen is destroyed, as well as for any
    // registration that a later one has overtaken.
    registration.current = [self, number] { return self && number == self->m_registrations; };
    // Runs when the back end gives the order. It stores the ids and texts the payment request
    // sends, and works out the price with whatever discount is set at that moment. Clearing the
    // overlay here ends the wait begun in opening().
    registration.onRead = [this](const RegisteredOrder &order) {
        m_trackingId = order.trackingId;
        m_txn = order.txn;
        m_productType = record::qText(record::optionalTextForm(order.answer, "cart_type")).value_or(QString());
        m_itemName = record::qText(record::optionalTextForm(order.answer, "plan_name"));
        m_discountedPrice = calculateDiscount(m_plan.price, m_discount);
        m_currencySign = QString::fromStdString(m_plan.currencySign);
        m_userId = order.userId;
        setOverlay(false);
    };
    return registration;
}

// ---- Coupon row

void CheckoutScreen::couponEdited(const QString &text)
{
    // The tick, the clear button and the message under the field tell of the
    // code that was checked; a code edited since has not been.
    if (text.trimmed() != m_checkedCoupon && (m_submitted || m_couponInvalid || m_couponError)) {
        setSubmitted(false);
        setNotValid(false);
        setCouponError(std::nullopt);
    }
    if (!m_discount || text.trimmed() == m_appliedCoupon)
        return;
    // The discount belonged to the coupon that was in the field; the order is
    // registered again without it before Pay can go on.
    setDiscount(std::nullopt);
    m_couponApplied = false;
    m_appliedCoupon.clear();
    m_discountedPrice = calculateDiscount(m_plan.price, std::nullopt);
    // An empty txn keeps Pay returning early until the new registration's onRead stores the txn of
    // an order without the coupon.
    m_txn = QString();
    markNeedsBuild();
    Steps::customerRegister(this, QString());
}

// One check at a time: a second press while m_validating is set does nothing. Only a field with no
// characters at all gets the enter_code message without any request being sent.
sardel::Step<> CheckoutScreen::Steps::submitApply(CheckoutScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    if (screen->m_validating)
        co_return;
    const QString text = screen->m_coupon->text();
    if (text.isEmpty()) {
        screen->setCouponError(sardel::tr("enter_code"));
        screen->setNotValid(true);
        screen->setValidateLoading(false);
        co_return;
    }
    const QString checked = text.trimmed();
    // What was sent is recorded, so that couponEdited and the comparison after the wait can tell
    // whether the field has changed since.
    screen->m_checkedCoupon = checked;
    screen->setSubmitted(true);
    screen->setValidateLoading(true);
    bool valid = false;
    bool failed = false;
    try {
        // The untrimmed text is passed on; applyCoupon trims it itself before sending it and
        // before storing it as the applied coupon.
        auto applying = applyCoupon(screen, text);
        valid = co_await std::move(applying);
    } catch (const std::exception &failure) {
        printl(QStringLiteral("Coupon: ") + QString::fromUtf8(failure.what()), LogType::error);
        failed = true;
    }
    if (screen->m_coupon->text().trimmed() != checked) {
        // Edited while it was checked: the answer is about a code that is no
        // longer in the field, and a discount it gave goes with it.
        screen->couponEdited(screen->m_coupon->text());
        screen->setValidateLoading(false);
        co_return;
    }
    // A thrown failure, such as a request that never got an answer, shows the generic failure text
    // instead of invalid_coupon.
    if (failed) {
        screen->setCouponError(sardel::tr(kTokenFailure));
        screen->setNotValid(true);
        screen->setValidateLoading(false);
        co_return;
    }
    // False also covers a non-200 answer and an answer with no usable percentage; applyCoupon sets
    // no message for these itself.
    if (!valid) {
        screen->setCouponError(sardel::tr("invalid_coupon"));
        // Whatever made the coupon fail, the field's end shows it failed.
        screen->setNotValid(true);
    }
    // applyCoupon clears the error on success, so a valid code reaches this point and the order is
    // registered again with the coupon and its discount.
    if (!screen->m_couponError && valid) {
        auto submitting = submitCoupon(screen);
        co_await std::move(submitting);
    }
    // Cleared only after the new registration has finished, so Apply reads "validating" and the
    // spinner shows for the whole round trip.
    screen->setValidateLoading(false);
}

// A discount is taken only from an answer with status "success", data.coupon_status "valid coupon"
// and an off_on_purchase value that percentOf accepts. Anything else sets the cross and gives
// false, and a non-200 answer gives false without touching the screen.
sardel::Step<bool> CheckoutScreen::Steps::applyCoupon(CheckoutScreen *screen, QString coupon)
{
    co_await sardel::bindToScreen(screen);
    net::Request request;
    request.method = "POST";
    request.url = QString::fromStdString(configValue("base_url")) + QStringLiteral("api/coupon_validation");
    request.headers = {{"User-Agent", screen->m_userAgent.toUtf8()}};
    request.form = net::Form{
        {QStringLiteral("coupon"), coupon.trimmed()},
        {QStringLiteral("email"), QString::fromStdString(screen->m_app.userProfile.email)},
    };
    auto sending = net::send(std::move(request));
    const net::Response response = co_await std::move(sending);
    if (response.status != 200)
        co_return false;
    const Json answer = net::parseJson(response.body);
    std::optional<double> percent;
    if (record::textIs(answer, "status", "success")) {
        const auto data = answer.find("data");
        if (data != answer.end() && record::textIs(*data, "coupon_status", "valid coupon")
            && data->contains("off_on_purchase"))
            percent = percentOf(data->at("off_on_purchase"));
    }
    if (!percent) {
        screen->setNotValid(true);
        co_return false;
    }
    // The setters only act while the screen is on show, so a screen closed during the request
    // keeps its old coupon state.
    screen->setCouponError(std::nullopt);
    screen->setNotValid(false);
    screen->setDiscount(*percent);
    // couponEdited compares the field's trimmed text with this, to keep the discount while the
    // field still holds the applied code.
    screen->m_appliedCoupon = coupon.trimmed();
    co_return true;
}

// Registers the order again with the coupon. Only if a discount is still set afterwards is the
// coupon marked applied, which switches the summary to the discounted price. An edit during the
// registration may have dropped the discount already.
sardel::Step<> CheckoutScreen::Steps::submitCoupon(CheckoutScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    auto registering = customerRegister(screen, screen->m_coupon->text().trimmed());
    co_await std::move(registering);
    if (isOnShow(screen) && screen->m_discount) {
        screen->m_couponApplied = true;
        screen->markNeedsBuild();
    }
}

// Empties the field without passing through its formatters, clears every indicator, and then drops
// any discount as an edit would.
void CheckoutScreen::clearCoupon()
{
    FormatterChainValidator::setTextUnformatted(m_coupon, QString());
    setCouponError(std::nullopt);
    setNotValid(false);
    setSubmitted(false);
    // The discount goes with its coupon.
    couponEdited(QString());
}

// Every setter below ignores calls once the screen is off show, so a step that ends after the user
// has left changes nothing and asks for no rebuild.
void CheckoutScreen::setDiscount(std::optional<double> value)
{
    if (!isOnShow(this))
        return;
    m_discount = value;
    markNeedsBuild();
}

void CheckoutScreen::setNotValid(bool value)
{
    if (!isOnShow(this))
        return;
    m_couponInvalid = value;
    markNeedsBuild();
}

void CheckoutScreen::setSubmitted(bool value)
{
    if (!isOnShow(this))
        return;
    m_submitted = value;
    markNeedsBuild();
}

// Besides the spinner and the Apply caption, this flag is what stops submitApply from overlapping
// itself.
void CheckoutScreen::setValidateLoading(bool value)
{
    if (!isOnShow(this))
        return;
    m_validating = value;
    markNeedsBuild();
}

void CheckoutScreen::setCouponError(std::optional<QString> value)
{
    if (!isOnShow(this))
        return;
    m_couponError = std::move(value);
    markNeedsBuild();
}

// The red cross shown at the field's end after a failed check; pressing it clears the code and any
// discount.
QWidget *CheckoutScreen::_buildInvalidCoupon()
{
    auto *clear = new QPushButton;
    clear->setObjectName(QStringLiteral("couponClear"));
    clear->setFlat(true);
    clear->setCursor(Qt::PointingHandCursor);
    clear->setFixedSize(32, 32);
    auto *layout = new QHBoxLayout(clear);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(makeIconLabel(IconGlyph{glyphs::named("close-circle")}, 22, errorRed()));
    connect(clear, &QPushButton::clicked, this, [this] { clearCoupon(); });
    return clear;
}

// Made fresh on every build, around the one kept coupon field. After a submission the field's end
// shows a spinner while checking, a cross when the code failed, and a tick otherwise; before any
// submission it shows nothing.
QWidget *CheckoutScreen::buildPromoCode()
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("couponRow"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(30, 0, 30, 0);
    column->setSpacing(8);
    auto *label = new InterText(sardel::tr("enter_promo"), styled(16, QFont::Medium, brandBlue()));
    label->setObjectName(QStringLiteral("couponLabel"));
    column->addWidget(label);

    auto *row = new QHBoxLayout;
    row->setSpacing(10);
    auto *fieldColumn = new QVBoxLayout;
    fieldColumn->setSpacing(4);
    auto *fieldRow = new QHBoxLayout;
    fieldRow->setSpacing(6);
    fieldRow->addWidget(m_coupon, 1);
    label->setBuddy(m_coupon);
    // A code is Latin text, which a line edit sets from the left even right to
    // left: it starts at the leading edge, as the label and the card fields do.
    m_coupon->setAlignment(QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignVCenter);
    m_coupon->show();
    if (m_submitted) {
        if (m_validating) {
            auto *spinner = new QProgressBar;
            spinner->setObjectName(QStringLiteral("couponSpinner"));
            // A range of 0 to 0 turns the bar into a busy indicator with no progress value.
            spinner->setRange(0, 0);
            spinner->setTextVisible(false);
            spinner->setFixedSize(24, 6);
            fieldRow->addWidget(spinner);
        } else if (m_couponInvalid) {
            fieldRow->addWidget(_buildInvalidCoupon());
        } else {
            QLabel *tick = makeIconLabel(IconGlyph{glyphs::named("check-circle")}, 22, successGreen());
            tick->setObjectName(QStringLiteral("couponTick"));
            fieldRow->addWidget(tick);
        }
    }
    fieldColumn->addLayout(fieldRow);
    if (m_couponError) {
        auto *error = new InterText(*m_couponError, styled(12, std::nullopt, QColor(0xFFD32F2F)));
        error->setObjectName(QStringLiteral("couponError"));
        fieldColumn->addWidget(error);
    }
    row->addLayout(fieldColumn, 7);

    auto *buttonColumn = new QVBoxLayout;
    auto *apply = new PrimaryButton([this] { Steps::submitApply(this); }, std::nullopt, 55,
                                    m_validating ? sardel::tr("validating") : sardel::tr("apply"), false,
                                    styled(18, QFont::Medium));
    apply->setObjectName(QStringLiteral("applyCoupon"));
    buttonColumn->addWidget(apply);
    // Room under Apply that offsets the error line added under the field, so that Apply stays
    // level with the field.
    if (m_couponError)
        buttonColumn->addSpacing(25);
    row->addLayout(buttonColumn, 3);
    auto *rowBox = new QWidget;
    rowBox->setLayout(row);
    // The field starts where the label over it starts: the style's side
    // margins of the box's own layout would push it inwards.
    const QMargins styled = row->contentsMargins();
    row->setContentsMargins(0, styled.top(), 0, styled.bottom());
    rowBox->setMinimumHeight(80);
    column->addWidget(rowBox);
    return box;
}

// ---- Pay

QWidget *CheckoutScreen::_buildPayButton()
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 20, 0, 0);
    layout->setSpacing(10);
    auto *pay = new PrimaryButton([this] { Steps::_handlePayButton(this); }, std::nullopt, 70, sardel::tr("confirm_payment"),
                                  m_paying);
    pay->setObjectName(QStringLiteral("pay"));
    layout->addWidget(pay, 1);
    auto *cards = new QLabel;
    cards->setObjectName(QStringLiteral("cardBrands"));
    const QPixmap picture = sardel::readPixmapFile(sardel::AppHost::assetPath(QStringLiteral("images/cards.png")));
    if (!picture.isNull())
        cards->setPixmap(picture.scaledToHeight(50, Qt::SmoothTransformation));
    cards->setAlignment(Qt::AlignCenter);
    layout->addWidget(cards, 1);
    return row;
}

// Checks run in order: the card form must validate, no payment may be running, a price must be
// known, and a registration must have given a txn. Then the token and the charge are requested. A
// paid charge marks the screen as charged and refreshes the summary; if the refresh fails, a toast
// is shown and timed retries follow.
sardel::Step<> CheckoutScreen::Steps::_handlePayButton(CheckoutScreen *screen)
{
    // Not bound to the screen: a payment that goes through after the user has
    // left the checkout still stands, and is told. Bound to the session: after
    // a sign-out it is nobody's, and nothing is stored or shown for it.
    co_await screen->m_app.bindSession();
    // Only focus inside this screen is cleared; a widget elsewhere keeps it.
    if (QWidget *focused = QApplication::focusWidget(); focused && screen->isAncestorOf(focused))
        focused->clearFocus();
    const bool formValid = screen->m_form->validate();
    if (!formValid || screen->m_paying || !screen->m_discountedPrice || screen->m_txn.value_or(QString()).isEmpty())
        co_return;
    // A charge went through, or may have: a second press must not charge again.
    if (screen->m_charged) {
        // A second press after an unknown outcome shows the same dialog again and sends nothing.
        if (screen->m_outcomeUnknown)
            screen->showOutcomeUnknown();
        co_return;
    }

    // Every use of the screen after a wait goes through this guard, because the screen may have
    // been destroyed while the payment ran.
    const QPointer<CheckoutScreen> self(screen);
    AppProvider &app = screen->m_app;
    DBProvider &db = screen->m_db;
    // The card is copied out of the form before the screen shows its busy state.
    CardDetails card{screen->m_form->nameField()->text(), screen->m_form->numberField()->text(), screen->m_form->expiryField()->text(),
                     screen->m_form->cvcField()->text()};
    screen->setLoading(true);
    try {
        auto paying = pay(screen, card);
        const Charge charge = co_await std::move(paying);
        // The card data is not needed any more.
        card = CardDetails{};
        if (charge != Charge::Paid) {
            if (self)
                self->setLoading(false);
            co_return;
        }
        // Set only while the screen exists; after it is destroyed nothing remains to press Pay on.
        if (self)
            self->m_charged = true;
        bool refreshed = false;
        try {
            auto refreshing = app.getSearchPage();
            refreshed = co_await std::move(refreshing);
        } catch (const std::exception &failure) {
            printl(QStringLiteral("Account summary after a payment: ") + QString::fromUtf8(failure.what()),
                   LogType::error);
        }
        // The store takes the app state whether or not the refresh worked, and the limit is set
        // before the user is told anything.
        db.setUser(app);
        auto limiting = db.setLimit(0);
        co_await std::move(limiting);
        if (!refreshed) {
            // The payment went through: the user hears it, and the credits follow.
            Toaster::showToast(sardel::tr("payment_refresh_pending"));
            scheduleRefresh(&app, kRefreshRetries);
        }
        // With a failed refresh, the pending toast above has already told the user, so only a
        // refreshed payment gets the "payment done" toast here.
        if (!self || !isOnShow(self)) {
            // The checkout was left while the payment ran; the payment stands.
            if (refreshed)
                Toaster::showToast(sardel::tr("payment_done"));
            co_return;
        }
        self->setLoading(false);
        self->afterPayment(refreshed);
    } catch (const std::exception &failure) {
        const QString text = scrubCardDetails(QString::fromUtf8(failure.what()), card);
        app.createCrashLog(QStringLiteral("payment btn error: ") + text);
        if (self) {
            self->setLoading(false);
            if (!self->m_charged)
                Toaster::showToast(sardel::tr(kTokenFailure), QStringLiteral("error"));
        }
    }
}

// A credit order leads to the success page with the frame screen, any other order to its report
// screen; both end by selecting the first main page. For a report order that refreshed, the
// summary is asked for once more, with no retry after that.
void CheckoutScreen::afterPayment(bool refreshed)
{
    AppProvider *state = &m_app;
    auto toHome = [state] { state->setSelectedIndex(0); };
    const bool credits = m_vin == creditOrderVin();
    navigateTo(this,
               new SuccessPage(sardel::tr("payment_done"), sardel::tr("success"),
                               credits ? std::function<QWidget *()>(&frameScreen) : reportScreenFor(m_app), false, toHome),
               true);
    if (!credits && refreshed)
        refreshAttempt(state, 1);
}

// Returns NotPaid without sending the charge when no token came or when the screen was destroyed
// during the token request.
QCoro::Task<CheckoutScreen::Steps::Charge> CheckoutScreen::Steps::pay(CheckoutScreen *screen, CardDetails card)
{
    const QPointer<CheckoutScreen> self(screen);
    auto tokening = getCardToken(screen, card);
    const std::optional<QString> token = co_await std::move(tokening);
    if (!token || !self)
        co_return Charge::NotPaid;
    auto charging = completeStripePayment(screen, *token);
    co_return co_await std::move(charging);
}

// A 500 answer shows its message, or kTokenFailure when it has none, if the screen is still on
// show. Any other non-200 answer gives none without a message, and so does a 200 answer with a
// missing or empty id.
QCoro::Task<std::optional<QString>> CheckoutScreen::Steps::getCardToken(CheckoutScreen *screen, CardDetails card)
{
    const QPointer<CheckoutScreen> self(screen);
    auto sending = postCardToken(card);
    const net::Response response = co_await std::move(sending);
    const Json answer = net::parseJson(response.body);
    if (response.status == 500) {
        if (self && isOnShow(self))
            Toaster::showToast(record::qText(record::optionalTextForm(answer, "message")).value_or(kTokenFailure),
                               QStringLiteral("error"));
        co_return std::nullopt;
    }
    // The status is logged for every answer except 500.
    printl(QString::number(response.status));
    if (response.status != 200)
        co_return std::nullopt;
    const std::optional<QString> id = record::qText(record::optionalTextForm(answer, "id"));
    if (!id || id->isEmpty())
        co_return std::nullopt;
    co_return id;
}

// The price falls back to the undiscounted plan price only when no discounted price is set. Pay
// already returns early without one, so the discounted price is what gets sent.
QCoro::Task<CheckoutScreen::Steps::Charge> CheckoutScreen::Steps::completeStripePayment(CheckoutScreen *screen,
                                                                                        QString token)
{
    const QPointer<CheckoutScreen> self(screen);
    net::Request request;
    request.method = "POST";
    request.url = QString::fromStdString(configValue("base_url")) + QStringLiteral("/landing/app-stripe-payment");
    request.headers = {{"User-Agent", screen->m_userAgent.toUtf8()}};
    request.form = net::Form{
        {QStringLiteral("price"), screen->m_discountedPrice.value_or(record::qText(record::realText(screen->m_plan.price)))},
        {QStringLiteral("product_type"), screen->m_productType.value_or(QString())},
        {QStringLiteral("item_name"), screen->m_itemName.value_or(QString())},
        {QStringLiteral("email"), screen->m_email},
        {QStringLiteral("vin"), screen->m_vin},
        {QStringLiteral("txn"), screen->m_txn.value_or(QString())},
        {QStringLiteral("tracking_id"), screen->m_trackingId.value_or(QString())},
        {QStringLiteral("currency_sign"), screen->m_currencySign.value_or(QString())},
        {QStringLiteral("stripeToken"), token},
    };
    // The answer is parsed only on a 200, so the status check below sees an empty answer for every
    // other status.
    net::Response response;
    Json answer;
    try {
        auto sending = net::send(std::move(request));
        response = co_await std::move(sending);
        if (response.status == 200)
            answer = net::parseJson(response.body);
    } catch (const std::exception &failure) {
        // The request may have reached the back end and charged the card.
        printl(QStringLiteral("Payment: ") + QString::fromUtf8(failure.what()), LogType::error);
        if (self) {
            // Marking the screen as charged with an unknown outcome makes any further Pay press
            // show the dialog again instead of charging.
            self->m_charged = true;
            self->m_outcomeUnknown = true;
            self->showOutcomeUnknown();
        }
        co_return Charge::Unknown;
    }
    if (response.status != 200) {
        // An answer of another status tells nothing of the charge either.
        printl(QStringLiteral("Payment: status ") + QString::number(response.status), LogType::error);
        if (self) {
            self->m_charged = true;
            self->m_outcomeUnknown = true;
            self->showOutcomeUnknown();
        }
        co_return Charge::Unknown;
    }
    // A 200 answer without status "success" is a refusal. The card was not charged, so Pay stays
    // open for another card once the dialog is closed.
    if (!record::textIs(answer, "status", "success")) {
        if (self && isOnShow(self)) {
            self->setLoading(false);
            self->showAlertDialog(QStringLiteral("Payment error"),
                                  record::qText(record::optionalTextForm(answer, "msg").value_or(std::string())),
                                  dialogCloseAction("tryAnotherCard", sardel::tr("try_another_card"), nullptr, brandBlue(), self),
                                  glyphs::named("credit-card-off"), brandBlue(), true);
        }
        co_return Charge::NotPaid;
    }
    co_return Charge::Paid;
}

// May run more than once, from the failed charge and again from each later Pay press. Each run
// makes one summary try and shows the dialog, but only the first run connects to the navigator.
void CheckoutScreen::showOutcomeUnknown()
{
    if (!isOnShow(this))
        return;
    // The credits show at once if the charge went through after all.
    refreshAttempt(&m_app, 1);
    sardel::Navigator *navigator = sardel::Navigator::of(this);
    // A valid connection converts to true, so the stack watcher is connected once, however often
    // this dialog is shown.
    if (navigator && !m_refreshOnLeaving) {
        // The user leaves to look at the credits: by then the back end may
        // know, so they are asked for once more.
        m_refreshOnLeaving = connect(navigator, &sardel::Navigator::stackChanged, this, [this] {
            if (isOnShow(this))
                return;
            // Disconnected on the first change that takes the screen off show, so leaving makes
            // exactly one extra try.
            disconnect(m_refreshOnLeaving);
            refreshAttempt(&m_app, 1);
        });
    }
    const QPointer<CheckoutScreen> screen(this);
    // Pay stays blocked here, but nothing keeps the user on this screen.
    auto *actions = new QWidget;
    auto *row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(dialogCloseAction("closeOutcomeUnknown", sardel::tr("close"), nullptr, kGrey, this));
    // The guard covers a screen destroyed while the dialog was open. The dialog is closed before
    // the support screen is pushed onto the same navigator.
    row->addWidget(dialogAction("contactSupport", sardel::tr("contact_korvo"), "message-text", brandBlue(), [screen] {
        if (!screen)
            return;
        if (sardel::Navigator *navigator = sardel::Navigator::of(screen)) {
            navigator->closeDialog();
            navigator->push(new KorvoSupportScreen(true));
        }
    }));
    showAlertDialog(sardel::tr("payment_outcome_unknown_title"), sardel::tr("payment_outcome_unknown"), actions,
                    glyphs::named("alert-circle"), brandBlue(), true);
}

void CheckoutScreen::setLoading(bool value)
{
    if (!isOnShow(this))
        return;
    m_paying = value;
    markNeedsBuild();
}

void CheckoutScreen::setOverlay(bool value)
{
    if (!isOnShow(this))
        return;
    m_overlay = value;
    markNeedsBuild();
}

// Without a navigator no dialog takes the button, so it is deleted here.
void CheckoutScreen::showAlertDialog(const QString &title, const QString &message, QWidget *button, char32_t icon,
                                     const QColor &iconColour, bool dismissible)
{
    sardel::Navigator *navigator = sardel::Navigator::of(this);
    if (!navigator) {
        delete button;
        return;
    }
    auto *dialog = new PlatformAwareDialog(title, message, button, IconGlyph{icon}, iconColour, true);
    dialog->setObjectName(QStringLiteral("checkoutDialog"));
    navigator->showDialog(dialog, dismissible);
}

// ---- Page

QWidget *CheckoutScreen::buildOrderSummary()
{
    auto *rows = new QWidget;
    auto *column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (!m_app.showingVehicle) {
        column->addWidget(new OrderSummaryRowItem(capitalize(sardel::tr("type")), sardel::tr("CREDIT")));
    } else {
        column->addWidget(new OrderSummaryRowItem(QStringLiteral("VIN"), m_app.vin));
        column->addWidget(new OrderSummaryRowItem(sardel::tr("Vehicle"), m_app.vehicleName()));
    }
    const QString price =
        m_couponApplied && m_discountedPrice ? *m_discountedPrice : record::qText(record::realText(m_plan.price));
    auto *priceRow = new OrderSummaryRowItem(sardel::tr("price"), QString::fromStdString(m_plan.currencySign) + price);
    priceRow->setObjectName(QStringLiteral("summaryPrice"));
    column->addWidget(priceRow);
    auto *box = new CustomContainer(sardel::tr("order_summary"), rows, Qt::white);
    box->setObjectName(QStringLiteral("orderSummary"));
    return box;
}

// Stars may come as a number or as text. Example: "4" gives 4 stars, "x" gives 0, and 7 is clamped
// to 5.
QWidget *CheckoutScreen::buildReviewStarsRow(int index)
{
    const Json &review = reviews().at(std::size_t(index));
    int stars = 0;
    if (const auto value = review.find("stars"); value != review.end()) {
        if (value->is_number())
            stars = value->get<int>();
        else if (value->is_string())
            stars = QString::fromStdString(value->get<std::string>()).toInt();
    }
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addStretch(1);
    for (int i = 0; i < std::clamp(stars, 0, 5); ++i)
        layout->addWidget(makeIconLabel(IconGlyph{glyphs::named("star")}, 20, successGreen()));
    layout->addStretch(1);
    return row;
}

// A window taller than 800 and wider than 700 gets 320 by 320 cards, any other window 250 high by
// 280 wide. Each card is 30 less than the strip's height, e.g. 290 in a 320 strip.
QWidget *CheckoutScreen::buildTrustPilotReviews()
{
    const QWidget *window = this->window();
    const bool roomy = window && window->height() > 800 && window->width() > 700;
    const int height = roomy ? 320 : 250;
    const int width = roomy ? 320 : 280;

    auto *strip = new QWidget;
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(6, 6, 6, 12);
    row->setSpacing(12);
    const Json &list = reviews();
    for (std::size_t i = 0; i < list.size(); ++i) {
        const Json &review = list[i];
        auto field = [&review](const char *key) {
            return record::qText(record::optionalTextForm(review, key).value_or(std::string()));
        };
        auto *card = new RoundedBox(Qt::white, QColor(), 4);
        addDropShadow(card, 8, QColor(0, 0, 0, 60));
        card->setObjectName(QStringLiteral("reviewCard"));
        card->setFixedSize(width, height - 30);
        auto *cardColumn = new QVBoxLayout(card);
        cardColumn->setContentsMargins(12, 12, 12, 12);
        auto *inner = new QWidget;
        auto *column = new QVBoxLayout(inner);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        column->addWidget(new InterText(field("name"), styled(18, QFont::Medium)));
        column->addWidget(buildReviewStarsRow(int(i)));
        column->addWidget(new InterText(field("status"), styled(14, QFont::Medium)));
        auto *message = new InterText(field("message"), styled(14));
        message->setWordWrap(true);
        column->addWidget(message);
        column->addStretch(1);
        auto *scroller = new sardel::ScrollArea;
        scroller->setContent(inner);
        cardColumn->addWidget(scroller, 1);

        auto *bottom = new QHBoxLayout;
        bottom->setSpacing(4);
        bottom->addWidget(makeIconLabel(IconGlyph{glyphs::named("map-marker")}, 16, kGrey));
        bottom->addWidget(new InterText(field("location"), styled(13, QFont::DemiBold)));
        bottom->addStretch(1);
        // The review's link opens only when isWebAddress accepts it; otherwise the button does
        // nothing.
        const QString url = field("url");
        QPushButton *open = iconTextButton("open-in-new", 16, QStringLiteral("Open in browser"),
                                           styled(13, QFont::Medium, brandBlue()), std::nullopt, [url] {
                                               if (isWebAddress(url))
                                                   openInBrowser(url);
                                           });
        open->setObjectName(QStringLiteral("openReview"));
        bottom->addWidget(open);
        cardColumn->addLayout(bottom);
        row->addWidget(card);
    }
    row->addStretch(1);
    // The kept scroll strip gets the height chosen above and this build's row of cards.
    m_reviewScroll->setFixedHeight(height);
    m_reviewScroll->setContent(strip);
    return m_reviewScroll;
}

// Rebuilt after every markNeedsBuild. New widgets are made around the kept form, coupon field and
// scroll areas, which are placed back into the new layout.
QWidget *CheckoutScreen::build()
{
    auto *content = new QWidget;
    content->setAutoFillBackground(true);
    fillBackground(content, Qt::white);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildKorvoAppbar(this, sardel::tr("checkout")));

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("checkoutPage"));
    // 860 for the content column plus the 20 of side margin on each side set just below.
    page->setMaximumWidth(860 + 40);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(20, 20, 20, 40);
    column->setSpacing(0);
    // The boxes are at most 800 wide in a column of 860: centred, they share
    // their edges with the coupon row's 30 of margin, and the reviews are kept
    // to the same width, so nothing sticks out past the boxes on either side.
    column->addWidget(buildOrderSummary(), 0, Qt::AlignHCenter);
    column->addSpacing(40);

    auto *payment = new QWidget;
    auto *paymentColumn = new QVBoxLayout(payment);
    paymentColumn->setContentsMargins(0, 0, 0, 0);
    paymentColumn->addWidget(m_form);
    m_form->show();
    paymentColumn->addWidget(_buildPayButton());
    auto *paymentBox = new CustomContainer(sardel::tr("your_payment_details"), payment, Qt::white);
    paymentBox->setObjectName(QStringLiteral("paymentDetails"));
    column->addWidget(paymentBox, 0, Qt::AlignHCenter);
    column->addSpacing(30);
    column->addWidget(buildPromoCode());
    column->addSpacing(30);
    auto *reviews = new QWidget;
    reviews->setObjectName(QStringLiteral("reviewsColumn"));
    reviews->setMaximumWidth(CustomContainer::kMaxWidth);
    auto *reviewsColumn = new QVBoxLayout(reviews);
    reviewsColumn->setContentsMargins(0, 0, 0, 0);
    reviewsColumn->setSpacing(10);
    auto *heading = new InterText(sardel::tr("top_reviews"), styled(22, QFont::Bold), Qt::AlignLeft | Qt::AlignVCenter);
    heading->setObjectName(QStringLiteral("reviewsHeading"));
    heading->setWordWrap(true);
    reviewsColumn->addWidget(heading);
    reviewsColumn->addWidget(buildTrustPilotReviews());
    auto *reviewsRow = new QHBoxLayout;
    reviewsRow->setContentsMargins(0, 0, 0, 0);
    reviewsRow->addStretch(1);
    // The heavy stretch lets the reviews take nearly the whole row up to their maximum width,
    // while the two small stretches centre them once that cap is reached.
    reviewsRow->addWidget(reviews, 1000);
    reviewsRow->addStretch(1);
    column->addLayout(reviewsRow);

    auto *centred = new QWidget;
    auto *row = new QHBoxLayout(centred);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(page, 1, Qt::AlignTop);
    m_scroll->setContent(centred);
    layout->addWidget(m_scroll, 1);

    // The overlay is parented to the content, so it covers the whole page and goes away with the
    // next build after setOverlay(false).
    if (m_overlay) {
        auto *overlay = new ProcessingOverlay(m_overlayCaption, content);
        overlay->setObjectName(QStringLiteral("checkoutOverlay"));
    }
    return content;
}

} // namespace korvo

#include "checkout_screen.moc"
