// The account calls of AppProvider against a loopback back end and help-desk:
// one table row per call (the request as it arrived, the result and the effect
// of each answer), then the connectivity switch and the calls' edge cases.

#include "app/main_page.h"
#include "config/config.h"
#include "database/database.h"
#include "pages/auth/login_widget.h"
#include "providers/app_provider.h"
#include "providers/db_provider.h"
#include "sardel/messenger_internal.h"
#include "sardel/ui/app_host.h"
#include "sardel/ui/app_root.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/toast.h"
#include "sardel/ui/translations.h"
#include "services/localization_service.h"
#include "tests/support/app_fixture.h"
#include "tests/support/answer_shapes.h"
#include "tests/support/standin.h"
#include "tests/support/test_support.h"
#include "utils/helpers.h"
#include "utils/http_client.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace korvo;
using korvo::test::Answer;
using korvo::test::RecordedRequest;
using korvo::test::StandIn;
using Json = nlohmann::ordered_json;
using Form = std::vector<std::pair<QString, QString>>;

namespace {

// Every fresh state starts with this fixed agent, user id and e-mail, and the header and form
// checks compare against them.
const QString kAgent = QStringLiteral("Korvo test agent");
const QString kUid = QStringLiteral("uid-7");
const QString kEmail = QStringLiteral("ada@example.com");

// A canned answer with a status and a raw body; fields left unset keep Answer's defaults.
Answer answer(int status, const QByteArray &body)
{
    Answer a;
    a.status = status;
    a.body = body;
    return a;
}

// JSON answers default to status 200 and send the compact dump of the object.
Answer answer(const Json &json, int status = 200)
{
    return answer(status, QByteArray::fromStdString(json.dump()));
}

// The service drops the connection instead of replying, so the call sees a network failure.
Answer dropped()
{
    Answer a;
    a.drop = true;
    return a;
}

// ---- Results and state as short texts, so table rows can name them.

std::string show(std::string text)
{
    return text;
}
std::string show(bool value)
{
    return value ? "true" : "false";
}
// In every overload an absent optional reads "none", so a row can tell a missing result from
// false.
std::string show(const std::optional<bool> &value)
{
    return value ? show(*value) : "none";
}
// An OkMessage reads "[ok, message]", for example "[false, exists]". An empty message leaves
// "[true, ]".
std::string show(const std::optional<OkMessage> &value)
{
    return value ? "[" + show(value->ok) + ", " + value->message.toStdString() + "]" : "none";
}
// The compact dump, so a row can compare the whole returned object as one string.
std::string show(const std::optional<Json> &value)
{
    return value ? value->dump() : "none";
}

// Runs a call to completion and turns its result into text: "none" for a void call, "throws" for
// any std::exception, and otherwise show() of the value. A row can then give its expected result
// as one string.
template <class Awaitable, class T = typename Awaitable::value_type>
std::string outcomeOf(Awaitable task)
{
    try {
        if constexpr (std::is_void_v<T>) {
            korvo::test::await(std::move(task));
            return "none";
        } else {
            return show(korvo::test::await(std::move(task)));
        }
    } catch (const std::exception &) {
        return "throws";
    }
}

// Keeps the requests whose target matches byte for byte, in the order the service lists them.
std::vector<RecordedRequest> requestsTo(const StandIn &service, const QByteArray &target)
{
    std::vector<RecordedRequest> found;
    for (RecordedRequest &request : service.requests())
        if (request.target == target)
            found.push_back(std::move(request));
    return found;
}

// Gives the first value with that name in the request's form. A missing field gives "<absent>", so
// it never compares equal to an empty value.
QString formValue(const RecordedRequest &request, const QString &key)
{
    for (const auto &[name, value] : request.form())
        if (name == key)
            return value;
    return QStringLiteral("<absent>");
}

// ---- Answers of the back end

Json searchPageAnswer(const Json &profile, int credits)
{
    // A success body whose data carries the profile and the credit total. Passing false as the
    // profile builds the shape that the tests expecting the held profile and credits to stay use.
    Json data;
    data["profile"] = profile;
    data["total_credit"] = credits;
    Json body;
    body["status"] = "success";
    body["data"] = data;
    return body;
}

Json profileJson()
{
    // The profile a successful search page fills in. The row's effect expects its e-mail and the
    // first and last names joined by a space.
    Json profile;
    profile["first"] = "Ada";
    profile["last"] = "Lovelace";
    profile["email"] = "ada@example.com";
    profile["phone"] = "5550100";
    return profile;
}

Json registeredAnswer(const char *email, const char *uid)
{
    // A registration success body carrying the e-mail and user id the app must adopt.
    Json data;
    data["email"] = email;
    data["firebase_uid"] = uid;
    Json body;
    body["status"] = "success";
    body["data"] = data;
    return body;
}

Json refusal(const char *message)
{
    // A refusal has status "fail" and a message, which registerUser hands back as the text of its
    // OkMessage.
    Json body;
    body["status"] = "fail";
    body["message"] = message;
    return body;
}

Json reportJson(const char *vin)
{
    // A complete report entry; the rows check only each parsed report's vin.
    Json decode;
    decode["year"] = "2003";
    decode["make"] = "Honda";
    decode["model"] = "Accord";
    Json report;
    report["vin"] = vin;
    report["cdt"] = "2024-01-02 10:00:00";
    report["download_url"] = "https://files.invalid/report.pdf";
    report["report_type"] = "full";
    report["decode"] = decode;
    return report;
}

Json orderJson()
{
    // One credit order of 5 reports with 1 used. The getUserOrders row expects remaining 4, which
    // is 5 minus 1.
    Json order;
    order["vin"] = "CREDIT";
    order["order_status"] = "paid";
    order["cdt"] = "2024-01-02";
    order["name"] = "Five reports";
    order["price"] = "9.99";
    order["nos"] = "5";
    order["used"] = "1";
    return order;
}

Json planJson(const char *code, const char *nos)
{
    // A plan with a given code and report count. The getPlans row gives one of three plans nos
    // "-1" and expects only 2 to be kept.
    Json plan;
    plan["price"] = "9.99";
    plan["name"] = std::string("Plan ") + code;
    plan["nos"] = nos;
    plan["currency_sign"] = "$";
    plan["code"] = code;
    return plan;
}

Json statusJson(const char *status)
{
    // A body with a status and an id of 1, which the log rows expect back as the call's result.
    Json body;
    body["status"] = status;
    body["id"] = 1;
    return body;
}

Json liveChatAnswer(const char *state)
{
    // The site-settings answer whose data.livechat value decides the live-chat result.
    Json data;
    data["livechat"] = state;
    Json body;
    body["data"] = data;
    return body;
}

OfflineUser waitingAccount(const std::string &phone = {})
{
    // An account signed up offline and not yet registered, with e-mail, password, an optional
    // phone and a user holding 0 credits.
    OfflineUser account;
    account.email = "new@example.com";
    account.password = "s3cret-pass";
    account.phone = phone;
    account.user.email = "new@example.com";
    account.user.credits = 0;
    return account;
}

// A local store holding a waiting account, found by the calls through the
// provider registry.
class StoreWithWaitingAccount
{
public:
    // Opens a database in a temporary directory and makes the provider registry hand out a
    // DBProvider bound to it, then saves a waiting account. The registry is cleared first and
    // again in the destructor, so no other test's provider leaks in or out.
    StoreWithWaitingAccount()
    {
        db = korvo::test::await(Database::bootstrap(dir.path()));
        auto &providers = sardel::Providers::instance();
        providers.clear();
        std::shared_ptr<Database> opened = db;
        // The lambda holds its own shared pointer, so every provider the registry creates keeps
        // the database alive after this constructor's local copy is gone.
        providers.add<DBProvider>("DBProvider", [opened] {
            auto provider = std::make_unique<DBProvider>();
            provider->setDatabase(opened);
            return provider;
        });
        providers.lookup<DBProvider>().saveOfflineUser(waitingAccount());
    }
    ~StoreWithWaitingAccount() { sardel::Providers::instance().clear(); }
    // True while the store still returns a registered user, which means the account is still
    // waiting to be registered.
    bool stillWaiting() { return bool(korvo::test::await(sardel::Providers::instance().lookup<DBProvider>().getRegisteredUser())); }

private:
    // Declared before db, so the database is destroyed before the directory that holds its files
    // is removed.
    QTemporaryDir dir;
    std::shared_ptr<Database> db;
};

// Log lines collected while setLogSink points at captureLine. The test that installs the sink
// clears them for each case.
std::vector<std::string> s_lines;
void captureLine(const std::string &line)
{
    s_lines.push_back(line);
}

// The AppProvider of these tests is their own, not the shared one.
class AccountCalls : public korvo::test::AppFixture
{
protected:
    // With sharedState false, each fixture gets its own AppProvider, kept in app below.
    AccountCalls() : AppFixture(Ground{.sharedState = false}) {}

