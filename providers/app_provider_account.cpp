// The back-end conventions (addresses, header sets), the account calls and the
// connectivity switch of AppProvider.

#include "providers/app_provider.h"

#include "config/config.h"
#include "config/deployment.h"
#include "models/entry_list.h"
#include "models/record_error.h"
#include "providers/db_provider.h"
#include "sardel/ui/channels.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/providers.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/routes.h"

#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

#include <chrono>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// ---- Addresses and requests

// Qt drops a header whose value is a null byte array; an empty text is still
// sent, as an empty value (the crash log goes out also without a user id).
QByteArray headerValue(const QString &text)
{
    QByteArray value = text.toUtf8();
    if (value.isNull())
        value = QByteArray("");
    return value;
}

QString baseUrl()
{
    return QString::fromStdString(configValue("base_url"));
}

net::Request makeRequest(QByteArray method, QString url, AppProvider::Headers headers)
{
    net::Request request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

net::Request makePost(QString url, AppProvider::Headers headers, net::Form form)
{
    net::Request request = makeRequest(QByteArrayLiteral("POST"), std::move(url), std::move(headers));
    request.form = std::move(form);
    return request;
}

// ---- Reading answers. A value missing on a path the call needs, or one of the
// wrong kind, makes the answer unreadable (AnswerError, or RecordError from the
// record readers).

// The record name of a value read straight from an account answer.
constexpr std::string_view kAccountAnswer = "Account answer";

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        throw net::AnswerError(std::string("the answer holds no object where \"") + key + "\" was expected");
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

const Json &required(const Json &object, const char *key)
{
    const Json *value = member(object, key);
    if (!value)
        throw net::AnswerError(std::string("the answer has no \"") + key + "\"");
    return *value;
}

int wholeNumber(const Json &value, const char *key)
{
    const bool fits = value.is_number_unsigned()
                          ? value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max())
                          : value.is_number_integer() && value.get<std::int64_t>() >= std::numeric_limits<int>::min()
                                && value.get<std::int64_t>() <= std::numeric_limits<int>::max();
    if (!fits)
        throw net::AnswerError(std::string("\"") + key + "\" of the answer is not a whole number");
    return value.get<int>();
}

Json errorResult(const QByteArray &body)
{
    Json result = Json::object();
    result["status"] = "error";
    result["msg"] = QString::fromUtf8(body).toStdString();
    return result;
}

// ---- Screens and snackbars

sardel::SnackbarOptions connectionSnackbar(const char *titleKey, const char *messageKey, QStringView icon)
{
    sardel::SnackbarOptions options;
    options.title = sardel::tr(titleKey);
    options.message = sardel::tr(messageKey);
    options.icon = sardel::IconFont::glyph(sardel::IconSet::MaterialCommunityIcons, icon);
    options.iconFamily = sardel::IconFont::family(sardel::IconSet::MaterialCommunityIcons);
    options.background = QColor(0xFF303030);
    options.foreground = Qt::white;
    options.durationMs = std::nullopt; // closed by a later "go back"
    options.animationMs = 1000;
    options.floating = true;
    return options;
}

// Whether a snackbar is still on screen. The layer can close it by other ways
// (a swipe) before the "go back" meant for it comes, and a "go back" with no
// snackbar showing would close a screen instead.
std::shared_ptr<bool> watchSnackbar(sardel::SnackbarLayer *layer, int id)
{
    auto open = std::make_shared<bool>(true);
    auto *context = new QObject(layer);
    QObject::connect(layer, &sardel::SnackbarLayer::closed, context, [open, id, context](int closedId) {
        if (closedId != id)
            return;
        *open = false;
        context->deleteLater();
    });
    return open;
}

void accountGoBack()
{
    if (sardel::Navigator *navigator = sardel::Navigator::root())
        navigator->goBack();
}

void closeIfOpen(const std::shared_ptr<bool> &open)
{
    if (open && *open)
        accountGoBack();
}

// Opens a URL with the system's browser; nobody waits for it, so its failures
// end here.
QCoro::Task<> launchUrl(std::string url)
{
    try {
        sardel::Json args = sardel::Json::object();
        args["url"] = std::move(url);
        const sardel::Json opened = co_await sardel::MethodChannel("korvo/url_launcher").invoke("launch", std::move(args));
        if (!opened.is_boolean() || !opened.get<bool>())
            printl("The live chat page could not be opened", LogType::error);
    } catch (const std::exception &error) {
        printl(std::string("The live chat page could not be opened: ") + error.what(), LogType::error);
    }
}

