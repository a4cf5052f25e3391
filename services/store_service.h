#pragma once
// The platform's store-purchase service, as the store purchase screen uses it:
// availability, product details, the stream of purchase updates, starting a
// consumable purchase, completing it, and the pending transactions.
//
// This desktop has no store: the platform's service reports itself
// unavailable. Tests put a scripted service in its place.

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <vector>

namespace korvo {

struct StoreProduct
{
    QString id;
    // As the store writes it, currency symbol included ("$4.99").
    QString price;
    double rawPrice = 0;
    QString currencySymbol;
};

enum class PurchaseStatus { pending, purchased, restored, error, canceled };

struct PurchaseUpdate
{
    QString productId;
    PurchaseStatus status = PurchaseStatus::pending;
    // With the status error.
    QString error;
    // The store receipt the back end checks.
    QString verificationData;
    // The store waits for completePurchase before it counts the purchase as handled.
    bool pendingCompletePurchase = false;
};

struct ProductQuery
{
    std::vector<StoreProduct> products;
    // Set when the query failed; products may still hold what the store found.
    std::optional<QString> error;
};

struct StoreTransaction
{
    QString id;
    QString productId;
};

// The store refused to start a purchase.
class StoreError : public std::runtime_error
{
public:
    using runtime_error::runtime_error;
};

class StoreService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The service in use: the platform's, unless a test put another in place.
    static StoreService &instance();
    // Not owned; null restores the platform's service.
    static void setInstance(StoreService *service);

    virtual QCoro::Task<bool> isAvailable() = 0;
    virtual QCoro::Task<ProductQuery> queryProductDetails(QStringList ids) = 0;
    // Starts the purchase; its outcome comes later as purchase updates. Throws
    // StoreError when the store does not start it.
    virtual QCoro::Task<> buyConsumable(StoreProduct product) = 0;
    virtual QCoro::Task<> completePurchase(PurchaseUpdate update) = 0;
    virtual QCoro::Task<std::vector<StoreTransaction>> pendingTransactions() = 0;
    virtual QCoro::Task<> finishTransaction(StoreTransaction transaction) = 0;

Q_SIGNALS:
    // The stream of purchase updates: each emission is one list.
    void purchasesUpdated(const std::vector<korvo::PurchaseUpdate> &updates);
    void purchaseStreamFailed(const QString &error);
    void purchaseStreamEnded();
};

// The platform's service here: no store, nothing to buy.
class DesktopStoreService final : public StoreService
{
    Q_OBJECT
public:
    using StoreService::StoreService;

    QCoro::Task<bool> isAvailable() override;
    QCoro::Task<ProductQuery> queryProductDetails(QStringList ids) override;
    QCoro::Task<> buyConsumable(StoreProduct product) override;
    QCoro::Task<> completePurchase(PurchaseUpdate update) override;
    QCoro::Task<std::vector<StoreTransaction>> pendingTransactions() override;
    QCoro::Task<> finishTransaction(StoreTransaction transaction) override;
};

} // namespace korvo