    void SetUp() override
    {
        AppFixture::SetUp();
        // Points the deployment at the two local services, with the middle slot empty, before
        // freshState builds a provider.
        korvo::test::pointDeploymentAt(korvo::test::StandIns{&backend, nullptr, &helpdesk});
        // Only the encoded path of the ticket address is kept, because recorded requests are
        // matched by that target.
        const QUrl ticketUrl(QString::fromStdString(decryptFreshdeskUrl()));
        helpdeskTarget = ticketUrl.path(QUrl::FullyEncoded).toUtf8();
        freshState();
    }

    // Releasing the state drops this fixture's AppProvider.
    void releaseState() override { app.reset(); }

    // A new application state (signed in, online) and screen stack (home screen only).
    void freshState()
    {
        // The old root is destroyed before the new one is built, so two roots never exist at once.
        root.reset();
        root = std::make_unique<sardel::AppRoot>(homeOnly());
        root->resize(1280, 900);
        // A new AppProvider for each case starts with the same agent, id, e-mail and IP, so the
        // rows' form fields and headers can be written as constants.
        app = std::make_unique<AppProvider>();
        app->userAgent = kAgent;
        app->firebaseUid = kUid;
        app->userEmail = kEmail;
        app->userIP = QStringLiteral("203.0.113.9");
        // Clears the recorded requests. Registered answers stay, and the registration test relies
        // on that.
        backend.clear();
        helpdesk.clear();
    }

    sardel::SnackbarLayer *snackbars() const { return root->snackbars(); }

    StandIn backend;
    StandIn helpdesk;
    // The path of the ticket address, set in SetUp and used by help-desk rows in place of their
    // empty target.
    QByteArray helpdeskTarget;
    std::unique_ptr<AppProvider> app;
};

// The header set a row expects: the user id as bearer, the agent only, the back-end key, or the
// help-desk set.
enum class HeaderSet { Bearer, Simple, KeyBackEnd, Helpdesk };

// Every header of the set arrives as given, and none of another set. Values are
// compared without being printed: some are access keys.
void expectHeaders(const RecordedRequest &request, HeaderSet set, const std::string &where)
{
    // Each set lists headers that must match exactly and headers that must be absent. The
    // help-desk set must also not carry the app's own agent string.
    std::vector<std::pair<QByteArray, QByteArray>> expected;
    std::vector<QByteArray> absent;
    switch (set) {
    case HeaderSet::Bearer:
        expected = {{"bearer", kUid.toUtf8()}, {"User-Agent", kAgent.toUtf8()}};
        absent = {"x-AuthKey"};
        break;
    case HeaderSet::Simple:
        expected = {{"User-Agent", kAgent.toUtf8()}};
        absent = {"bearer", "x-AuthKey"};
        break;
    case HeaderSet::KeyBackEnd:
        expected = {{"x-AuthKey", QByteArray::fromStdString(decryptAuthKeyV1())}, {"User-Agent", kAgent.toUtf8()}};
        absent = {"bearer"};
        break;
    case HeaderSet::Helpdesk:
        expected = {{"Content-Type", "application/json"}, {"Authorization", QByteArray::fromStdString(decryptFreshKey())}};
        absent = {"bearer", "x-AuthKey"};
        EXPECT_NE(request.header("User-Agent"), kAgent.toUtf8()) << where;
        break;
    }
    for (const auto &[name, value] : expected)
        EXPECT_TRUE(request.header(name) == value) << where << ": header " << name.toStdString() << " missing or not as expected";
    for (const QByteArray &name : absent)
        EXPECT_FALSE(request.hasHeader(name)) << where << ": header " << name.toStdString() << " must not be sent";
}

// One answer for a row: what the service replies, the call's result as text, and the effect text.
struct Case
{
    const char *name;
    Answer answer;
    std::string result;
    std::string effect; // compared when not empty
};

// One account call. It holds the state set before the call, the call reduced to text, where its
// request must go and what it must look like, and how its effect is read back. Form{} demands an
// empty form, while a missing form or json skips that body check.
struct Row
{
    const char *name;
    void (*prepare)(AppProvider &);
    QCoro::Task<std::string> (*call)(AppProvider &);
    bool toHelpdesk;
    QByteArray method;
    QByteArray target; // empty: the help-desk ticket address
    HeaderSet headers;
    std::optional<Form> form; // none: the body is checked by a test of its own
    std::optional<Json> json;
    std::string (*effect)(const AppProvider &, const sardel::AppRoot &);
    std::vector<Case> cases;
};

// Prepare step for rows that need no state beforehand.
void nothing(AppProvider &) {}
// Effect for rows whose cases all leave the effect empty. The shape test still calls it, and it
// adds nothing after the separator there.
std::string noEffect(const AppProvider &, const sardel::AppRoot &)
{
    return {};
}

// Built once on first use and shared by both table tests. Targets are compared byte for byte, so a
// double or single leading slash must match what arrives.
const std::vector<Row> &rows()
{
    static const std::vector<Row> table = {
        {"getSearchPage", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.getSearchPage()); }, false, "POST",
         "//api/search-page", HeaderSet::Bearer, Form{}, std::nullopt,
         [](const AppProvider &a, const sardel::AppRoot &) {
             // Reads the profile's e-mail, not the state's, plus the credit total, the profile
             // credits and the name. A failed case therefore shows a fresh state's empty profile:
             // " 0 none none".
             return a.userProfile.email + " " + std::to_string(a.userCredits) + " "
                    + (a.userProfile.credits ? std::to_string(*a.userProfile.credits) : "none") + " "
                    + a.userProfile.name.value_or("none");
         },
         {{"success", answer(searchPageAnswer(profileJson(), 4)), "true", "ada@example.com 4 4 Ada Lovelace"},
          {"other status", answer(statusJson("fail")), "false", " 0 none none"},
          {"server error", answer(500, "oops"), "false", " 0 none none"},
          {"not JSON", answer(200, "<html>"), "throws", " 0 none none"},
          {"dropped", dropped(), "false", " 0 none none"}}},

