/*
 * Runs the store purchase screen: it asks the platform store for the credit products, shows them
 * as cards sorted by price, and on Buy registers an order with the back end before starting the
 * store purchase. Store results arrive through the purchasesUpdated signal. Purchased or restored
 * updates are checked against the receipt service and then delivered, which confirms the payment
 * with the back end and opens a success page. The steps set the flags m_loading, m_busy,
 * m_purchasePending, m_storeAvailable and m_queryError and request a rebuild through
 * markNeedsBuild; the build methods only read them. Without a store, a tile offers card checkout
 * instead.
 */
#include "pages/inapp_purchase.h"

#include "config/config.h"
#include "models/record_error.h"
#include "pages/checkout_screen.h"
#include "pages/purchase_registration.h"
#include "pages/screen_support.h"
#include "pages/success_page.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/ui/animation.h"
#include "sardel/ui/arc_spinner.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/reading_direction.h"
#include "utils/text_styles.h"
#include "widgets/icon_glyph.h"
#include "widgets/inter_text.h"
#include "widgets/korvo_appbar.h"
#include "widgets/line_divider.h"
#include "widgets/navigation.h"
#include "widgets/platform_aware_dialog.h"
#include "widgets/primary_button.h"
#include "widgets/rounded_box.h"
#include "widgets/wrap_layout.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QCoroTask>
#include <QHBoxLayout>
#include <QLayout>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <exception>
#include <map>
#include <utility>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// A failed store purchase is retried until the fifth failure on this screen, which sends the user
// back instead.
constexpr int kMaxAttempts = 5;
// The wait between a failed store purchase and its retry, in milliseconds.
constexpr int kRetryMs = 2000;

QString baseUrl()
{
    return QString::fromStdString(configValue("base_url"));
}

// The spinner of the store screen's covers and cards.
QWidget *storeSpinner(int size)
{
    // Mouse-transparent, so the cover or card under the spinner gets the clicks.
    auto *spinner = new sardel::ArcSpinner(size, brandBlue(), 3, 3);
    spinner->setObjectName(QStringLiteral("storeSpinner"));
    spinner->setAttribute(Qt::WA_TransparentForMouseEvents);
    return spinner;
}

// A layer over the whole screen area that takes every click: tinted, with a
// spinner at the centre (in a white circle when `circle`).
class CoverLayer final : public QWidget
{
public:
    CoverLayer(const QColor &tint, bool circle)
        : m_tint(tint)
        , m_circle(circle)
    {
        // The spinner sits centred in the layout; the tint and the circle are painted beneath it.
        auto *layout = new QVBoxLayout(this);
        layout->setAlignment(Qt::AlignCenter);
        layout->addWidget(storeSpinner(36), 0, Qt::AlignCenter);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(rect(), m_tint);
        if (m_circle) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            // A white disc of radius 30 around the centre, behind the 36-pixel spinner.
            painter.drawEllipse(QRectF(rect()).center(), 30, 30);
        }
    }

private:
    QColor m_tint;
    bool m_circle;
};

// The busy cover: the area under black at 12 percent, a spinner in a white circle.
QWidget *loadingOverlay()
{
    auto *cover = new CoverLayer(QColor(0, 0, 0, 31), true);
    cover->setObjectName(QStringLiteral("LoadingOverlay"));
    return cover;
}

// A row with a blue 14-pixel icon and wrapping grey text that takes the rest of the width.
QWidget *detailsRow(const QString &label, char32_t icon)
{
    auto *row = new QWidget;
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(makeIconLabel(IconGlyph{icon}, 14, brandBlue()));
    auto *words = new InterText(label, styled(17, QFont::Normal, darkGrey()));
    words->setWordWrap(true);
    layout->addWidget(words, 1);
    return row;
}

// A card that fills the screen's width: white, rounded, with a soft shadow.
QWidget *whiteCard(QWidget *content, const char *objectName)
{
    auto *card = new QWidget;
    card->setObjectName(QString::fromLatin1(objectName));
    // A plain QWidget paints a style-sheet background only when this attribute is set.
    card->setAttribute(Qt::WA_StyledBackground);
    // The rule is keyed to the card's object name, so it does not spread to the widgets inside.
    card->setStyleSheet(QStringLiteral("#%1 { background: white; border-radius: 5px; }").arg(card->objectName()));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    // A null content gives an empty card, which the product list shows when the store is
    // unavailable.
    if (content)
        layout->addWidget(content);
    return card;
}

} // namespace

// ---- The product card

