#pragma once
// The store purchase: report credits bought through the platform's store, the
// customer and order registered with the back end first, the store receipt
// checked and the payment confirmed by the back end afterwards. Where the
// platform has no store (this desktop) the screen says so and offers the card
// checkout instead.

#include "services/store_service.h"
#include "sardel/ui/view.h"

#include <QMetaObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace korvo {

class AppProvider;
class DBProvider;
struct PurchaseRegistration;

// One store product as a card: credits, price, two detail rows and "Buy Now".
class IAPPlanWidget final : public QWidget
{
    Q_OBJECT
public:
    IAPPlanWidget(StoreProduct product, std::function<void()> buy, QWidget *parent = nullptr);

    const StoreProduct &product() const { return m_product; }
    // The identifier without "PLX", read as a whole number; 0 when the rest is
    // not one (every "ZRK" product).
    int credits() const { return creditsOf(m_product.id); }
    static int creditsOf(const QString &productId);

    static constexpr int kWidth = 260;
    static constexpr int kHeight = 298;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    StoreProduct m_product;
};

class InAppPurchaseScreen final : public sardel::View
{
    Q_OBJECT
public:
    // The screen reads neither flag; openers pass them all the same.
    explicit InAppPurchaseScreen(bool first = false, bool second = false, QWidget *parent = nullptr);
    ~InAppPurchaseScreen() override;

    bool secondFlag() const { return m_second; }

    // The store's credit products, in this order.
    static const QStringList &productIds();
    // The explanation of an App Store receipt status; empty for 0 and unknown codes.
    static QString receiptStatusText(int status);

    // What the screen holds, for its tests.
    bool storeAvailable() const { return m_storeAvailable; }
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    bool purchasePending() const { return m_purchasePending; }
    int attempts() const { return m_attempts; }
    const std::vector<StoreProduct> &products() const { return m_products; }
    const std::vector<PurchaseUpdate> &purchases() const { return m_purchases; }

protected:
    QWidget *build() override;

private:
    // The steps that wait on the store or the back end: coroutines, defined
    // in the unit.
    struct Steps;
    friend struct Steps;

    void opening();
    // The registration of the selected product's order.
    PurchaseRegistration registration();
    void subscribe();
    void cancelSubscription();
    // The card checkout of the first plan, in this screen's place.
    void openCardCheckout();

    void setLoading(bool value);
    void showAlertDialog(const QString &title, const QString &message, QWidget *button, char32_t icon,
                         const char *objectName);

    QWidget *buildConnectionCheckTile();
    QWidget *buildProductList();

    StoreService &m_store;
    std::vector<QMetaObject::Connection> m_subscription;
    std::vector<StoreProduct> m_products;
    std::vector<PurchaseUpdate> m_purchases;
    bool m_storeAvailable = false;
    bool m_purchasePending = false;
    bool m_loading = true;
    std::optional<QString> m_queryError;
    AppProvider &m_app;
    DBProvider &m_db;
    int m_attempts = 0;
    QString m_transactionId;
    QString m_vin;
    QString m_trackingId;
    bool m_busy = false;
    QString m_userAgent;
    bool m_reportExists = false;
    std::optional<StoreProduct> m_selectedProduct;

    bool m_first;
    bool m_second;
};

} // namespace korvo