        {"registerUser",
         [](AppProvider &a) { a.currentLookup().showVehicle(Vehicle()); },
         [](AppProvider &a) -> QCoro::Task<std::string> {
             // Spaces and capitals around the e-mail are trimmed and lower-cased before sending,
             // as the row's form expects. The prepare step shows a vehicle first, and only the
             // server-error case clears it.
             co_return show(co_await a.registerUser(QStringLiteral("  New@Example.COM "), QStringLiteral("pw-1")));
         },
         false, "POST", "//api/register", HeaderSet::Simple,
         Form{{QStringLiteral("email"), QStringLiteral("new@example.com")}, {QStringLiteral("pass"), QStringLiteral("pw-1")}},
         std::nullopt,
         [](const AppProvider &a, const sardel::AppRoot &) {
             return a.userEmail.toStdString() + " " + a.firebaseUid.toStdString() + " "
                    + (a.showingVehicle ? "vehicle" : "no vehicle");
         },
         {{"success", answer(registeredAnswer("new@example.com", "uid-new")), "[true, ]", "new@example.com uid-new vehicle"},
          {"refusal", answer(refusal("exists")), "[false, exists]", "ada@example.com uid-7 vehicle"},
          {"server error", answer(500, "oops"), "[false, Something went wrong.]", "ada@example.com uid-7 no vehicle"},
          {"not JSON", answer(200, "<html>"), "throws", "ada@example.com uid-7 vehicle"},
          {"dropped", dropped(), "throws", "ada@example.com uid-7 vehicle"}}},

        {"postUserDetailsToDB", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> {
             // The call returns nothing, so the row yields "none" for every answer, and the effect
             // only checks that the e-mail survives.
             co_await a.postUserDetailsToDB(QStringLiteral("5550100"));
             co_return "none";
         },
         false, "POST", "//landing/app-home-collection", HeaderSet::Simple,
         // No VIN under work: a single blank.
         Form{{QStringLiteral("ip"), QStringLiteral("203.0.113.9")}, {QStringLiteral("vin"), QStringLiteral(" ")},
              {QStringLiteral("mobile"), QStringLiteral("5550100")}, {QStringLiteral("email"), kEmail}},
         std::nullopt, [](const AppProvider &a, const sardel::AppRoot &) { return a.userEmail.toStdString(); },
         {{"success", answer(200, "ok"), "none", "ada@example.com"},
          // A passing server error is no sign-out.
          {"server error", answer(500, "oops"), "none", "ada@example.com"},
          {"dropped", dropped(), "none", "ada@example.com"}}},

        {"updateUserProfile", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> {
             // A server error must raise an error snackbar for 5000 ms, and a dropped connection
             // throws instead.
             co_await a.updateUserProfile(QStringLiteral("Ada"), QStringLiteral("Lovelace"), QStringLiteral("5550100"));
             co_return "none";
         },
         false, "POST", "//api/update-profile", HeaderSet::Bearer,
         Form{{QStringLiteral("first"), QStringLiteral("Ada")}, {QStringLiteral("last"), QStringLiteral("Lovelace")},
              {QStringLiteral("phone"), QStringLiteral("5550100")}},
         std::nullopt,
         [](const AppProvider &, const sardel::AppRoot &root) {
             // Reads the current snackbar's title, message and duration; -1 marks a snackbar with
             // no duration.
             const auto bar = root.snackbars()->current();
             return bar ? (bar->title + QStringLiteral(" / ") + bar->message).toStdString() + " "
                              + std::to_string(bar->durationMs.value_or(-1))
                        : std::string("no snackbar");
         },
         {{"success", answer(200, "{}"), "none", "no snackbar"},
          {"server error", answer(500, "oops"), "none", "Error / Something went wrong. 5000"},
          {"dropped", dropped(), "throws", "no snackbar"}}},

