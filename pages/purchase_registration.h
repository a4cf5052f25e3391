#pragma once
// The customer registration that both purchase screens, the card checkout and
// the store purchase, send before any money moves: the customer, the order
// about to be placed, and what the back end makes of it. When the back end
// already has an order for the VIN there is nothing to pay: the screen goes
// to the success page instead, on to the report or, when the report exists,
// to the reports page.
//
// The screens differ in what they send, how strictly they read the answer and
// where the success page leads; each says so in its PurchaseRegistration.
// Each screen shows its own dialogs.

#include "sardel/ui/step.h"
#include "utils/http_client.h"

#include <nlohmann/json.hpp>

#include <QString>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QColor;
class QPushButton;
class QWidget;

namespace korvo {

class AppProvider;
class DBProvider;
class SuccessPage;

// What the registration's answer gives back to the screen.
struct RegisteredOrder
{
    const nlohmann::ordered_json &answer;
    // user.tracking_id; empty when the answer has none.
    QString trackingId;
    // "txn": "exists" when the back end already has an order for this VIN.
    QString txn;
    // user.firebase_uid, read only where the order is made out to it.
    std::optional<QString> userId;
};

// How one screen registers its order.
struct PurchaseRegistration
{
    QString userAgent;
    QString email;
    // "CREDIT" for a purchase of credits.
    QString vin;
    // Sent after the customer's fields, in this order.
    net::Form orderFields;

    // The order is made out to the user the answer names: the answer must
    // carry the user and the user's id, which becomes the signed-in user id.
    bool takesUserId = false;
    // A value of another kind where a text is read makes the answer unusable;
    // otherwise any value is read as its text.
    bool textsOnly = false;
    // What the console is told of the answer: "Transaction <txn>", or the
    // whole answer (without the user id, which is a credential).
    enum class Printed { Transaction, Answer };
    Printed printed = Printed::Transaction;

    // Asked when the answer arrives: false drops it unread (a later
    // registration of the same screen has the last word). None: always taken.
    std::function<bool()> current;
    // Given the answer once it is read, before the user id is taken and an
    // existing order is looked at.
    std::function<void(const RegisteredOrder &)> onRead;
};

// The VIN a purchase of credits is registered under.
inline QString creditOrderVin()
{
    return QStringLiteral("CREDIT");
}

// What the back end made of the registration.
enum class Registered {
    // Answered with another status than 200: nothing is registered.
    Refused,
    // The order is placed: the purchase goes on.
    NewOrder,
    // The back end already has an order for this VIN; no report of it yet.
    // For a purchase of credits: the order exists and there is no report to make.
    OrderExists,
    // ... and its report exists.
    ReportExists,
    // The screen left, or a later registration was sent, before the answer came.
    Dropped,
};

// Sends the registration for `screen` and reads its answer. Bound to the
// screen and to the session (the one that takes the user id, when the order
// is made out to it); a broken answer or a failed request is thrown.
sardel::Step<Registered> registerCustomer(QWidget *screen, AppProvider &app, DBProvider &db,
                                          PurchaseRegistration registration);

// The success page in the place of a payment for an order that exists.
struct ExistingOrderPage
{
    QString title;
    // The reports page alone, without the screens below, when the report exists.
    bool reportClearsStack = false;
    // The report generation of an order also turns the frame to the reports page.
    bool orderShowsReports = false;
};
// A purchase of credits (`vin` creditOrderVin()) leads to the frame: there is no
// report to go on to.
SuccessPage *existingOrderPage(Registered outcome, const QString &vin, AppProvider &app, const ExistingOrderPage &page);

// What a VIN purchase goes on to: the classic-vehicle picker while a classic
// vehicle is under work, else the report generation.
std::function<QWidget *()> reportScreenFor(const AppProvider &app);
// The app frame, made by its route.
QWidget *frameScreen();

// "Go back" of a registration dialog: back to the frame alone.
QPushButton *frameAloneAction(const char *objectName, QWidget *context);
// A dialog action that closes the dialog over `context`.
QPushButton *dialogCloseAction(const char *objectName, const QString &text, const char *iconName, const QColor &colour,
                               QWidget *context);

} // namespace korvo
