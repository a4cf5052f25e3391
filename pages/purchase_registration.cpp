/*
 * Sends the customer registration that comes before a purchase and turns the back end's answer
 * into a Registered outcome. registerCustomer posts the form and hands the JSON answer to
 * readOrder, which checks its shape, prints it to the console as the PurchaseRegistration asks and
 * pulls out the order's texts. registerCustomer then tells a new order from an existing one or an
 * existing report, looking in the local history first and asking live only when that finds
 * nothing. existingOrderPage turns the last two outcomes into a success page that leads to
 * reportScreenFor's screen or frameScreen. The button helpers act only while their context widget
 * still lives.
 */
#include "pages/purchase_registration.h"

#include "config/config.h"
#include "models/record_error.h"
#include "pages/classic/classic_vehicle_screen.h"
#include "pages/generate_report_screen.h"
#include "pages/screen_support.h"
#include "pages/success_page.h"
#include "providers/app_provider.h"
#include "providers/data_validator.h"
#include "providers/db_provider.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/translations.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/palette.h"
#include "utils/reading_direction.h"
#include "utils/routes.h"

#include <QCoroTask>
#include <QPointer>
#include <QPushButton>

#include <string>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// A text of the registration answer: none when absent or null. With
// `textsOnly` a value of another kind is a broken answer; otherwise any value
// counts as its text.
std::optional<QString> registrationText(const Json &object, const char *key, bool textsOnly)
{
    // Strict reading: a present value that is not a text throws, with the registration answer
    // named in the error.
    if (textsOnly)
        return record::qText(record::optionalText(object, key, "the registration answer"));
    // Lenient reading: any present value is taken as its text, so a txn sent as a number still
    // comes through.
    return record::qText(record::optionalTextForm(object, key));
}

// The answer as the console may show it: without the user id, which the back
// end takes as the bearer credential.
QString printableAnswer(Json answer)
{
    // Only a map can carry the id; any other answer is printed as it stands, and readOrder rejects
    // it right after.
    if (answer.is_object()) {
        // The answer is taken by value, so this erase leaves the caller's copy, which readOrder
        // reads later, with the id; a missing key erases nothing.
        answer.erase("firebase_uid");
        // The nested user map carries the same id and loses it too; a user of another kind is left
        // for readOrder to reject.
        if (const auto user = answer.find("user"); user != answer.end() && user->is_object())
            user->erase("firebase_uid");
    }
    return QString::fromStdString(answer.dump());
}

// The answer's order, printed to the console as the registration says.
RegisteredOrder readOrder(const Json &answer, const PurchaseRegistration &registration)
{
    const bool textsOnly = registration.textsOnly;
    // Printed before the shape checks, so an answer that is then rejected still reaches the
    // console.
    if (registration.printed == PurchaseRegistration::Printed::Answer)
        printl(printableAnswer(answer));
    if (!answer.is_object())
        throw net::AnswerError("the registration answer is not a map");
    const auto user = answer.find("user");
    // A null user counts as absent: {"user": null} passes when no user id is taken and throws when
    // one is.
    const bool hasUser = user != answer.end() && !user->is_null();
    if ((hasUser && !user->is_object()) || (!hasUser && registration.takesUserId))
        throw net::AnswerError("the registration answer has no user");
    // answer is held by reference, so the order is only valid while the caller's Json lives, which
    // in registerCustomer is its local answer.
    RegisteredOrder order{answer, QString(), QString(), std::nullopt};
    if (hasUser)
        order.trackingId = registrationText(*user, "tracking_id", textsOnly).value_or(QString());
    // An absent or null txn reads as empty, which registerCustomer treats as a new order, since
    // only "exists" marks an existing one.
    order.txn = registrationText(answer, "txn", textsOnly).value_or(QString());
    if (registration.printed == PurchaseRegistration::Printed::Transaction)
        printl(QStringLiteral("Transaction ") + order.txn);
    // user points at a map here: when takesUserId holds, the check above has already thrown for a
    // missing or non-map user. An absent id stays nullopt, and registerCustomer throws on that.
    if (registration.takesUserId)
        order.userId = registrationText(*user, "firebase_uid", textsOnly);
    return order;
}

} // namespace