// One value of a query, encoded on its own: a "+", "&", "#" or "=" in a name
// or an address is part of the value, not of the address's syntax.
QString encodeQueryValue(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toPercentEncoding(QByteArrayLiteral("!'()*")));
}

// The waiting account is in the store too: once the back end has it, it must not
// be registered again at the next start.
void dropStoredWaitingAccount()
{
    try {
        sardel::Providers::instance().lookup<DBProvider>().removeRegisteredUser();
    } catch (const std::logic_error &) {
        // No store in this run.
    }
}

std::string localTimeText()
{
    const auto now = sardel::Clock::current().wallTime();
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(now.time_since_epoch()).count();
    return formatTimestamp(QDateTime::fromMSecsSinceEpoch(qint64(micros / 1000)), int(micros % 1000));
}

// Both log calls judge their answer alike: none when the connection fails, an
// error map for a refusal or an "error" status, else the decoded answer.
QCoro::Task<std::optional<Json>> sendLog(net::Request request)
{
    net::Response response;
    try {
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        co_return std::nullopt;
    }
    if (response.status != 200)
        co_return errorResult(response.body);
    Json answer = net::parseJson(response.body);
    if (record::textIs(record::requireObject(answer, kAccountAnswer), "status", "error"))
        co_return errorResult(response.body);
    co_return answer;
}

} // namespace

// ---- Header sets

AppProvider::Headers AppProvider::getHeadersBearer() const
{
    return {{QByteArrayLiteral("bearer"), headerValue(firebaseUid)}, {QByteArrayLiteral("User-Agent"), headerValue(userAgent)}};
}

AppProvider::Headers AppProvider::getSimpleHeaders() const
{
    return {{QByteArrayLiteral("User-Agent"), headerValue(userAgent)}};
}

AppProvider::Headers AppProvider::getKeyHeaders() const
{
    return {{QByteArrayLiteral("x-AuthKey"), QByteArray::fromStdString(decryptAuthKeyV1())},
            {QByteArrayLiteral("User-Agent"), headerValue(userAgent)}};
}

AppProvider::Headers AppProvider::getMiddlewareKeyHeaders() const
{
    return {{QByteArrayLiteral("x-AuthKey"), QByteArray::fromStdString(authKey())},
            {QByteArrayLiteral("User-Agent"), headerValue(userAgent)}};
}

// ---- Account calls

sardel::Step<bool> AppProvider::getSearchPage(bool force)
{
    co_await bindSession();
    printl("search page called", LogType::important);
    if ((!isOnline && !force) || firebaseUid.isEmpty())
        co_return false;
    std::optional<AccountSummary> summary;
    try {
        auto call = readAccountSummary(getHeadersBearer());
        summary = co_await std::move(call);
    } catch (const net::SocketError &) {
        co_return false;
    }
    if (!summary)
        co_return false;
    keepAccountSummary(*summary);
    co_return true;
}

QCoro::Task<std::optional<AppProvider::AccountSummary>> AppProvider::readAccountSummary(Headers headers)
{
    net::Request request = makeRequest(QByteArrayLiteral("POST"), baseUrl() + QStringLiteral("/api/search-page"),
                                       std::move(headers));
    const net::Response response = co_await net::send(std::move(request));
    if (response.status != 200)
        co_return std::nullopt;
    const Json answer = net::parseJson(response.body);
    if (!record::textIs(record::requireObject(answer, kAccountAnswer), "status", "success"))
        co_return std::nullopt;
    const Json &data = required(answer, "data");
    const Json &profile = required(data, "profile");
    AccountSummary summary;
    if (profile.is_boolean() && !profile.get<bool>())
        co_return summary;
    if (!profile.is_object())
        throw net::AnswerError("\"profile\" of the answer is not an object");
    // Both values are read before either is kept, so an unreadable answer changes nothing.
    const Json &total = required(data, "total_credit");
    summary.credits = wholeNumber(total, "total_credit");
    Json withCredits = profile;
    withCredits["credits"] = total;
    summary.profile = User::fromJson(withCredits);
    co_return summary;
}

void AppProvider::keepAccountSummary(const AccountSummary &summary)
{
    if (!summary.profile)
        return;
    userProfile = *summary.profile;
    notifyListeners();
    setUserCredits(summary.credits);
}