        {"deleteUserAccount", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.deleteUserAccount()); }, false,
         "POST", "/api/delete_account", HeaderSet::KeyBackEnd, Form{{QStringLiteral("id"), kUid}}, std::nullopt, noEffect,
         {{"success", answer(200, "{}"), "true", ""},
          {"server error", answer(500, "oops"), "false", ""},
          {"dropped", dropped(), "false", ""}}},

        {"getUserReports", [](AppProvider &a) { a.userReports.push_back(Report()); },
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.getUserReports()); }, false, "GET",
         "//api/report-lists", HeaderSet::Bearer, Form{}, std::nullopt,
         [](const AppProvider &a, const sardel::AppRoot &) {
             // The prepare step adds one empty report first, so a case ending at "0" shows the
             // list was emptied even on failure. The null entry in the first case is skipped,
             // which leaves 2.
             std::string text = std::to_string(a.userReports.size());
             for (const Report &report : a.userReports)
                 text += " " + report.vin;
             return text;
         },
         {{"two reports and a null",
           answer(Json{{"report", Json{{"a", reportJson("1HGCM82633A004352")}, {"b", nullptr}, {"c", reportJson("5GAKRBKD0HJ216562")}}}}),
           "true", "2 1HGCM82633A004352 5GAKRBKD0HJ216562"},
          {"noreport", answer(Json{{"report", "noreport"}}), "true", "0"},
          {"server error", answer(500, "oops"), "false", "0"},
          {"not JSON", answer(200, "<html>"), "throws", "0"},
          {"dropped", dropped(), "throws", "0"}}},

        {"getUserOrders", [](AppProvider &a) { a.orders.push_back(Order()); },
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.getUserOrders()); }, false, "GET",
         "//api/total-orders", HeaderSet::Bearer, Form{}, std::nullopt,
         [](const AppProvider &a, const sardel::AppRoot &) {
             // Prints each order's vin and remaining count. The order added beforehand is gone in
             // every case, including the ones that throw.
             std::string text = std::to_string(a.orders.size());
             for (const Order &order : a.orders)
                 text += " " + order.vin + " " + std::to_string(order.remaining);
             return text;
         },
         {{"one order", answer(Json{{"orders", Json{{"1", orderJson()}, {"2", nullptr}}}}), "none", "1 CREDIT 4"},
          // Neither tells anything of the orders: a failure, never an empty list.
          {"no orders key", answer(Json::object()), "throws", "0"},
          {"server error", answer(500, "oops"), "throws", "0"},
          {"dropped", dropped(), "throws", "0"}}},

        {"getPlans", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> {
             // Of three plans the one with nos "-1" is not kept, giving 2. An "Error" body, a
             // server error or a dropped connection leaves none and throws nothing.
             co_await a.getPlans();
             co_return "none";
         },
         false, "GET", "//landing/app-cart-plans", HeaderSet::Simple, Form{}, std::nullopt,
         [](const AppProvider &a, const sardel::AppRoot &) { return std::to_string(a.plans.size()); },
         {{"two plans, one hidden",
           answer(Json{{"plans", Json{{"a", planJson("p1", "5")}, {"b", planJson("p2", "-1")}, {"c", planJson("p3", "10")}}}}),
           "none", "2"},
          {"Error body", answer(200, "Error"), "none", "0"},
          {"server error", answer(500, "oops"), "none", "0"},
          {"not JSON", answer(200, "<html>"), "throws", "0"},
          {"dropped", dropped(), "none", "0"}}},

        {"createLog", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.createLog(QStringLiteral("opened"))); },
         false, "POST", "//api/logs", HeaderSet::Bearer, Form{{QStringLiteral("log"), QStringLiteral("MA - opened")}},
         std::nullopt, noEffect,
         {{"success", answer(statusJson("ok")), R"({"status":"ok","id":1})", ""},
          {"status error", answer(statusJson("error")), R"({"status":"error","msg":"{\"status\":\"error\",\"id\":1}"})", ""},
          {"server error", answer(500, "oops"), R"({"status":"error","msg":"oops"})", ""},
          {"not JSON", answer(200, "<html>"), "throws", ""},
          {"dropped", dropped(), "none", ""}}},

        {"createCrashLog", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.createCrashLog(QStringLiteral("boom"))); },
         false, "POST", "//api/crash_logs", HeaderSet::Bearer, std::nullopt, std::nullopt, noEffect,
         {{"success", answer(statusJson("ok")), R"({"status":"ok","id":1})", ""},
          {"status error", answer(statusJson("error")), R"({"status":"error","msg":"{\"status\":\"error\",\"id\":1}"})", ""},
          {"server error", answer(500, "oops"), R"({"status":"error","msg":"oops"})", ""},
          {"not JSON", answer(200, "<html>"), "throws", ""},
          {"dropped", dropped(), "none", ""}}},

        {"getLiveChatConfig", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> { co_return show(co_await a.getLiveChatConfig()); }, false, "GET",
         "/api/site_settings", HeaderSet::KeyBackEnd, Form{}, std::nullopt, noEffect,
         {{"enabled", answer(liveChatAnswer("enabled")), "true", ""},
          {"disabled", answer(liveChatAnswer("disabled")), "false", ""},
          {"server error", answer(500, "oops"), "false", ""},
          {"not JSON", answer(200, "<html>"), "false", ""},
          {"dropped", dropped(), "false", ""}}},

        {"openFreshdeskTicket", nothing,
         [](AppProvider &a) -> QCoro::Task<std::string> {
             // Both 201 and 200 count as sent, and so does an unreadable body with 201. A 400
             // gives false.
             co_return show(co_await a.openFreshdeskTicket(QStringLiteral("It broke"), QStringLiteral("5550100"),
                                                           QStringLiteral("Help")));
         },
         true, "POST", "", HeaderSet::Helpdesk, std::nullopt,
         // No report listed yet: "not registered".
         Json::parse(R"({"description":"It broke","subject":"Help","email":"ada@example.com","phone":"5550100",)"
                     R"("priority":3,"status":2,"group_id":43000642312,"tags":["not registered","desktop_app"]})"),
         noEffect,
         {{"created", answer(201, "{}"), "true", ""},
          {"ok", answer(200, "{}"), "true", ""},
          {"refused", answer(400, "{}"), "false", ""},
          {"not JSON", answer(201, "<html>"), "true", ""},
          {"dropped", dropped(), "none", ""}}},
    };
    return table;
}

} // namespace

TEST_F(AccountCalls, EveryRowSendsItsRequestAndReadsEachAnswer)
{
    // Every case starts from a fresh state and registers its one answer on the row's service. The
    // check for exactly one request then also shows that the call made no retry to that target.
    for (const Row &row : rows()) {
        for (const Case &c : row.cases) {
            const std::string where = std::string(row.name) + " / " + c.name;
            freshState();
            StandIn &service = row.toHelpdesk ? helpdesk : backend;
            // Help-desk rows use the path read in SetUp instead of their empty target.
            const QByteArray target = row.toHelpdesk ? helpdeskTarget : row.target;
            service.on(row.method, target, c.answer);
            row.prepare(*app);

            EXPECT_EQ(outcomeOf(row.call(*app)), c.result) << where;
            if (!c.effect.empty()) {
                // The effect is read right after the call returns, before the request is examined.
                EXPECT_EQ(row.effect(*app, *root), c.effect) << where;
            }

            const auto sent = requestsTo(service, target);
            ASSERT_EQ(sent.size(), 1u) << where;
            EXPECT_EQ(sent[0].method, row.method) << where;
            expectHeaders(sent[0], row.headers, where);
            if (row.form) {
                EXPECT_EQ(sent[0].form(), *row.form) << where;
            }
            if (row.json) {
                // Compared as dumps of ordered JSON, so key order counts as well as the values.
                EXPECT_EQ(sent[0].json().dump(), row.json->dump()) << where;
            }
        }
    }
}

// Answers of hostile shapes under the size cap (answer_shapes.h) end each row
// as an unreadable answer does.
TEST_F(AccountCalls, AnswersOfAnyShapeEndAsUnreadableOrOrdinaryOnes)
{
    for (const Row &row : rows()) {
        // expectEveryShapeRead hands each status and body to this lambda and judges the returned
        // result and effect text against the row's cases. Each shape gets a fresh state.
        korvo::test::shapes::expectEveryShapeRead(row.cases, row.name, [&](int status, const QByteArray &body) {
            freshState();
            StandIn &service = row.toHelpdesk ? helpdesk : backend;
            service.on(row.method, row.toHelpdesk ? helpdeskTarget : row.target, answer(status, body));
            row.prepare(*app);
            return outcomeOf(row.call(*app)) + " | " + row.effect(*app, *root);
        });
    }
}

