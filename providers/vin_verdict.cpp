// The VIN checks of the search: the middleware's own, then the public vehicle
// database's, and the verdict the two give together.

#include "providers/vin_verdict.h"

#include "config/config.h"
#include "models/record_error.h"
#include "providers/app_provider.h"
#include "utils/helpers.h"
#include "utils/http_client.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace korvo {

namespace {
namespace KORVO_UNIT {

using Json = nlohmann::ordered_json;

constexpr const char *kDecipherPath = "/vindecipher/vin-decode/";
constexpr const char *kVpicPath = "/vpic/vin-decode/";

QString middleware(const char *path)
{
    return QString::fromStdString(configValue("middleware")) + QLatin1String(path);
}

Json errorStatus()
{
    Json answer = Json::object();
    answer["status"] = "error";
    return answer;
}

// One VIN check's answer: its status and its JSON (none when it is not JSON).
struct CheckAnswer
{
    int status = 0;
    std::optional<Json> json;
};

// Asks the middleware's check at `path` about the VIN; none offline, for a text
// that is no VIN, and when no answer came.
QCoro::Task<std::optional<CheckAnswer>> askCheck(AppProvider &app, const char *path, QString vinText)
{
    const QString trimmed = vinText.trimmed();
    if (!app.isOnline || !isVinShape(trimmed))
        co_return std::nullopt;
    net::Request request;
    request.method = "GET";
    request.url = middleware(path) + net::encodedValue(trimmed);
    request.headers = app.getMiddlewareKeyHeaders();
    net::Response response;
    try {
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        co_return std::nullopt;
    }
    CheckAnswer answer;
    answer.status = response.status;
    try {
        answer.json = net::parseJson(response.body);
    } catch (const net::AnswerError &) {
    }
    co_return answer;
}

// The JSON of an answer that can judge the VIN: none without an answer, for one
// that is no JSON and for a failing service's.
const Json *judging(const std::optional<CheckAnswer> &answer)
{
    return answer && answer->json && answer->status < 500 ? &*answer->json : nullptr;
}

// Only an answer whose "status" is a text judges the VIN; "success" in a 200 is
// valid. Any other shape ({"status": 1}, a list, null) could not judge it.
QCoro::Task<VinVerdict> decipherVerdict(AppProvider &app, QString vinText)
{
    const std::optional<CheckAnswer> answer = co_await askCheck(app, kDecipherPath, vinText);
    const Json *json = judging(answer);
    const std::string *status = json ? record::textAt(*json, "status") : nullptr;
    if (!status)
        co_return VinVerdict::Unchecked;
    co_return answer->status == 200 && *status == "success" ? VinVerdict::Valid : VinVerdict::Invalid;
}

// Only a "data" object whose "Error Code" is a text judges the VIN, "0" being
// valid; a number there, or no code at all, could not judge it.
QCoro::Task<VinVerdict> vpicVerdict(AppProvider &app, QString vinText)
{
    const std::optional<CheckAnswer> answer = co_await askCheck(app, kVpicPath, vinText);
    const Json *json = judging(answer);
    const Json *data = json && json->is_object() ? record::find(*json, "data") : nullptr;
    if (!data || !data->is_object())
        co_return VinVerdict::Unchecked;
    printl("decode data " + data->dump(-1, ' ', false, Json::error_handler_t::replace));
    const std::string *code = record::textAt(*data, "Error Code");
    if (!code)
        co_return VinVerdict::Unchecked;
    co_return *code == "0" ? VinVerdict::Valid : VinVerdict::Invalid;
}

} // namespace KORVO_UNIT
} // namespace


bool isVinShape(const QString &text)
{
    if (text.size() < 5 || text.size() > 17)
        return false;
    for (const QChar c : text)
        if (!(c.isDigit() || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z'))))
            return false;
    return true;
}


QCoro::Task<VinVerdict> checkVin(AppProvider &app, QString vinText)
{
    // Not letters and digits of a VIN's length: no service needs to judge it.
    if (!isVinShape(vinText.trimmed()))
        co_return VinVerdict::Invalid;
    const VinVerdict middlewareSays = co_await KORVO_UNIT::decipherVerdict(app, vinText);
    if (middlewareSays == VinVerdict::Valid)
        co_return VinVerdict::Valid;
    printl("validating vpic");
    const VinVerdict vpicSays = co_await KORVO_UNIT::vpicVerdict(app, vinText);
    printl(vpicSays == VinVerdict::Valid ? "true" : "false", LogType::important);
    if (vpicSays == VinVerdict::Valid)
        co_return VinVerdict::Valid;
    // A check that could not reach its service has not judged the VIN.
    co_return middlewareSays == VinVerdict::Invalid && vpicSays == VinVerdict::Invalid ? VinVerdict::Invalid
                                                                                        : VinVerdict::Unchecked;
}

QCoro::Task<bool> AppProvider::validateVIN(QString vinText)
{
    co_return co_await checkVin(*this, vinText) == VinVerdict::Valid;
}

QCoro::Task<bool> AppProvider::decipherValidate(QString vinText)
{
    const std::optional<KORVO_UNIT::CheckAnswer> answer = co_await KORVO_UNIT::askCheck(*this, KORVO_UNIT::kDecipherPath, vinText);
    co_return answer && answer->json && answer->status == 200 && record::textIs(*answer->json, "status", "success");
}

QCoro::Task<bool> AppProvider::validateVpic(QString vinText)
{
    printl("validating vpic");
    const KORVO_UNIT::Json data = co_await rawVinDecode(vinText);
    printl("decode data " + data.dump(-1, ' ', false, KORVO_UNIT::Json::error_handler_t::replace));
    const KORVO_UNIT::Json *code = record::find(data, "Error Code");
    co_return code && *code == "0";
}

QCoro::Task<nlohmann::ordered_json> AppProvider::rawVinDecode(QString vinText)
{
    const std::optional<KORVO_UNIT::CheckAnswer> answer = co_await KORVO_UNIT::askCheck(*this, KORVO_UNIT::kVpicPath, vinText);
    if (!answer || !answer->json)
        co_return KORVO_UNIT::errorStatus();
    co_return answer->json->at("data");
}

} // namespace korvo