sardel::Step<bool> AppProvider::completeSignIn(QString email, QString uid)
{
    // Another sign-in or a sign-out while the summary is on its way decides who is signed in.
    co_await bindSession();
    const Headers headers = {{QByteArrayLiteral("bearer"), headerValue(uid)},
                             {QByteArrayLiteral("User-Agent"), headerValue(userAgent)}};
    std::optional<AccountSummary> summary;
    try {
        auto call = readAccountSummary(headers);
        summary = co_await std::move(call);
    } catch (const std::exception &error) {
        printl(std::string("The account summary after the sign-in could not be read: ") + error.what(), LogType::error);
        co_return false;
    }
    if (!summary) {
        printl("The account summary after the sign-in was refused", LogType::error);
        co_return false;
    }
    setUserEmail(email);
    setFirebaseUid(uid);
    keepAccountSummary(*summary);
    try {
        DBProvider &db = sardel::Providers::instance().lookup<DBProvider>();
        db.setUserEmail(email);
        db.setUser(*this);
    } catch (const std::logic_error &) {
        // No store in this run.
    }
    co_return true;
}

QCoro::Task<std::optional<OkMessage>> AppProvider::registerUser(QString email, std::optional<QString> password)
{
    const Registration registration = co_await registerAccount(std::move(email), std::move(password));
    co_return registration.result;
}

QCoro::Task<AppProvider::Registration> AppProvider::registerAccount(QString email, std::optional<QString> password)
{
    if (!isOnline && !registeredUser)
        co_return Registration{};
    const QPointer<AppProvider> self(this);
    const QString pass = password ? *password
                                  : QString::fromStdString(
                                        DeploymentSettings::current().requireText("default_registration_password"));
    net::Request request = makePost(baseUrl() + QStringLiteral("/api/register"), getSimpleHeaders(),
                                    {{QStringLiteral("email"), email.trimmed().toLower()}, {QStringLiteral("pass"), pass}});
    const net::Response response = co_await net::send(std::move(request));
    if (!self)
        co_return Registration{};
    if (response.status != 200) {
        beginLookup().forgetVehicle();
        co_return Registration{OkMessage{false, sardel::tr("Something went wrong")}, false, 0};
    }
    const Json answer = net::parseJson(response.body);
    if (!record::textIs(record::requireObject(answer, kAccountAnswer), "status", "success"))
        co_return Registration{OkMessage{false, record::qText(record::textOr(answer, "message", kAccountAnswer, {}))}, true, 0};
    const Json &data = required(answer, "data");
    const QString registeredEmail = record::qText(record::requireText(data, "email", kAccountAnswer));
    const QString uid = record::qText(record::requireText(data, "firebase_uid", kAccountAnswer));

    // The account exists from here on: it waits no longer, whatever becomes of
    // the steps after it. A phone that does not get through is dropped, never
    // the registration sent again.
    const QString phone = registeredUser ? QString::fromStdString(registeredUser->phone) : QString();
    setRegisteredUser(std::nullopt);
    dropStoredWaitingAccount();
    // The phone update and the account summary need the new user id.
    setUserEmail(registeredEmail);
    setFirebaseUid(uid);
    const quint64 session = m_session;
    try {
        if (!phone.isEmpty()) {
            // The back end has just answered, so the connection is there even while the
            // connectivity switch still holds the app offline: the phone must not be lost.
            m_registeringAccount = true;
            const auto done = qScopeGuard([self] {
                if (self)
                    self->m_registeringAccount = false;
            });
            auto update = updateUserProfile(QString(), QString(), phone);
            co_await std::move(update);
            auto collection = postUserDetailsToDB(phone);
            co_await std::move(collection);
        }
        auto summary = getSearchPage();
        co_await std::move(summary);
    } catch (const sardel::Abandoned &) {
        // Signed out (or another user signed in) meanwhile: the account exists,
        // and what is left of its details is no longer anybody's to send.
        printl("The new account's session ended before its details were all sent", LogType::warning);
    } catch (const std::exception &error) {
        printl(std::string("The new account's details were not all sent: ") + error.what(), LogType::error);
    }
    co_return Registration{OkMessage{true, QString()}, false, session};
}

