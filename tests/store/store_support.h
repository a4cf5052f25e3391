#pragma once
// The store purchase tests' ground: a scripted store in place of the
// platform's, recording every call, over the flow tests' stand-ins and app root.

#include "services/store_service.h"
#include "tests/search_flow/flow_support.h"

#include <QStringList>

#include <vector>

namespace korvo::test {

class ScriptedStore final : public StoreService
{
public:
    bool available = true;
    ProductQuery answer;
    std::vector<StoreTransaction> pending;
    // How many of the next purchase starts fail; -1: every one.
    int failingBuys = 0;

    // Every call, in order: "isAvailable", "query PLX1,PLX2,...", "pending",
    // "finish <id>", "buy <id>", "complete <id>".
    QStringList calls;

    QStringList callsStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &call : calls)
            if (call.startsWith(prefix))
                found << call;
        return found;
    }

    void send(std::vector<PurchaseUpdate> updates) { Q_EMIT purchasesUpdated(updates); }

    QCoro::Task<bool> isAvailable() override
    {
        calls << QStringLiteral("isAvailable");
        co_return available;
    }
    QCoro::Task<ProductQuery> queryProductDetails(QStringList ids) override
    {
        calls << QStringLiteral("query ") + ids.join(QLatin1Char(','));
        // A copy: QCoro moves what co_return names, even a member.
        ProductQuery copy = answer;
        co_return copy;
    }
    QCoro::Task<> buyConsumable(StoreProduct product) override
    {
        calls << QStringLiteral("buy ") + product.id;
        if (failingBuys != 0) {
            if (failingBuys > 0)
                --failingBuys;
            throw StoreError("the store refused");
        }
        co_return;
    }
    QCoro::Task<> completePurchase(PurchaseUpdate update) override
    {
        calls << QStringLiteral("complete ") + update.productId;
        co_return;
    }
    QCoro::Task<std::vector<StoreTransaction>> pendingTransactions() override
    {
        calls << QStringLiteral("pending");
        std::vector<StoreTransaction> copy = pending;
        co_return copy;
    }
    QCoro::Task<> finishTransaction(StoreTransaction transaction) override
    {
        calls << QStringLiteral("finish ") + transaction.id;
        co_return;
    }
};

inline StoreProduct product(const char *id, double price)
{
    StoreProduct p;
    p.id = QString::fromLatin1(id);
    p.rawPrice = price;
    p.currencySymbol = QStringLiteral("$");
    p.price = QStringLiteral("$") + QString::number(price, 'f', 2);
    return p;
}

inline PurchaseUpdate update(const char *id, PurchaseStatus status, bool pendingComplete = false)
{
    PurchaseUpdate u;
    u.productId = QString::fromLatin1(id);
    u.status = status;
    u.verificationData = QStringLiteral("receipt-of-") + u.productId;
    u.pendingCompletePurchase = pendingComplete;
    return u;
}

} // namespace korvo::test