int IAPPlanWidget::creditsOf(const QString &productId)
{
    // Strips every "PLX" from the id and reads the rest as a number: "PLX10" gives 10, while
    // "ZRK5" keeps its letters, fails to parse and gives 0.
    QString rest = productId;
    rest.remove(QStringLiteral("PLX"));
    bool ok = false;
    const int credits = rest.toInt(&ok);
    return ok ? credits : 0;
}

IAPPlanWidget::IAPPlanWidget(StoreProduct product, std::function<void()> buy, QWidget *parent)
    : QWidget(parent)
    , m_product(std::move(product))
{
    // The product id in the object name tells the cards apart.
    setObjectName(QStringLiteral("productCard_") + m_product.id);
    setFixedSize(kWidth, kHeight);
    addDropShadow(this, 12, QColor(0, 0, 0, 40));

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    // The credit line and the search row both use this count; below 2, that is 0 or 1, the
    // singular key is chosen.
    const int count = credits();
    auto *creditLine = new InterText(QString::number(count) + QStringLiteral(" ")
                                         + sardel::tr(count < 2 ? "Report credit" : "Report credits"),
                                     styled(20, QFont::DemiBold, darkGrey()), startAligned());
    creditLine->setObjectName(QStringLiteral("productCredits"));
    column->addWidget(creditLine);
    column->addWidget(new LineDivider());

    auto *priceRow = new QHBoxLayout;
    priceRow->setSpacing(5);
    priceRow->addStretch(1);
    auto *symbol = new InterText(m_product.currencySymbol, styled(20, QFont::Medium, darkGrey()));
    symbol->setObjectName(QStringLiteral("productCurrency"));
    // The price text comes with its currency symbol, which is removed so symbol and amount can be
    // styled apart: a price "$4.99" with symbol "$" shows "$" beside a large "4.99".
    QString amount = m_product.price;
    if (!m_product.currencySymbol.isEmpty())
        amount.remove(m_product.currencySymbol);
    auto *price = new InterText(amount.trimmed(), styled(33, QFont::Bold, brandBlue()));
    price->setObjectName(QStringLiteral("productPrice"));
    priceRow->addWidget(symbol, 0, Qt::AlignVCenter);
    priceRow->addWidget(price, 0, Qt::AlignVCenter);
    priceRow->addStretch(1);
    column->addLayout(priceRow);

    QWidget *expires = detailsRow(sardel::tr("credits_not_expire"), glyphs::named("arrow-down-drop-circle"));
    expires->setObjectName(QStringLiteral("productNotExpire"));
    column->addWidget(expires);
    QString search = sardel::tr("Search vehicles", {{QStringLiteral("credit"), QString::number(count)}});
    QWidget *searchRow = detailsRow(search, glyphs::search());
    searchRow->setObjectName(QStringLiteral("productSearch"));
    column->addWidget(searchRow);
    column->addStretch(1);

    // The button runs the callback it is given; the screen passes an empty one for any product
    // that already has a purchase update.
    auto *button = new PrimaryButton(std::move(buy), std::nullopt, 50, sardel::tr("Buy Now"), false, styled(18, QFont::DemiBold));
    button->setObjectName(QStringLiteral("buyNowButton"));
    column->addWidget(button);
}

void IAPPlanWidget::paintEvent(QPaintEvent *)
{
    // The card is drawn here rather than by a style sheet, as a white rounded rectangle over the
    // whole widget.
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(rect()), 5, 5);
}

// ---- The screen

// The steps that wait on the store or the back end. Each takes the screen
// and holds a guard on it across every wait: the screen may be closed meanwhile.
struct InAppPurchaseScreen::Steps
{
    static QCoro::Task<> clearTransactions(InAppPurchaseScreen *screen);
    static sardel::Step<> initStoreInfo(InAppPurchaseScreen *screen);
    // The card's buy step: registration, then the store purchase.
    static sardel::Step<> buy(InAppPurchaseScreen *screen, StoreProduct product);
    static QCoro::Task<> buyConsumable(InAppPurchaseScreen *screen, StoreProduct product);
    static sardel::Step<bool> customerReigster(InAppPurchaseScreen *screen);
    static sardel::Step<> listenToPurchaseUpdated(InAppPurchaseScreen *screen, std::vector<PurchaseUpdate> updates);
    static QCoro::Task<QString> verifyPurchase(InAppPurchaseScreen *screen, PurchaseUpdate update);
    static QCoro::Task<net::Response> validateReceiptIos(net::Form fields);
    static sardel::Step<> deliverProduct(InAppPurchaseScreen *screen, PurchaseUpdate update);
    static QCoro::Task<bool> confirmPayment(InAppPurchaseScreen *screen);
};