sardel::Step<> AppProvider::postUserDetailsToDB(std::optional<QString> phone)
{
    co_await bindSession();
    if (!isOnline && !m_registeringAccount)
        co_return;
    try {
        const QString mobile = phone ? *phone : QString::fromStdString(userProfile.phone.value_or(std::string()));
        net::Request request = makePost(baseUrl() + QStringLiteral("/landing/app-home-collection"), getSimpleHeaders(),
                                        {{QStringLiteral("ip"), userIP},
                                         {QStringLiteral("vin"), vin.isEmpty() ? QStringLiteral(" ") : vin},
                                         {QStringLiteral("mobile"), mobile},
                                         {QStringLiteral("email"), userEmail}});
        const net::Response response = co_await net::send(std::move(request));
        // A passing server error must not cost the user the sign-in.
        if (response.status != 200)
            printl("home collection refused: HTTP " + std::to_string(response.status), LogType::error);
    } catch (const std::exception &error) {
        printl(std::string("home collection failed: ") + error.what(), LogType::error);
    }
}

sardel::Step<bool> AppProvider::updateUserProfile(QString first, QString last, QString phone)
{
    co_await bindSession();
    if (!isOnline && !m_registeringAccount)
        co_return false;
    net::Request request = makePost(baseUrl() + QStringLiteral("/api/update-profile"), getHeadersBearer(),
                                    {{QStringLiteral("first"), first}, {QStringLiteral("last"), last},
                                     {QStringLiteral("phone"), phone}});
    const net::Response response = co_await net::send(std::move(request));
    if (response.status == 200)
        co_return true;
    // "Go back" closes the snackbar that was on screen (a waiting notice), so the
    // error follows it. Done before the error is queued: after it, with nothing
    // else showing, it would close the error at once.
    sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
    if (layer && layer->isShowing())
        accountGoBack();
    if (!layer)
        co_return false;
    sardel::SnackbarOptions options;
    options.title = sardel::tr("error");
    options.message = sardel::tr("Something went wrong");
    options.background = QColor(0xFF303030);
    options.foreground = Qt::white;
    options.durationMs = 5000;
    layer->show(options);
    co_return false;
}

sardel::Step<bool> AppProvider::deleteUserAccount()
{
    co_await bindSession();
    try {
        net::Request request = makePost(baseUrl() + QStringLiteral("api/delete_account"), getKeyHeaders(),
                                        {{QStringLiteral("id"), firebaseUid}});
        const net::Response response = co_await net::send(std::move(request));
        co_return response.status == 200;
    } catch (const std::exception &error) {
        printl(std::string("delete account failed: ") + error.what(), LogType::error);
    }
    co_return false;
}

sardel::Step<bool> AppProvider::getUserReports()
{
    co_await bindSession();
    if (!isOnline)
        co_return false;
    userReports.clear();
    net::Request request = makeRequest(QByteArrayLiteral("GET"), baseUrl() + QStringLiteral("/api/report-lists"),
                                       getHeadersBearer());
    const net::Response response = co_await net::send(std::move(request));
    if (response.status != 200)
        co_return false;
    const Json answer = net::parseJson(response.body);
    const Json &report = required(answer, "report");
    if (report.is_string() && report.get_ref<const std::string &>() == "noreport") {
        notifyListeners();
        co_return true;
    }
    if (!report.is_object())
        throw net::AnswerError("\"report\" of the answer is neither \"noreport\" nor an object");
    userReports = record::readEntries(report, "The report list", [](const Json &value) { return Report::fromJson(value); });
    notifyListeners();
    co_return true;
}

sardel::Step<std::optional<bool>> AppProvider::getUserOrders()
{
    co_await bindSession();
    if (!isOnline)
        co_return false;
    orders.clear();
    net::Request request = makeRequest(QByteArrayLiteral("GET"), baseUrl() + QStringLiteral("/api/total-orders"),
                                       getHeadersBearer());
    const net::Response response = co_await net::send(std::move(request));
    // A refusal or an answer without the list tells nothing of the user's
    // orders: a failure, never an empty history.
    if (response.status != 200)
        throw net::AnswerError("the order list was refused with status " + std::to_string(response.status));
    const Json answer = net::parseJson(response.body);
    const Json *list = member(answer, "orders");
    if (!list)
        throw net::AnswerError("the answer has no \"orders\"");
    std::vector<Order> read;
    if (!list->is_null()) {
        if (!list->is_object())
            throw net::AnswerError("\"orders\" of the answer is not an object");
        const Order::Translate translate = [](const std::string &key) {
            return sardel::tr(QString::fromStdString(key)).toStdString();
        };
        read = record::readEntries(*list, "The order list", [&translate](const Json &value) { return Order::fromJson(value, translate); });
    }
    orders = std::move(read);
    notifyListeners();
    co_return std::nullopt;
}