TEST_F(AccountCalls, HeaderSetsDecipherTheBackEndKeyForEveryRequest)
{
    (void)app->getMiddlewareKeyHeaders(); // the middleware key is kept after its first use
    // Counted from here, two getKeyHeaders calls must decipher twice, and the middleware call adds
    // none.
    const int before = crypto::decipherCount();
    const auto first = app->getKeyHeaders();
    const auto second = app->getKeyHeaders();
    const auto middleware = app->getMiddlewareKeyHeaders();
    EXPECT_EQ(crypto::decipherCount() - before, 2);

    // The key header comes first and the agent second, and both calls must give identical lists.
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(first[0].first, "x-AuthKey");
    EXPECT_TRUE(first[0].second == QByteArray::fromStdString(decryptAuthKeyV1()));
    EXPECT_TRUE(first == second);
    ASSERT_EQ(middleware.size(), 2u);
    EXPECT_TRUE(middleware[0].second == QByteArray::fromStdString(authKey()));
    EXPECT_EQ(middleware[1], (std::pair<QByteArray, QByteArray>("User-Agent", kAgent.toUtf8())));
    EXPECT_EQ(app->getSimpleHeaders(), (AppProvider::Headers{{"User-Agent", kAgent.toUtf8()}}));
    EXPECT_EQ(app->getHeadersBearer(), (AppProvider::Headers{{"bearer", kUid.toUtf8()}, {"User-Agent", kAgent.toUtf8()}}));
}

// Offline, the plain call sends nothing and returns false. A forced call goes out and fills the
// credits with 2. Without a user id even a forced call sends nothing, so the count stays at 1.
TEST_F(AccountCalls, SearchPageOfflineOnlyWhenForcedAndNeverWithoutAUserId)
{
    backend.on("POST", "//api/search-page", answer(searchPageAnswer(profileJson(), 2)));
    app->isOnline = false;
    EXPECT_FALSE(korvo::test::await(app->getSearchPage()));
    EXPECT_TRUE(backend.requests().empty());

    EXPECT_TRUE(korvo::test::await(app->getSearchPage(true)));
    EXPECT_EQ(backend.requests().size(), 1u);
    EXPECT_EQ(app->userCredits, 2);

    app->firebaseUid.clear();
    EXPECT_FALSE(korvo::test::await(app->getSearchPage(true)));
    EXPECT_EQ(backend.requests().size(), 1u);
}

// A profile of false with 9 credits still counts as success but changes neither the held profile
// nor the credit total of 3.
TEST_F(AccountCalls, SearchPageWithAFalseProfileLeavesProfileAndCredits)
{
    User profile;
    profile.email = "kept@example.com";
    app->userProfile = profile;
    app->userCredits = 3;
    backend.on("POST", "//api/search-page", answer(searchPageAnswer(false, 9)));
    EXPECT_TRUE(korvo::test::await(app->getSearchPage()));
    EXPECT_EQ(app->userProfile.email, "kept@example.com");
    EXPECT_EQ(app->userCredits, 3);
}

// Three stages. With no password given, the deployment's default registration password is sent.
// Offline with no waiting account, nothing is sent and the result is empty. Offline with a waiting
// account, the call goes out anyway.
TEST_F(AccountCalls, RegisterUserSendsTheDefaultPasswordAndNothingOfflineWithoutAWaitingAccount)
{
    backend.on("POST", "//api/register", answer(refusal("exists")));
    EXPECT_EQ(outcomeOf(app->registerUser(QStringLiteral("a@b.c"))), "[false, exists]");
    const auto sent = requestsTo(backend, "//api/register");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(formValue(sent[0], QStringLiteral("pass")),
              QString::fromStdString(DeploymentSettings::current().requireText("default_registration_password")));

    // Only the recorded requests are cleared, so the "exists" answer registered above still serves
    // the third stage.
    backend.clear();
    app->isOnline = false;
    EXPECT_EQ(outcomeOf(app->registerUser(QStringLiteral("a@b.c"), QStringLiteral("pw"))), "none");
    EXPECT_TRUE(backend.requests().empty());

    app->registeredUser = waitingAccount();
    EXPECT_EQ(outcomeOf(app->registerUser(QStringLiteral("a@b.c"), QStringLiteral("pw"))), "[false, exists]");
    EXPECT_EQ(backend.requests().size(), 1u);
}

// A successful registration must drop the waiting account from memory and from the store. It then
// sends the profile update, home collection and search page, in that order, as the new user.
TEST_F(AccountCalls, RegisteredAccountNoLongerWaitsInTheStoreOrInMemory)
{
    StoreWithWaitingAccount store;
    ASSERT_TRUE(store.stillWaiting());
    app->registeredUser = waitingAccount("5550100");
    backend.on("POST", "//api/register", answer(registeredAnswer("new@example.com", "uid-new")));
    backend.on("POST", "//api/update-profile", answer(200, "{}"));
    backend.on("POST", "//landing/app-home-collection", answer(200, "ok"));
    backend.on("POST", "//api/search-page", answer(searchPageAnswer(false, 0)));

    EXPECT_EQ(outcomeOf(app->registerUser(QStringLiteral("new@example.com"), QStringLiteral("s3cret-pass"))), "[true, ]");
    EXPECT_FALSE(app->registeredUser);
    EXPECT_FALSE(store.stillWaiting());

    // The follow-up steps in their fixed order, with the new user id.
    std::vector<QByteArray> targets;
    for (const RecordedRequest &request : backend.requests())
        targets.push_back(request.target);
    EXPECT_EQ(targets, (std::vector<QByteArray>{"//api/register", "//api/update-profile", "//landing/app-home-collection",
                                                "//api/search-page"}));
    const auto update = requestsTo(backend, "//api/update-profile");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(update[0].header("bearer"), "uid-new");
    // The profile update sends empty names and the phone of the waiting account.
    EXPECT_EQ(update[0].form(), (Form{{QStringLiteral("first"), QString()}, {QStringLiteral("last"), QString()},
                                      {QStringLiteral("phone"), QStringLiteral("5550100")}}));
    EXPECT_EQ(formValue(requestsTo(backend, "//landing/app-home-collection").at(0), QStringLiteral("mobile")),
              QStringLiteral("5550100"));
}

// With no phone argument, the home collection takes the profile's phone, and the VIN under work
// replaces the single blank sent when there is none.
TEST_F(AccountCalls, HomeCollectionWithoutAPhoneSendsTheProfilePhoneAndTheVin)
{
    User profile;
    profile.phone = "5559999";
    app->userProfile = profile;
    app->vin = QStringLiteral("1HGCM82633A004352");
    backend.on("POST", "//landing/app-home-collection", answer(200, "ok"));
    korvo::test::await(app->postUserDetailsToDB());
    const auto sent = requestsTo(backend, "//landing/app-home-collection");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(formValue(sent[0], QStringLiteral("mobile")), QStringLiteral("5559999"));
    EXPECT_EQ(formValue(sent[0], QStringLiteral("vin")), QStringLiteral("1HGCM82633A004352"));
}