const QStringList &InAppPurchaseScreen::productIds()
{
    // Queried from the store all at once. deliverProduct also skips delivery for an update whose
    // product is not in this list.
    static const QStringList ids{
        QStringLiteral("PLX1"), QStringLiteral("PLX2"), QStringLiteral("PLX5"),  QStringLiteral("PLX10"),
        QStringLiteral("ZRK1"), QStringLiteral("ZRK2"), QStringLiteral("ZRK5"),  QStringLiteral("ZRK10"),
        QStringLiteral("ZRK25"), QStringLiteral("ZRK50"),
    };
    return ids;
}

QString InAppPurchaseScreen::receiptStatusText(int status)
{
    // Explanations of receipt statuses. Any status not listed, including 0 when the answer had no
    // status, gives an empty string.
    static const std::map<int, const char *> explanations{
        {21000, "The request to the App Store was not made using the HTTP POST request method."},
        {21001, "This status code is no longer sent by the App Store."},
        {21002, "The data in the receipt-data property was malformed or the service experienced a temporary issue. Try again."},
        {21003, "The receipt could not be authenticated."},
        {21004, "The shared secret you provided does not match the shared secret on file for your account."},
        {21005, "The receipt server was temporarily unable to provide the receipt. Try again."},
        {21006, "This receipt is valid but the subscription has expired."},
        {21007, "This receipt is from the test environment, but it was sent to the production environment for verification."},
        {21008, "This receipt is from the production environment, but it was sent to the test environment for verification."},
        {21009, "Internal data access error. Try again later."},
        {21010, "The user account cannot be found or has been deleted."},
    };
    const auto it = explanations.find(status);
    return it == explanations.end() ? QString() : QString::fromLatin1(it->second);
}

InAppPurchaseScreen::InAppPurchaseScreen(bool first, bool second, QWidget *parent)
    : sardel::View(parent)
    , m_store(StoreService::instance())
    , m_app(sardel::Providers::instance().lookup<AppProvider>())
    , m_db(sardel::Providers::instance().lookup<DBProvider>())
    , m_first(first)
    , m_second(second)
{
    setObjectName(QStringLiteral("InAppPurchaseScreen"));
    // The VIN and user agent are copied now, so registration and delivery use the values from when
    // the screen opened.
    m_vin = m_app.vin;
    m_userAgent = m_app.userAgent;
    subscribe();
    // Once the opener has put the screen on its stack: a store that answers at
    // once must find the screen there.
    QTimer::singleShot(0, this, &InAppPurchaseScreen::opening);
}

InAppPurchaseScreen::~InAppPurchaseScreen()
{
    cancelSubscription();
}

void InAppPurchaseScreen::subscribe()
{
    // Each batch of updates starts its own listening step. The connections are kept so that
    // cancelSubscription can drop them all.
    m_subscription.push_back(connect(&m_store, &StoreService::purchasesUpdated, this,
                                     [this](const std::vector<PurchaseUpdate> &updates) { Steps::listenToPurchaseUpdated(this, updates); }));
    m_subscription.push_back(connect(&m_store, &StoreService::purchaseStreamEnded, this, [this] {
        // Not from inside the emission that is running this slot.
        QTimer::singleShot(0, this, &InAppPurchaseScreen::cancelSubscription);
    }));
    m_subscription.push_back(connect(&m_store, &StoreService::purchaseStreamFailed, this, [](const QString &error) {
        printl(QStringLiteral("purhcase error ") + error);
    }));
}

void InAppPurchaseScreen::cancelSubscription()
{
    // Clearing the list after disconnecting makes a second call, such as the destructor's after
    // the stream has ended, do nothing.
    for (const QMetaObject::Connection &connection : m_subscription)
        disconnect(connection);
    m_subscription.clear();
}

void InAppPurchaseScreen::opening()
{
    // Both steps start at once and run side by side; neither waits on the other.
    Steps::clearTransactions(this);
    Steps::initStoreInfo(this);
}

QCoro::Task<> InAppPurchaseScreen::Steps::clearTransactions(InAppPurchaseScreen *screen)
{
    // The guard is held across the waits, but after each wait only the store, fetched before the
    // first wait, is used.
    const QPointer<InAppPurchaseScreen> self(screen);
    // The service outlives the screen; the screen may not outlive the wait.
    StoreService &store = screen->m_store;
    try {
        printl("clearing transactions");
        // Each pending transaction is finished in turn. The first one that throws ends the loop,
        // and the failure is only logged.
        const std::vector<StoreTransaction> pending = co_await store.pendingTransactions();
        for (const StoreTransaction &transaction : pending) {
            printl(QStringLiteral("transaction ") + transaction.id + QStringLiteral(" ") + transaction.productId);
            co_await store.finishTransaction(transaction);
        }
    } catch (const std::exception &error) {
        printl(std::string("clearing transactions failed: ") + error.what(), LogType::error);
    }
    Q_UNUSED(self);
}