QCoro::Task<> AppProvider::getPlans()
{
    if (!isOnline || !plans.empty())
        co_return;
    // One request serves every caller (the start and the home page ask at once):
    // a caller that comes while it is out sends nothing and ends at once; the
    // plans reach the screens when they arrive, as every change does. A waiter
    // on the request's end would never be freed when the state goes first.
    if (m_plansLoading)
        co_return;
    const QPointer<AppProvider> self(this);
    m_plansLoading = true;
    const auto settle = [self] {
        if (!self)
            return;
        self->m_plansLoading = false;
        Q_EMIT self->plansSettled();
    };
    try {
        co_await fetchPlans();
    } catch (...) {
        settle();
        throw;
    }
    settle();
}

QCoro::Task<> AppProvider::fetchPlans()
{
    const QPointer<AppProvider> self(this);
    net::Request request = makeRequest(QByteArrayLiteral("GET"), baseUrl() + QStringLiteral("/landing/app-cart-plans"),
                                       getSimpleHeaders());
    net::Response response;
    try {
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        co_return;
    }
    if (!self || response.status != 200 || response.body == "Error")
        co_return;
    const Json answer = net::parseJson(response.body);
    const Json &list = required(answer, "plans");
    // Another request may have filled the list meanwhile.
    if (plans.empty())
        setPlans(list);
}

QCoro::Task<std::optional<nlohmann::ordered_json>> AppProvider::createLog(QString message)
{
    if (firebaseUid.trimmed().isEmpty())
        co_return std::nullopt;
    net::Request request = makePost(baseUrl() + QStringLiteral("/api/logs"), getHeadersBearer(),
                                    {{QStringLiteral("log"), QStringLiteral("MA - ") + message}});
    co_return co_await sendLog(std::move(request));
}

QCoro::Task<std::optional<nlohmann::ordered_json>> AppProvider::createCrashLog(QString message)
{
    const QString log = QStringLiteral("\n[-] ") + QString::fromStdString(localTimeText()) + QStringLiteral(": ") + message;
    net::Request request = makePost(baseUrl() + QStringLiteral("/api/crash_logs"), getHeadersBearer(),
                                    {{QStringLiteral("log"), log}});
    co_return co_await sendLog(std::move(request));
}

QCoro::Task<bool> AppProvider::getLiveChatConfig()
{
    try {
        net::Request request = makeRequest(QByteArrayLiteral("GET"), baseUrl() + QStringLiteral("api/site_settings"),
                                           getKeyHeaders());
        const net::Response response = co_await net::send(std::move(request));
        if (response.status != 200)
            co_return false;
        const Json answer = net::parseJson(response.body);
        co_return record::textIs(record::requireObject(required(answer, "data"), kAccountAnswer), "livechat", "enabled");
    } catch (const std::exception &error) {
        printl(std::string("live chat setting unavailable: ") + error.what(), LogType::error);
    }
    co_return false;
}

QCoro::Task<> AppProvider::startLiveChat()
{
    if (!isOnline)
        co_return;
    QString site = QString::fromStdString(DeploymentSettings::current().requireText("web_site_url"));
    if (!site.endsWith(QLatin1Char('/')))
        site += QLatin1Char('/');
    const QString name = userProfile.name && !userProfile.name->empty() ? QString::fromStdString(*userProfile.name)
                                                                        : QStringLiteral("Korvo User");
    const QString address = QString::fromLatin1(QUrl(site).toEncoded()) + QStringLiteral("livechat.html?name=")
                            + encodeQueryValue(name) + QStringLiteral("&email=") + encodeQueryValue(userEmail);
    launchUrl(address.toStdString());
}