// Each online-only call returns its offline value without a request: false for reports, orders and
// the profile update, nothing for the home collection and plans. The held reports stay untouched.
TEST_F(AccountCalls, OnlineOnlyCallsSendNothingOffline)
{
    app->isOnline = false;
    app->userReports.push_back(Report());
    EXPECT_EQ(outcomeOf(app->getUserReports()), "false");
    EXPECT_EQ(app->userReports.size(), 1u); // unchanged
    EXPECT_EQ(outcomeOf(app->getUserOrders()), "false");
    EXPECT_EQ(outcomeOf(app->postUserDetailsToDB()), "none");
    EXPECT_EQ(outcomeOf(app->updateUserProfile(QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("1"))), "false");
    EXPECT_EQ(outcomeOf(app->getPlans()), "none");
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(AccountCalls, PlansAlreadyLoadedAreNotAskedForAgain)
{
    // Plans are already set, so getPlans returns without asking and keeps the one plan.
    app->setPlans(Json{{"a", planJson("p1", "5")}});
    korvo::test::await(app->getPlans());
    EXPECT_TRUE(backend.requests().empty());
    EXPECT_EQ(app->plans.size(), 1u);
}

TEST_F(AccountCalls, LogsWithoutAUserIdAreNotSentButCrashLogsAre)
{
    // A user id of only spaces counts as none for plain logs, which then send nothing.
    app->firebaseUid = QStringLiteral("  ");
    EXPECT_EQ(outcomeOf(app->createLog(QStringLiteral("opened"))), "none");
    EXPECT_TRUE(backend.requests().empty());

    app->firebaseUid.clear();
    // Crash logs go out even with an empty user id and carry an empty bearer header.
    backend.on("POST", "//api/crash_logs", answer(statusJson("ok")));
    EXPECT_EQ(outcomeOf(app->createCrashLog(QStringLiteral("set ip error x"))), R"({"status":"ok","id":1})");
    const auto sent = requestsTo(backend, "//api/crash_logs");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].hasHeader("bearer"));
    EXPECT_TRUE(sent[0].header("bearer").isEmpty());
    // A new line, "[-] ", the local time to the millisecond (microseconds when not zero), ": ", the message.
    const QRegularExpression form(
        QStringLiteral(R"(^\n\[-\] \d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}(\d{3})?: set ip error x$)"));
    const QString log = formValue(sent[0], QStringLiteral("log"));
    EXPECT_TRUE(form.match(log).hasMatch()) << log.toStdString();
}

TEST_F(AccountCalls, TicketNeedsAnEmailAndTagsAUserWithReportsAsRegistered)
{
    // Without an e-mail the ticket is refused locally with false and nothing reaches the help
    // desk.
    app->userEmail.clear();
    EXPECT_EQ(outcomeOf(app->openFreshdeskTicket(QStringLiteral("d"), QStringLiteral("1"), QStringLiteral("s"))), "false");
    EXPECT_TRUE(helpdesk.requests().empty());

    app->userEmail = kEmail;
    // Once a report is held, the tags change from "not registered" to "registered".
    app->userReports.push_back(Report());
    helpdesk.on("POST", helpdeskTarget, answer(201, "{}"));
    EXPECT_EQ(outcomeOf(app->openFreshdeskTicket(QStringLiteral("d"), QStringLiteral("1"), QStringLiteral("s"))), "true");
    const auto sent = requestsTo(helpdesk, helpdeskTarget);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].json()["tags"].dump(), R"(["registered","desktop_app"])");
}

TEST_F(AccountCalls, RefusedProfileUpdateClosesTheWaitingNoticeAndKeepsThePage)
{
    // When the update fails, a waiting notice with no duration and a 100 ms slide is on screen.
    // After 100 ms it has left and the error shows, and after 5250 ms more nothing is left. The
    // pushed page stays throughout, at depth 2.
    navigator()->push(new QLabel(QStringLiteral("account settings")));
    sardel::SnackbarOptions waiting;
    waiting.title = QStringLiteral("Hold on!");
    waiting.durationMs = std::nullopt;
    waiting.animationMs = 100;
    snackbars()->show(waiting);
    backend.on("POST", "//api/update-profile", answer(500, "oops"));

    korvo::test::await(app->updateUserProfile(QStringLiteral("Ada"), QString(), QString()));
    EXPECT_EQ(navigator()->depth(), 2);
    clock.advance(100); // the waiting notice slides out, the error comes in
    ASSERT_TRUE(snackbars()->current());
    EXPECT_EQ(snackbars()->current()->title, QStringLiteral("Error"));
    clock.advance(250 + 5000);
    EXPECT_FALSE(snackbars()->hasSnackbars());
    EXPECT_EQ(navigator()->depth(), 2);
}

// ---- Live chat: the URL goes to the URL-opening channel.

namespace {
// Each launch request the handler receives, in order.
std::vector<std::pair<std::string, std::string>> s_launched; // method, url

// Reads method and URL from the JSON call, records them and replies {"result":true} on the same
// reply handle.
void urlLauncherStandIn(SardelMessengerRef messenger, const char *, const uint8_t *message, size_t size,
                        SardelReplyHandleRef reply, void *)
{
    const auto call = nlohmann::json::parse(std::string(reinterpret_cast<const char *>(message), size));
    s_launched.emplace_back(call.at("method").get<std::string>(), call.at("args").at("url").get<std::string>());
    const std::string answer = R"({"result":true})";
    SardelMessengerSendResponse(messenger, reply, reinterpret_cast<const uint8_t *>(answer.data()), answer.size());
}
} // namespace