sardel::Step<> InAppPurchaseScreen::Steps::initStoreInfo(InAppPurchaseScreen *screen)
{
    co_await sardel::bindToScreen(screen);
    StoreService &store = screen->m_store;
    bool available = false;
    ProductQuery query;
    try {
        // No product query is made when the store says it is unavailable.
        available = co_await store.isAvailable();
        if (available) {
            QStringList ids = productIds();
            query = co_await store.queryProductDetails(std::move(ids));
        }
    } catch (const std::exception &error) {
        // A store that cannot even answer counts as no store.
        printl(std::string("store query failed: ") + error.what(), LogType::error);
        available = false;
    }
    // Both lists are emptied, so build shows the connection tile and an empty product card.
    if (!available) {
        screen->m_storeAvailable = false;
        screen->m_products.clear();
        screen->m_purchases.clear();
    } else {
        // In build, a query error replaces the whole list with its message. The purchases are also
        // dropped when the store has no products to show.
        screen->m_queryError = query.error;
        screen->m_products = std::move(query.products);
        if (query.error)
            screen->m_purchases.clear();
        else if (screen->m_products.empty())
            screen->m_purchases.clear();
        screen->m_storeAvailable = true;
    }
    // Whatever the outcome, the screen leaves its loading state here, so the spinners give way to
    // the result.
    screen->m_purchasePending = false;
    screen->m_loading = false;
    screen->markNeedsBuild();
}

void InAppPurchaseScreen::setLoading(bool value)
{
    m_busy = value;
    markNeedsBuild();
}

sardel::Step<> InAppPurchaseScreen::Steps::buy(InAppPurchaseScreen *screen, StoreProduct product)
{
    co_await sardel::bindToScreen(screen);
    // Set before registering, because registration() reads it for the cart_plan field; the rebuild
    // shows the choice.
    screen->m_selectedProduct = product;
    screen->markNeedsBuild();
    const bool registered = co_await customerReigster(screen);
    // Only a new order, on a screen still on show, goes on to the store purchase.
    if (!registered || !isOnShow(screen))
        co_return;
    // Not awaited: the purchase and its retries run on their own.
    buyConsumable(screen, std::move(product));
}