sardel::Step<std::optional<bool>> AppProvider::openFreshdeskTicket(QString description, QString phone, QString subject,
                                                                   std::optional<QString> email)
{
    co_await bindSession();
    const std::string authorization = decryptFreshKey();
    const QString from = email ? *email : userEmail;
    if (from.isEmpty())
        co_return false;
    Json body = Json::object();
    body["description"] = description.toStdString();
    body["subject"] = subject.toStdString();
    body["email"] = from.toStdString();
    body["phone"] = phone.toStdString();
    body["priority"] = 3;
    body["status"] = 2;
    body["group_id"] = 43000642312LL;
    Json tags = Json::array();
    tags.push_back(userReports.empty() ? "not registered" : "registered");
    tags.push_back("desktop_app");
    body["tags"] = std::move(tags);

    net::Request request = makeRequest(QByteArrayLiteral("POST"), QString::fromStdString(decryptFreshdeskUrl()),
                                       {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/json")},
                                        {QByteArrayLiteral("Authorization"), QByteArray::fromStdString(authorization)}});
    request.body = QByteArray::fromStdString(body.dump());
    try {
        const net::Response response = co_await net::send(std::move(request));
        co_return response.status == 200 || response.status == 201;
    } catch (const net::SocketError &) {
        co_return std::nullopt;
    }
}

// ---- The connectivity switch

void AppProvider::refuseWaitingAccount(const QString &reason)
{
    printl(QStringLiteral("The back end refused the waiting offline account: ") + reason, LogType::error);
    setRegisteredUser(std::nullopt);
    dropStoredWaitingAccount();
    QString text = sardel::tr("offline_account_refused");
    if (!reason.isEmpty())
        text += QLatin1Char(' ') + reason;
    Toaster::showToast(text, QStringLiteral("error"));
}

sardel::SnackbarOptions AppProvider::syncSnackbarOptions()
{
    return connectionSnackbar("hold_on", "Syncing app with your account", u"sync");
}

QCoro::Task<> AppProvider::setIsOnline(bool online)
{
    const int event = ++m_connectivityEvents;
    const QPointer<AppProvider> self(this);
    sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root();
    const bool busy = layer && layer->hasSnackbars();
    const bool cameBack = online && !isOnline;

    if (cameBack && registeredUser && !busy) {
        // isOnline stays false meanwhile, so the calls that check it first stay quiet.
        const OfflineUser account = *registeredUser;
        std::shared_ptr<bool> syncing;
        if (layer)
            syncing = watchSnackbar(layer, layer->show(syncSnackbarOptions()));
        std::optional<std::string> failure;
        try {
            const Registration registration =
                co_await registerAccount(QString::fromStdString(account.email), QString::fromStdString(account.password));
            if (!self)
                co_return;
            if (registration.result && registration.result->ok && !isSession(registration.session)) {
                // Signed out during the sync: whoever is signed in now is not
                // the account's, and nothing of the sync is theirs.
                closeIfOpen(syncing);
            } else if (registration.refused) {
                // The back end will never make this account: sending it again
                // at every start would only be refused again.
                refuseWaitingAccount(registration.result->message);
                failure = "the back end refused the account";
            } else if (!registration.result || !registration.result->ok) {
                failure = "the account could not be registered";
            } else {
                // Registered: a summary that does not come is no failure of it.
                bool ended = false;
                try {
                    auto summary = getSearchPage(true);
                    co_await std::move(summary);
                } catch (const sardel::Abandoned &) {
                    ended = true; // signed out meanwhile: the next user's state is not the sync's
                } catch (const std::exception &error) {
                    printl(std::string("account summary after the sync failed: ") + error.what(), LogType::error);
                }
                if (!self)
                    co_return;
                closeIfOpen(syncing);
                if (!ended)
                    setRegisteredUser(std::nullopt);
            }
        } catch (const std::exception &error) {
            failure = error.what();
        }
        if (!self)
            co_return;
        if (failure) {
            printl("account sync failed: " + *failure, LogType::error);
            closeIfOpen(syncing);
            signOut();
            if (sardel::Navigator *navigator = sardel::Navigator::root())
                navigator->replaceNamed(route::kSignInThenFrame);
        }
    } else if (cameBack && layer && !busy) {
        const std::shared_ptr<bool> open =
            watchSnackbar(layer, layer->show([] {
                sardel::SnackbarOptions options = connectionSnackbar("Back online", "Internet Connected", u"wifi");
                options.iconColor = QColor(Qt::green);
                return options;
            }()));
        sardel::Clock::current().singleShot(2000, layer, [open] { closeIfOpen(open); });
    }

    // An event that came while the account was syncing knows the newer state.
    if (event == m_connectivityEvents)
        isOnline = online;
    notifyListeners();
}

} // namespace korvo
