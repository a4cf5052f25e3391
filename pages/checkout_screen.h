#pragma once
// The card checkout of one plan: registers the customer and the order with the
// back end as soon as it opens, shows the order summary, the card form, a
// coupon row and the customers' reviews, and on Pay turns the card data into a
// card token and asks the back end to charge it. A paid order, or an order the
// back end already has, ends on the success page.
//
// Card data stays in the card form: it goes only to the card-token endpoint,
// only over HTTPS, and texts that reach the console or the crash log are
// scrubbed of it.

#include "models/credit.h"
#include "sardel/ui/view.h"

#include <QPointer>
#include <QString>

#include <optional>

class QLineEdit;

namespace sardel {
class ScrollArea;
}

namespace korvo {

class AppProvider;
class CustomStripeForm;
class DBProvider;
struct PurchaseRegistration;

class CheckoutScreen final : public sardel::View
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CheckoutScreen)

public:
    explicit CheckoutScreen(Credit plan, QWidget *parent = nullptr);
    ~CheckoutScreen() override;

    const Credit &plan() const { return m_plan; }

    // The price to charge: `price` less `discount` percent (taken between 0 and
    // 100), rounded to cents and never below zero, as a real number's shortest
    // text ("20.0", "14.99", "0.0").
    static QString calculateDiscount(double price, std::optional<double> discount);

    // What the screen holds, for the tests.
    bool overlayShown() const { return m_overlay; }
    bool isPaying() const { return m_paying; }
    bool isValidating() const { return m_validating; }
    bool couponApplied() const { return m_couponApplied; }
    std::optional<double> discount() const { return m_discount; }
    std::optional<QString> couponError() const { return m_couponError; }
    std::optional<QString> discountedPrice() const { return m_discountedPrice; }
    QString transactionId() const { return m_txn.value_or(QString()); }
    QString vin() const { return m_vin; }
    CustomStripeForm *cardForm() const { return m_form; }
    QLineEdit *couponField() const { return m_coupon; }

    // How often the account summary is asked for again after a payment whose
    // first refresh failed, and the pause before each try.
    static constexpr int kRefreshRetries = 5;
    static constexpr int kRefreshRetryMs = 5000;

protected:
    QWidget *build() override;

private:
    // The steps that wait on the back end, the registration, the coupon and
    // the payment: coroutines, defined in the unit.
    struct Steps;
    friend struct Steps;

    void opening();
    // The registration of the order as it stands, with `coupon`; `number`
    // counts it among this screen's registrations.
    PurchaseRegistration registration(QString coupon, int number);

    // The coupon row.
    QWidget *buildPromoCode();
    QWidget *_buildInvalidCoupon();
    void clearCoupon();
    // A coupon that no longer stands in the field takes its discount with it.
    void couponEdited(const QString &text);
    void setDiscount(std::optional<double> value);
    void setNotValid(bool value);
    void setSubmitted(bool value);
    void setValidateLoading(bool value);
    void setCouponError(std::optional<QString> value);

    // Pay.
    QWidget *_buildPayButton();
    void afterPayment(bool refreshed);
    void showOutcomeUnknown();
    void setLoading(bool value);
    void setOverlay(bool value);

    void showAlertDialog(const QString &title, const QString &message, QWidget *button, char32_t icon,
                         const QColor &iconColour, bool dismissible);
    QWidget *buildTrustPilotReviews();
    QWidget *buildReviewStarsRow(int index);
    QWidget *buildOrderSummary();

    Credit m_plan;
    AppProvider &m_app;
    DBProvider &m_db;

    sardel::ScrollArea *m_scroll;
    sardel::ScrollArea *m_reviewScroll;
    bool m_overlay = false;
    QString m_overlayCaption;
    bool m_reportExists = false;
    bool m_couponApplied = false;
    std::optional<double> m_discount;
    QLineEdit *m_coupon;
    // The coupon text the discount was given for.
    QString m_appliedCoupon;
    // The coupon text last sent to be checked: the field's status is about it.
    QString m_checkedCoupon;
    std::optional<QString> m_couponError;
    bool m_couponInvalid = false;
    bool m_validating = false;
    bool m_submitted = false;
    CustomStripeForm *m_form;
    std::optional<QString> m_productType;
    std::optional<QString> m_txn;
    std::optional<QString> m_trackingId;
    std::optional<QString> m_currencySign;
    std::optional<QString> m_itemName;
    QString m_vin;
    std::optional<QString> m_discountedPrice;
    QString m_email;
    std::optional<QString> m_userId;
    bool m_paying = false;
    // Set once a charge went through or may have: Pay never charges again here.
    bool m_charged = false;
    bool m_outcomeUnknown = false;
    QMetaObject::Connection m_refreshOnLeaving;
    // Counts registrations, so only the latest answer is taken.
    int m_registrations = 0;
    QString m_userAgent;
};

} // namespace korvo