sardel::Step<Registered> registerCustomer(QWidget *screen, AppProvider &app, DBProvider &db,
                                          PurchaseRegistration registration)
{
    co_await sardel::bindToScreen(screen);
    // The order is the signed-in user's; a user id that the answer hands back
    // is no end of the session.
    quint64 session = app.session();
    // session is captured by reference: when the answer's user id starts a new session below,
    // session is moved to it, so the bind holds on instead of ending the step.
    co_await sardel::bindWhile([&app, &session] { return app.isSession(session); });

    net::Request request;
    request.method = "POST";
    request.url = QString::fromStdString(configValue("base_url")) + QStringLiteral("/landing/app-customer-register");
    request.headers = {{"User-Agent", registration.userAgent.toUtf8()}};
    const auto &phone = app.userProfile.phone;
    // Without a phone on the profile, the field carries the literal text "null" rather than an
    // empty value.
    net::Form form{
        {QStringLiteral("email"), registration.email},
        {QStringLiteral("vin"), registration.vin},
        {QStringLiteral("phone"), phone ? QString::fromStdString(*phone) : QStringLiteral("null")},
        {QStringLiteral("lookup"), QStringLiteral("nolookup")},
    };
    // The screen's own fields follow the customer's in their given order, moved out of the
    // registration, which owns them by value.
    for (auto &field : registration.orderFields)
        form.push_back(std::move(field));
    request.form = std::move(form);
    auto sending = net::send(std::move(request));
    const net::Response response = co_await std::move(sending);
    // Checked before the status: an answer for a screen that left, or one overtaken by a later
    // registration (current() false), is dropped even when it is an error.
    if (!isOnShow(screen) || (registration.current && !registration.current()))
        co_return Registered::Dropped;
    // Any other status, another 2xx included, is Refused without the body being read.
    if (response.status != 200)
        co_return Registered::Refused;

    // A body that is not JSON, or an answer readOrder rejects, throws out of the step.
    const Json answer = net::parseJson(response.body);
    const RegisteredOrder order = readOrder(answer, registration);
    // onRead sees the order before the user id is set and before any existing-order lookup.
    if (registration.onRead)
        registration.onRead(order);

    if (registration.takesUserId) {
        // An empty id counts as missing, so it never becomes the signed-in user id.
        if (!order.userId || order.userId->isEmpty())
            throw net::AnswerError("the registration answer has no user id");
        app.setFirebaseUid(*order.userId);
        session = app.session();
    }
    db.setUserEmail(QString::fromStdString(app.userProfile.email));
    // Only the exact text "exists" marks an existing order; an empty txn or any other text goes on
    // as a new order.
    if (order.txn != QStringLiteral("exists"))
        co_return Registered::NewOrder;
    // Credits belong to no VIN: no report to look for.
    if (registration.vin == creditOrderVin())
        co_return Registered::OrderExists;

    // Each wait on its own: a screen that left stops the checks between them.
    auto reading = db.getHistoryReports();
    // The history is read before the offline check; both report lookups use app.vin, not
    // registration.vin.
    co_await std::move(reading);
    auto offline = DataValidator::checkReportExistsOffline(db, app.vin);
    bool exists = co_await std::move(offline);
    // The live check runs only when the local history has no report for the VIN.
    if (!exists) {
        auto live = DataValidator::checkReportExistsLive(app);
        exists = co_await std::move(live);
    }
    // The screen may have left during the lookups; any finding is then dropped.
    if (!isOnShow(screen))
        co_return Registered::Dropped;
    co_return exists ? Registered::ReportExists : Registered::OrderExists;
}

SuccessPage *existingOrderPage(Registered outcome, const QString &vin, AppProvider &app, const ExistingOrderPage &page)
{
    // The lambda keeps a plain pointer to app, so the page's action depends on app outliving it.
    AppProvider *state = &app;
    auto toReports = [state] {
        // Selects index 1 and asks for the reports, which turns the frame to the reports page.
        state->setSelectedIndex(1);
        state->setShowReports(true);
    };
    if (outcome == Registered::ReportExists)
        return new SuccessPage(sardel::tr("report_exists") + QStringLiteral(" ") + leftToRight(vin) + QStringLiteral("\n")
                                   + sardel::tr("redirecting_to"),
                               page.title, &frameScreen, page.reportClearsStack, toReports);
    // A credit order always goes to the frame with no further action, whatever page asks.
    if (vin == creditOrderVin())
        return new SuccessPage(sardel::tr("order_exists"), page.title, &frameScreen, true, {});
    QString message = sardel::tr("order_exists");
    // An empty VIN leaves out the parenthesis, so the message is just "order_exists" over
    // "continuing".
    if (!vin.isEmpty())
        message += QStringLiteral(" (") + leftToRight(vin) + QStringLiteral(") ");
    message += QStringLiteral("\n") + sardel::tr("continuing");
    // Goes on to the screen reportScreenFor picks; the frame also turns to the reports only when
    // page.orderShowsReports is set.
    return new SuccessPage(message, page.title, reportScreenFor(app), false,
                           page.orderShowsReports ? std::function<void()>(toReports) : std::function<void()>());
}

std::function<QWidget *()> reportScreenFor(const AppProvider &app)
{
    // The choice is fixed at this call: a classic vehicle set or cleared later does not change
    // which screen the factory makes.
    const bool classic = app.classicVehicle.has_value();
    return [classic]() -> QWidget * {
        if (classic)
            return new ClassicVehicleScreen;
        return new GenerateReportScreen;
    };
}

QWidget *frameScreen()
{
    return sardel::Navigator::makeRoute(route::kFrame);
}

QPushButton *frameAloneAction(const char *objectName, QWidget *context)
{
    // Held as a QPointer, so a press after the context widget is deleted does nothing.
    const QPointer<QWidget> guard(context);
    return dialogAction(objectName, sardel::tr("go_back"), "arrow-left", brandBlue(), [guard] {
        if (guard)
            showFrameAlone(guard);
    });
}

QPushButton *dialogCloseAction(const char *objectName, const QString &text, const char *iconName, const QColor &colour,
                               QWidget *context)
{
    const QPointer<QWidget> guard(context);
    return dialogAction(objectName, text, iconName, colour, [guard] {
        // Nothing happens when the context is gone or no navigator holds it.
        if (guard)
            if (sardel::Navigator *navigator = sardel::Navigator::of(guard))
                navigator->closeDialog();
    });
}

} // namespace korvo