QCoro::Task<> InAppPurchaseScreen::Steps::buyConsumable(InAppPurchaseScreen *screen, StoreProduct product)
{
    const QPointer<InAppPurchaseScreen> self(screen);
    StoreService &store = screen->m_store;
    QString failure;
    try {
        // On success this step ends at once and changes no flag of the screen.
        co_await store.buyConsumable(product);
        co_return;
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // A screen that was closed tries no more: the retries belong to it.
    if (!self || !isOnShow(self))
        co_return;
    // Failures are counted per screen and this step never resets the count. With kMaxAttempts at
    // 5, each of the first four failures schedules a retry 2000 ms later, and the fifth sends the
    // user back with a toast.
    ++screen->m_attempts;
    if (screen->m_attempts >= kMaxAttempts) {
        if (sardel::Navigator *navigator = sardel::Navigator::of(screen))
            navigator->goBack();
        Toaster::showToast(sardel::tr(QStringLiteral(
            "Error processing your purhcase, please try again later. If the issue persists contact us through live chat.")));
        co_return;
    }
    printl(QStringLiteral("store purchase failed: ") + failure, LogType::error);
    // Pending transactions are cleared, without waiting, before the retry is scheduled.
    clearTransactions(screen);
    // The retry checks again that the screen is on show, since it may have been closed during the
    // two seconds.
    sardel::Clock::current().singleShot(kRetryMs, screen, [screen, product] {
        if (isOnShow(screen))
            buyConsumable(screen, product);
    });
}

sardel::Step<bool> InAppPurchaseScreen::Steps::customerReigster(InAppPurchaseScreen *screen)
{
    // The order is the signed-in user's, on this screen.
    co_await sardel::bindToScreen(screen);
    co_await screen->m_app.bindSession();
    AppProvider &app = screen->m_app;
    // Raises the busy cover for the registration.
    screen->setLoading(true);
    try {
        // registerCustomer tells how the back end took the order; while it reads the answer, the
        // onRead callback from registration() stores the order's tracking and transaction ids on
        // the screen.
        auto registering = registerCustomer(screen, app, screen->m_db, screen->registration());
        const Registered outcome = co_await std::move(registering);
        switch (outcome) {
        case Registered::NewOrder:
            // The busy cover stays until the purchase is delivered or fails.
            co_return true;
        // Dropped and Refused both leave the step with false; only Refused tells the user, with a
        // dialog.
        case Registered::Dropped:
            break;
        case Registered::Refused:
            screen->showAlertDialog(sardel::tr("error"), sardel::tr(QStringLiteral("Email validation error ocurred.")),
                                    frameAloneAction("goBackButton", screen), glyphs::named("alert-circle"),
                                    "registrationErrorDialog");
            break;
        case Registered::OrderExists:
        case Registered::ReportExists:
            // Records which of the two outcomes it was, then drops the cover and leaves for the
            // existing order's page.
            screen->m_reportExists = outcome == Registered::ReportExists;
            screen->setLoading(false);
            navigateTo(screen,
                       existingOrderPage(outcome, screen->m_vin, app,
                                         {.title = QString(), .reportClearsStack = true, .orderShowsReports = false}),
                       true);
            break;
        }
    } catch (const std::exception &error) {
        const QString reason = QString::fromUtf8(error.what());
        printl(QStringLiteral("customer registration failed: ") + reason, LogType::error);
        app.createCrashLog(QStringLiteral("payment error: ") + reason);
        // Any failure in registration ends the same way: it is logged and sent as a crash log, the
        // cover comes down, and a still-shown screen gets an environment error dialog.
        screen->setLoading(false);
        if (isOnShow(screen))
            screen->showAlertDialog(sardel::tr("error"),
                                    sardel::tr(QStringLiteral("Environment error: Plan doesn't found on environment.")),
                                    dialogCloseAction("errbtn", sardel::tr("go_back"), "arrow-left", brandBlue(), screen),
                                    glyphs::named("close-circle-outline"), "environmentErrorDialog");
    }
    // Reached by every outcome except NewOrder.
    co_return false;
}

PurchaseRegistration InAppPurchaseScreen::registration()
{
    PurchaseRegistration registration;
    registration.userAgent = m_userAgent;
    registration.email = QString::fromStdString(m_app.userProfile.email);
    // With no VIN under work, the order goes to creditOrderVin(), the VIN that deliverProduct also
    // treats as a credits-only order.
    registration.vin = m_vin.isEmpty() ? creditOrderVin() : m_vin;
    registration.orderFields = {
        {QStringLiteral("discount"), QStringLiteral("0")},
        {QStringLiteral("cart_plan"), m_selectedProduct ? m_selectedProduct->id : QString()},
        {QStringLiteral("gateway"), QStringLiteral("AppStore")},
    };
    registration.textsOnly = true;
    registration.printed = PurchaseRegistration::Printed::Answer;
    // The ids stored here are the ones confirmPayment sends later: txn as "txn" and the tracking
    // id as "transaction_id".
    registration.onRead = [this](const RegisteredOrder &order) {
        m_trackingId = order.trackingId;
        m_transactionId = order.txn;
    };
    return registration;
}

sardel::Step<> InAppPurchaseScreen::Steps::listenToPurchaseUpdated(InAppPurchaseScreen *screen,
                                                                   std::vector<PurchaseUpdate> updates)
{
    co_await sardel::bindToScreen(screen);
    StoreService &store = screen->m_store;
    // Updates are handled one after another; a purchased one holds the loop while its receipt is
    // checked.
    for (const PurchaseUpdate &update : updates) {
        switch (update.status) {
        case PurchaseStatus::pending:
            // The grey barrier in build covers the screen until a later update clears this flag.
            screen->m_purchasePending = true;
            screen->markNeedsBuild();
            break;
        case PurchaseStatus::error:
            screen->m_purchasePending = false;
            screen->m_loading = false;
            // An error clears all three flags, so every cover goes and the cards can be used
            // again.
            screen->m_busy = false;
            screen->markNeedsBuild();
            break;
        case PurchaseStatus::purchased:
        case PurchaseStatus::restored: {
            // Its answer decides nothing; a check that fails must not keep a paid
            // purchase from its confirmation.
            co_await verifyPurchase(screen, update);
            // Delivery starts without being awaited, so the next update is handled while it runs.
            deliverProduct(screen, update);
            break;
        }
        case PurchaseStatus::canceled:
            break;
        }
        // Only a canceled update that the store still waits on is completed here. A failure to
        // complete is only logged, and in both cases a still-shown screen then goes back.
        if (update.pendingCompletePurchase && update.status == PurchaseStatus::canceled) {
            try {
                co_await store.completePurchase(update);
            } catch (const std::exception &error) {
                printl(std::string("completing a purchase failed: ") + error.what(), LogType::error);
            }
            if (isOnShow(screen))
                if (sardel::Navigator *navigator = sardel::Navigator::of(screen))
                    navigator->goBack();
        }
    }
}

QCoro::Task<QString> InAppPurchaseScreen::Steps::verifyPurchase(InAppPurchaseScreen *screen, PurchaseUpdate update)
{
    const QPointer<InAppPurchaseScreen> self(screen);
    try {
        net::Form fields{
            {QStringLiteral("receipt-data"), update.verificationData}, {QStringLiteral("isTest"), QStringLiteral("false")}};
        const net::Response response = co_await validateReceiptIos(std::move(fields));
        const Json answer = net::parseJson(response.body);
        // The status stays 0 when the body is not an object or has no integer status, and
        // receiptStatusText(0) gives an empty string.
        int status = 0;
        if (answer.is_object()) {
            const auto it = answer.find("status");
            if (it != answer.end() && it->is_number_integer())
                status = it->get<int>();
        }
        co_return receiptStatusText(status);
    } catch (const std::exception &error) {
        printl(std::string("receipt check failed: ") + error.what(), LogType::error);
    }
    Q_UNUSED(self);
    // Any failure in the check gives an empty text, the same as a status with no explanation.
    co_return QString();
}

QCoro::Task<net::Response> InAppPurchaseScreen::Steps::validateReceiptIos(std::vector<std::pair<QString,
                                                                          QString>> fields)
{
    net::Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = baseUrl() + QStringLiteral("/api/validate_appstore_purchase");
    request.headers = {{QByteArrayLiteral("X-AuthKey"), QByteArray::fromStdString(decryptAuthKeyV1())}};
    request.form = std::move(fields);
    // Errors from send are not caught here; they reach the catch in verifyPurchase.
    co_return co_await net::send(std::move(request));
}

QCoro::Task<bool> InAppPurchaseScreen::Steps::confirmPayment(InAppPurchaseScreen *screen)
{
    const QString email = QString::fromStdString(screen->m_app.userProfile.email);
    net::Form fields{
        {QStringLiteral("txn"), screen->m_transactionId},
        {QStringLiteral("email"), email},
        {QStringLiteral("transaction_id"), screen->m_trackingId},
        {QStringLiteral("gateway"), QStringLiteral("AppStore")},
    };
    QString printed;
    // The fields are logged as a single line of name: value pairs before the request goes out.
    for (const auto &[name, value] : fields)
        printed += name + QStringLiteral(": ") + value + QStringLiteral(" ");
    printl(printed.trimmed());
    net::Request request;
    request.method = QByteArrayLiteral("POST");
    request.url = baseUrl() + QStringLiteral("api/payment-update");
    request.headers = {{QByteArrayLiteral("x-AuthKey"), QByteArray::fromStdString(decryptAuthKeyV1())},
                       {QByteArrayLiteral("User-Agent"), QByteArrayLiteral("ZRK-APP")}};
    request.form = std::move(fields);
    const net::Response response = co_await net::send(std::move(request));
    // Any answer other than HTTP 200 counts as not confirmed, without reading the body.
    if (response.status != 200)
        co_return false;
    const Json answer = net::parseJson(response.body);
    // Confirmed only when the answer's status text is "success"; anything this step throws is
    // caught by deliverProduct.
    co_return record::textIs(answer, "status", "success");
}

sardel::Step<> InAppPurchaseScreen::Steps::deliverProduct(InAppPurchaseScreen *screen, PurchaseUpdate update)
{
    co_await sardel::bindToScreen(screen);
    co_await screen->m_app.bindSession();
    AppProvider &app = screen->m_app;
    DBProvider &db = screen->m_db;
    // An update for a product this screen does not sell is kept instead of delivered. On the next
    // build, buildProductList finds it by product id and gives that product's card an empty buy
    // action.
    if (!productIds().contains(update.productId)) {
        screen->m_purchases.push_back(std::move(update));
        screen->m_purchasePending = false;
        screen->markNeedsBuild();
        co_return;
    }
    // A confirmation that throws counts the same as one that answers no.
    bool confirmed = false;
    try {
        confirmed = co_await confirmPayment(screen);
    } catch (const std::exception &error) {
        printl(std::string("payment confirmation failed: ") + error.what(), LogType::error);
    }
    // Both covers come down before the outcome is shown.
    screen->m_purchasePending = false;
    screen->m_busy = false;
    screen->markNeedsBuild();
    if (!confirmed) {
        // The store has taken the money: the user must hear that the credits
        // are not there yet and whom to ask, rather than see nothing happen.
        screen->showAlertDialog(sardel::tr("payment_error"), sardel::tr("store_payment_unconfirmed"),
                                dialogCloseAction("unconfirmedButton", sardel::tr("go_back"), "arrow-left", brandBlue(), screen),
                                glyphs::named("alert-circle"), "unconfirmedDialog");
        co_return;
    }
    db.setLimit(0);
    AppProvider *appPtr = &app;
    // The lambda captures the provider, not the screen, since the navigation leaves the screen
    // behind; selecting index 0 after the redirect returns the frame to its first page.
    auto afterRedirect = [appPtr] { appPtr->setSelectedIndex(0); };
    // A real VIN under work goes on to its report. A blank VIN, or creditOrderVin() for a
    // credits-only order, goes to the frame screen.
    if (!screen->m_vin.isEmpty() && screen->m_vin != creditOrderVin()) {
        auto *page = new SuccessPage(sardel::tr("payment_done"), sardel::tr("success"), reportScreenFor(app), false,
                                     afterRedirect);
        navigateTo(screen, page);
        // Only on this path is the stored user set again from the provider, after the navigation.
        db.setUser(app);
        co_return;
    }
    auto *page = new SuccessPage(sardel::tr("payment_done"), sardel::tr("success"), &frameScreen, false, afterRedirect);
    navigateTo(screen, page, true);
}

void InAppPurchaseScreen::openCardCheckout()
{
    // Card checkout needs a plan from the provider; with none loaded, the user gets a toast
    // instead.
    if (m_app.plans.empty()) {
        Toaster::showToast(sardel::tr(QStringLiteral("The plans could not be loaded. Please try again later.")));
        return;
    }
    // The first plan is the one checked out.
    navigateTo(this, new CheckoutScreen(m_app.plans.front()), true);
}

void InAppPurchaseScreen::showAlertDialog(const QString &title, const QString &message, QWidget *button, char32_t icon,
                                          const char *objectName)
{
    sardel::Navigator *navigator = sardel::Navigator::of(this);
    // Without a navigator there is nowhere to show the dialog and the button would have no owner,
    // so it is deleted here.
    if (!navigator) {
        delete button;
        return;
    }
    auto *dialog = new PlatformAwareDialog(title, message, button, IconGlyph{icon}, errorRed(), true);
    dialog->setObjectName(QString::fromLatin1(objectName));
    navigator->showDialog(dialog);
}

// ---- Building

QWidget *InAppPurchaseScreen::buildConnectionCheckTile()
{
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // While the store is being queried, only the connecting line shows.
    if (m_loading) {
        auto *trying = new InterText(QStringLiteral("Trying to connect..."), styled(16));
        trying->setObjectName(QStringLiteral("storeConnecting"));
        column->addWidget(trying);
        return whiteCard(content, "storeConnectionCard");
    }
    auto *headline = new QHBoxLayout;
    headline->setSpacing(10);
    headline->addWidget(makeIconLabel(IconGlyph{glyphs::named("block-helper")}, 22, errorRed()));
    auto *state = new InterText(QStringLiteral("The store is ") + QStringLiteral("unavailable") + QStringLiteral("."),
                                styled(18, QFont::DemiBold, darkGrey()));
    state->setObjectName(QStringLiteral("storeState"));
    headline->addWidget(state, 1);
    column->addLayout(headline);
    column->addWidget(new LineDivider());
    auto *notConnected = new InterText(QStringLiteral("Not connected"), styled(16, QFont::DemiBold, errorRed()));
    notConnected->setObjectName(QStringLiteral("storeNotConnected"));
    column->addWidget(notConnected);
    // Said plainly, in the user's language: this computer has no store, and
    // the card pays for the same report.
    auto *explanation = new InterText(sardel::tr("store_unavailable_here"), styled(16, QFont::Normal, darkGrey()));
    explanation->setObjectName(QStringLiteral("storeUnavailableHere"));
    explanation->setWordWrap(true);
    column->addWidget(explanation);
    auto *payByCard = new PrimaryButton([this] { openCardCheckout(); }, 260, 50, sardel::tr("pay_by_card"), false,
                                        styled(18, QFont::DemiBold));
    payByCard->setObjectName(QStringLiteral("payByCardButton"));
    column->addWidget(payByCard, 0, Qt::AlignLeft);
    return whiteCard(content, "storeConnectionCard");
}

QWidget *InAppPurchaseScreen::buildProductList()
{
    if (m_loading) {
        auto *content = new QWidget;
        auto *row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addWidget(storeSpinner(28));
        auto *fetching = new InterText(QStringLiteral("Fetching products..."), styled(16));
        fetching->setObjectName(QStringLiteral("storeFetching"));
        row->addWidget(fetching, 1);
        return whiteCard(content, "storeProductsLoading");
    }
    // An unavailable store gets an empty card; the connection tile above it explains why.
    if (!m_storeAvailable)
        return whiteCard(nullptr, "storeProductsEmpty");

    // The updates by product; one the store waits for is completed once.
    std::map<QString, const PurchaseUpdate *> byProduct;
    // A later update for the same product overwrites an earlier one in the map; only whether a
    // product is in the map is used below.
    for (PurchaseUpdate &update : m_purchases) {
        byProduct[update.productId] = &update;
        if (update.pendingCompletePurchase) {
            update.pendingCompletePurchase = false;
            // The completion runs during the build and is not awaited; clearing the flag first
            // keeps a later rebuild from completing it again.
            m_store.completePurchase(update);
        }
    }
    // Cards go cheapest first by rawPrice; the stable sort keeps the store's order for equal
    // prices.
    std::stable_sort(m_products.begin(), m_products.end(),
                     [](const StoreProduct &a, const StoreProduct &b) { return a.rawPrice < b.rawPrice; });

    auto *area = new QWidget;
    area->setObjectName(QStringLiteral("storeProducts"));
    area->setAttribute(Qt::WA_StyledBackground);
    area->setStyleSheet(QStringLiteral("#storeProducts { background: %1; }").arg(lightGrey().name()));
    // The native window handle may not exist yet; in that case the top-level widget's height is
    // used.
    const QWindow *window = this->window() ? this->window()->windowHandle() : nullptr;
    const int windowHeight = window ? window->height() : this->window()->height();
    // The area is at least 90 percent of the window's height: 720 pixels for an 800-pixel window.
    area->setMinimumHeight(int(windowHeight * 0.9));
    auto *column = new QVBoxLayout(area);
    column->setContentsMargins(0, 25, 0, 0);
    auto *cards = new QWidget;
    auto *wrap = new WrapLayout(15);
    cards->setLayout(wrap);
    for (const StoreProduct &product : m_products) {
        std::function<void()> action = [] {};
        // A product that already has a purchase update keeps the empty action, so it cannot be
        // bought twice on this screen.
        if (!byProduct.count(product.id)) {
            // Each tap starts a new buy step with its own copy of the product.
            action = [this, product] { Steps::buy(this, product); };
        }
        wrap->addWidget(new IAPPlanWidget(product, std::move(action)));
    }
    column->addWidget(cards);
    column->addStretch(1);
    return area;
}

QWidget *InAppPurchaseScreen::build()
{
    auto *page = new QWidget;
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildKorvoAppbar(this, QString()));
    column->addSpacing(40);

    auto *layers = new QWidget;
    auto *stack = new QGridLayout(layers);
    stack->setContentsMargins(0, 0, 0, 0);
    // A failed product query shows only its message; neither the connection tile nor the list is
    // built.
    if (m_queryError) {
        auto *error = new InterText(*m_queryError, styled(16), Qt::AlignCenter);
        error->setObjectName(QStringLiteral("storeQueryError"));
        error->setWordWrap(true);
        stack->addWidget(error, 0, 0);
    } else {
        auto *list = new QWidget;
        auto *listColumn = new QVBoxLayout(list);
        listColumn->setContentsMargins(20, 0, 20, 20);
        listColumn->setSpacing(16);
        if (!m_storeAvailable)
            listColumn->addWidget(buildConnectionCheckTile());
        listColumn->addWidget(buildProductList());
        listColumn->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setObjectName(QStringLiteral("storeList"));
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setWidget(list);
        stack->addWidget(scroll, 0, 0);
    }
    // The covers share the grid cell with the content and stack in the order they are added: the
    // busy cover over the content, and the pending barrier over both.
    if (m_busy)
        stack->addWidget(loadingOverlay(), 0, 0);
    if (m_purchasePending) {
        // Grey at about 30 percent alpha, without the white circle.
        auto *barrier = new CoverLayer(QColor(128, 128, 128, 77), false);
        barrier->setObjectName(QStringLiteral("purchasePendingBarrier"));
        stack->addWidget(barrier, 0, 0);
    }
    column->addWidget(layers, 1);
    return page;
}

} // namespace korvo