TEST_F(AccountCalls, LiveChatOpensTheMakersPageWithNameAndEmailEncoded)
{
    SardelMessenger messenger;
    SardelMessengerSetPlatformHandler(&messenger, "korvo/url_launcher", &urlLauncherStandIn, nullptr);
    // The host is bound to this messenger only for this test and reset before any assertion, so a
    // failing check cannot leave it installed.
    sardel::AppHost::initForTests(&messenger, nullptr, QString());
    s_launched.clear();

    // Four calls: the first with no name, the next two with non-ASCII, an apostrophe, '+', '&',
    // '#' and '=', and the last offline. Only three launches may arrive.
    korvo::test::await(app->startLiveChat());
    User named;
    named.name = "Zoë O'Neil";
    app->userProfile = named;
    app->userEmail = QStringLiteral("zoe+chat@example.com");
    korvo::test::await(app->startLiveChat());
    // Each value is encoded on its own: its "&", "#", "=" and "+" reach the chat as typed.
    User syntax;
    syntax.name = "Ann & Bob #1 =";
    app->userProfile = syntax;
    app->userEmail = QStringLiteral("ann+tag&x=y#z@example.com");
    korvo::test::await(app->startLiveChat());
    app->isOnline = false;
    korvo::test::await(app->startLiveChat());
    // The launches arrive asynchronously. Events are processed once more after the wait, so a late
    // fourth launch would have been recorded and counted.
    const bool launched = korvo::test::waitUntil([] { return s_launched.size() >= 3; });
    QCoreApplication::processEvents();
    sardel::AppHost::initForTests(nullptr, nullptr, QString());
    ASSERT_TRUE(launched);

    const std::string site = DeploymentSettings::current().requireText("web_site_url");
    ASSERT_EQ(s_launched.size(), 3u); // nothing while offline
    EXPECT_EQ(s_launched[0].first, "launch");
    // With no name the chat gets "Korvo User", and '@' becomes %40.
    EXPECT_EQ(s_launched[0].second, site + "livechat.html?name=Korvo%20User&email=ada%40example.com");
    EXPECT_EQ(s_launched[1].second, site + "livechat.html?name=Zo%C3%AB%20O'Neil&email=zoe%2Bchat%40example.com");
    EXPECT_EQ(s_launched[2].second,
              site + "livechat.html?name=Ann%20%26%20Bob%20%231%20%3D&email=ann%2Btag%26x%3Dy%23z%40example.com");
    // Every URL must parse in strict mode and have no fragment, which an unencoded '#' would
    // start.
    for (const auto &[method, url] : s_launched) {
        const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
        EXPECT_TRUE(parsed.isValid()) << url;
        EXPECT_TRUE(parsed.fragment().isEmpty()) << url;
    }
    // Decoding the third URL's query must give back the exact name and e-mail, so '&' and '=' did
    // not split any item.
    const QUrlQuery query(QUrl(QString::fromStdString(s_launched[2].second)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("name"), QUrl::FullyDecoded), QStringLiteral("Ann & Bob #1 ="));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("email"), QUrl::FullyDecoded), QStringLiteral("ann+tag&x=y#z@example.com"));
}

// ---- The connectivity switch

TEST_F(AccountCalls, AlreadyOnlineOnlyStoresAndNotifies)
{
    // When the app is already online, the switch stores the value and notifies once. It shows no
    // snackbar and registers nothing, even with an account waiting.
    int notified = 0;
    QObject::connect(app.get(), &sardel::ChangeNotifier::changed, app.get(), [&] { ++notified; });
    app->registeredUser = waitingAccount();
    korvo::test::await(app->setIsOnline(true));
    EXPECT_TRUE(app->isOnline);
    EXPECT_EQ(notified, 1);
    EXPECT_FALSE(snackbars()->hasSnackbars());
    EXPECT_TRUE(backend.requests().empty());

    korvo::test::await(app->setIsOnline(false));
    EXPECT_FALSE(app->isOnline);
    EXPECT_FALSE(snackbars()->hasSnackbars()); // going offline shows nothing here
}

TEST_F(AccountCalls, BackOnlineShowsItsSnackbarForTwoSeconds)
{
    // The snackbar has no duration of its own, yet it must still be showing at 1999 ms and gone at
    // 2000 ms, without closing the pushed screen.
    navigator()->push(new QLabel(QStringLiteral("reports")));
    app->isOnline = false;
    korvo::test::await(app->setIsOnline(true));
    EXPECT_TRUE(app->isOnline);
    ASSERT_TRUE(snackbars()->isShowing());
    EXPECT_EQ(snackbars()->current()->title, QStringLiteral("Back online"));
    EXPECT_EQ(snackbars()->current()->message, QStringLiteral("Internet Connected"));
    EXPECT_FALSE(snackbars()->current()->durationMs);
    EXPECT_EQ(snackbars()->current()->iconColor, QColor(Qt::green));

    clock.advance(1999);
    EXPECT_TRUE(snackbars()->isShowing());
    clock.advance(1);
    EXPECT_FALSE(snackbars()->isShowing());
    EXPECT_EQ(navigator()->depth(), 2);
}

TEST_F(AccountCalls, BackOnlineSnackbarClosedEarlyLeavesTheScreens)
{
    // Closing the snackbar by hand before its 2000 ms are up must not make the later timeout close
    // a screen.
    navigator()->push(new QLabel(QStringLiteral("reports")));
    app->isOnline = false;
    korvo::test::await(app->setIsOnline(true));
    snackbars()->closeCurrent(); // swiped away
    clock.advance(2000);
    EXPECT_EQ(navigator()->depth(), 2);
}

