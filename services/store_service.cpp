/*
 * Picks the store service in use and supplies the desktop one. instance() returns the service a
 * test set while that object is alive, or else a DesktopStoreService made on first use. The
 * desktop service reports no store, answers product queries with an error, refuses purchases with
 * StoreError and has nothing pending.
 */
#include "services/store_service.h"

#include <QPointer>

namespace korvo {

namespace {

// QPointer turns null when its object is destroyed, so a deleted test service sends instance()
// back to the platform's.
QPointer<StoreService> &replacement()
{
    static QPointer<StoreService> service;
    return service;
}

} // namespace

StoreService &StoreService::instance()
{
    if (StoreService *service = replacement())
        return *service;
    static DesktopStoreService platform;
    return platform;
}

void StoreService::setInstance(StoreService *service)
{
    replacement() = service;
}

QCoro::Task<bool> DesktopStoreService::isAvailable()
{
    co_return false;
}

QCoro::Task<ProductQuery> DesktopStoreService::queryProductDetails(QStringList)
{
    ProductQuery answer;
    answer.error = QStringLiteral("There is no store on this computer.");
    co_return answer;
}

QCoro::Task<> DesktopStoreService::buyConsumable(StoreProduct)
{
    // Thrown inside the coroutine, so the caller gets StoreError when it awaits the task.
    throw StoreError("there is no store on this computer");
    co_return;
}

QCoro::Task<> DesktopStoreService::completePurchase(PurchaseUpdate)
{
    co_return;
}

QCoro::Task<std::vector<StoreTransaction>> DesktopStoreService::pendingTransactions()
{
    co_return std::vector<StoreTransaction>{};
}

QCoro::Task<> DesktopStoreService::finishTransaction(StoreTransaction)
{
    co_return;
}

} // namespace korvo