TEST_F(AccountCalls, BackOnlineWhileASnackbarShowsAddsNone)
{
    // While another snackbar shows, the back-online one is neither shown nor queued, and the
    // waiting account is not registered either.
    sardel::SnackbarOptions other;
    other.title = QStringLiteral("other");
    other.durationMs = std::nullopt;
    snackbars()->show(other);
    app->isOnline = false;
    app->registeredUser = waitingAccount();
    korvo::test::await(app->setIsOnline(true));
    EXPECT_TRUE(app->isOnline);
    EXPECT_EQ(snackbars()->current()->title, QStringLiteral("other"));
    EXPECT_EQ(snackbars()->queued(), 0);
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(AccountCalls, BackOnlineRegistersTheWaitingAccount)
{
    StoreWithWaitingAccount store;
    app->signOut();
    app->userAgent = kAgent;
    app->isOnline = false;
    app->registeredUser = waitingAccount();
    backend.on("POST", "//api/register", answer(registeredAnswer("new@example.com", "uid-new")));
    backend.on("POST", "//api/search-page", answer(searchPageAnswer(profileJson(), 1)));

    // The sync notice shows at once while isOnline still reads false. The flag is set only after
    // the registration and the forced search page finish, and at the end the notice is gone and
    // the stack is back to depth 1.
    auto switching = app->setIsOnline(true);
    ASSERT_TRUE(snackbars()->isShowing());
    EXPECT_EQ(snackbars()->current()->title, QStringLiteral("Hold on!"));
    EXPECT_EQ(snackbars()->current()->message, QStringLiteral("Syncing app with your account"));
    EXPECT_FALSE(snackbars()->current()->durationMs);
    EXPECT_FALSE(app->isOnline);
    korvo::test::await(std::move(switching));

    EXPECT_TRUE(app->isOnline);
    EXPECT_FALSE(app->registeredUser);
    EXPECT_FALSE(store.stillWaiting());
    EXPECT_EQ(app->userEmail, QStringLiteral("new@example.com"));
    EXPECT_EQ(app->firebaseUid, QStringLiteral("uid-new"));
    EXPECT_EQ(app->userCredits, 1);
    EXPECT_FALSE(snackbars()->isShowing());
    EXPECT_EQ(navigator()->depth(), 1);
    // The waiting account's own password is sent, not the default one.
    EXPECT_EQ(formValue(requestsTo(backend, "//api/register").at(0), QStringLiteral("pass")), QStringLiteral("s3cret-pass"));
    // Forced: sent while the state still read offline.
    const auto summary = requestsTo(backend, "//api/search-page");
    ASSERT_EQ(summary.size(), 1u);
    EXPECT_EQ(summary[0].header("bearer"), "uid-new");
}

TEST_F(AccountCalls, BackOnlineRegistrationSendsThePhoneOfTheOfflineSignUp)
{
    // A waiting account with a phone adds the profile update and the home collection to the
    // back-online sync.
    StoreWithWaitingAccount store;
    app->signOut();
    app->isOnline = false;
    app->registeredUser = waitingAccount("5550100");
    backend.on("POST", "//api/register", answer(registeredAnswer("new@example.com", "uid-new")));
    backend.on("POST", "//api/update-profile", answer(200, "{}"));
    backend.on("POST", "//landing/app-home-collection", answer(200, "{}"));
    backend.on("POST", "//api/search-page", answer(searchPageAnswer(profileJson(), 1)));

    korvo::test::await(app->setIsOnline(true));
    // The app still counted as offline while it registered; the phone went out anyway.
    const auto update = requestsTo(backend, "//api/update-profile");
    ASSERT_EQ(update.size(), 1u);
    EXPECT_EQ(formValue(update[0], QStringLiteral("phone")), QStringLiteral("5550100"));
    ASSERT_EQ(requestsTo(backend, "//landing/app-home-collection").size(), 1u);
    EXPECT_TRUE(app->isOnline);
    EXPECT_EQ(app->userEmail, QStringLiteral("new@example.com"));
}

TEST_F(AccountCalls, ARegistrationWhoseFollowUpsFailStillCountsAsRegistered)
{
    Json textCredits = searchPageAnswer(profileJson(), 1);
    // Credits given as the text "1" instead of a number make the summary unreadable.
    textCredits["data"]["total_credit"] = "1";
    // Neither a dropped profile update nor an unreadable summary may undo the registration. The
    // new e-mail and id stay, the account is gone, and no sign-in screen opens.
    const struct
    {
        const char *name;
        Answer update;
        Answer summary;
    } cases[] = {
        {"profile update dropped", dropped(), answer(searchPageAnswer(profileJson(), 1))},
        {"summary unreadable", answer(200, "{}"), answer(textCredits)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        freshState();
        StoreWithWaitingAccount store;
        app->signOut();
        app->isOnline = false;
        app->registeredUser = waitingAccount("5550100");
        backend.on("POST", "//api/register", answer(registeredAnswer("new@example.com", "uid-new")));
        backend.on("POST", "//api/update-profile", c.update);
        backend.on("POST", "//landing/app-home-collection", answer(200, "{}"));
        backend.on("POST", "//api/search-page", c.summary);

        korvo::test::await(app->setIsOnline(true));
        EXPECT_EQ(app->userEmail, QStringLiteral("new@example.com"));
        EXPECT_EQ(app->firebaseUid, QStringLiteral("uid-new"));
        EXPECT_FALSE(app->registeredUser);
        EXPECT_FALSE(store.stillWaiting());
        EXPECT_EQ(requestsTo(backend, "//api/register").size(), 1u);
        EXPECT_FALSE(qobject_cast<LoginWidget *>(navigator()->currentScreen()));
    }
}

TEST_F(AccountCalls, FailedRegistrationSignsOutAndOpensSignIn)
{
    // A refusal is for good: the account waits no more, and the user is told
    // why once. Any other failure leaves it for the next start.
    const struct
    {
        const char *name;
        Answer answer;
        QString told;
    } cases[] = {
        {"refusal", answer(refusal("Email already registered")),
         QStringLiteral("The account you created offline could not be registered: Email already registered")},
        {"server error", answer(500, "oops"), QString()},
        {"not JSON", answer(200, "<html>"), QString()},
        {"dropped", dropped(), QString()},
    };
    // Every log line is captured so each case can check that none contains the waiting account's
    // password.
    setLogSink(&captureLine);
    for (const auto &c : cases) {
        freshState();
        s_lines.clear();
        StoreWithWaitingAccount store;
        app->isOnline = false;
        app->registeredUser = waitingAccount();
        backend.on("POST", "//api/register", c.answer);

        korvo::test::await(app->setIsOnline(true));

        EXPECT_TRUE(app->isOnline) << c.name;
        EXPECT_TRUE(app->userEmail.isEmpty()) << c.name;
        EXPECT_TRUE(app->firebaseUid.isEmpty()) << c.name;
        EXPECT_FALSE(app->registeredUser) << c.name;
        // Only a refusal removes the account from the store, so stillWaiting is true exactly when
        // no toast is expected.
        EXPECT_EQ(store.stillWaiting(), c.told.isEmpty()) << c.name;
        EXPECT_EQ(root->toasts()->showing(), c.told.isEmpty() ? QStringList() : QStringList{c.told}) << c.name;
        EXPECT_FALSE(snackbars()->isShowing()) << c.name;
        EXPECT_TRUE(requestsTo(backend, "//api/search-page").empty()) << c.name;
        ASSERT_EQ(navigator()->depth(), 1) << c.name;
        auto *login = qobject_cast<LoginWidget *>(navigator()->currentScreen());
        ASSERT_TRUE(login) << c.name;
        for (const std::string &line : s_lines)
            EXPECT_EQ(line.find("s3cret-pass"), std::string::npos) << c.name << ": " << line;

        // After signing in, only the main page is left.
        navigator()->push(new QLabel(QStringLiteral("sign-up")));
        ASSERT_TRUE(login->onSuccess);
        login->onSuccess();
        EXPECT_EQ(navigator()->depth(), 1) << c.name;
        EXPECT_TRUE(qobject_cast<MainPage *>(navigator()->currentScreen())) << c.name;
    }
    setLogSink(nullptr);
}

TEST_F(AccountCalls, EventsDuringTheSyncStartNoSecondRegistrationAndTheLastStateWins)
{
    app->isOnline = false;
    app->registeredUser = waitingAccount();
    backend.on("POST", "//api/register", answer(registeredAnswer("new@example.com", "uid-new")));
    backend.on("POST", "//api/search-page", answer(searchPageAnswer(false, 0)));

    // A second switch to online while the first sync is under way starts no registration of its
    // own. The switch to offline that follows is the state left once the first sync ends.
    auto first = app->setIsOnline(true);
    korvo::test::await(app->setIsOnline(true)); // the sync snackbar is on screen
    korvo::test::await(app->setIsOnline(false));
    korvo::test::await(std::move(first));

    EXPECT_EQ(requestsTo(backend, "//api/register").size(), 1u);
    EXPECT_FALSE(app->registeredUser);
    EXPECT_FALSE(app->isOnline);
}
