// The lookup calls of AppProvider: VIN validation and decode through the
// middleware, with the offline decoder behind them, the plate, sample and classic
// vehicles, VIN suggestions, report generation and the upcoming services.

#include "providers/app_provider.h"
#include "providers/vin_verdict.h"

#include "config/config.h"
#include "models/decode_brain.h"
#include "models/entry_list.h"
#include "models/record_error.h"
#include "sardel/ui/clock.h"
#include "sardel/ui/icon_font.h"
#include "sardel/ui/navigator.h"
#include "sardel/ui/snackbar.h"
#include "sardel/ui/translations.h"
#include "services/toaster.h"
#include "utils/data_and_patterns.h"
#include "utils/helpers.h"
#include "utils/http_client.h"
#include "utils/routes.h"
#include "utils/user_decode_r_parser.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
using Headers = AppProvider::Headers;

// The record name of a value read straight from a lookup answer.
constexpr std::string_view kLookupAnswer = "Lookup answer";
// The plate lookup's own answer limit, applied in decodePlate through scaledLimit; with the usual
// limit unchanged the request waits up to 45000 ms before net::send gives up.
constexpr int kPlateAnswerLimitMs = 45000;
// A report is put together while the request waits: the back end gathers the
// vehicle's records first, and its own screen tells the user it takes a while.
constexpr int kReportAnswerLimitMs = 180000;
// searchCar waits this long when offline, before running the offline decoder.
constexpr int kOfflineLookupPauseMs = 400;
// getSampleReport holds the loading state this long before it shows the built-in sample vehicle.
constexpr int kSamplePauseMs = 1000;
// The offline incorrect-VIN snackbar in searchCar stays 10000 ms; kVinErrorNotifyMs (1000 ms)
// later, listeners are told to rebuild while it is still on screen.
constexpr int kVinErrorSnackbarMs = 10000;
constexpr int kVinErrorNotifyMs = 1000;
// Shared by the invalid-VIN snackbar and the failed classic report snackbar.
constexpr int kErrorSnackbarMs = 5000;
// upcomingServices divides a kilometre reading by this before sending it: 16090 km becomes 10000
// miles.
constexpr double kKilometresPerMile = 1.609;
// The VIN decodeVIN gives back for a VIN that failed validation.
constexpr const char *kIncorrectVin = "incorrect";

// The path is appended to the configured "base_url" as it stands, with no slash added or removed,
// so paths with and without a leading slash both occur below.
QString backend(const char *path)
{
    return QString::fromStdString(configValue("base_url")) + QLatin1String(path);
}

// Same joining as backend, but on the "middleware" setting; the validation, decode and suggestion
// calls go here.
QString middleware(const char *path)
{
    return QString::fromStdString(configValue("middleware")) + QLatin1String(path);
}

// Encodes the VIN with net::encodedValue before it becomes part of a URL path or query.
QString vinSegment(const QString &vinText)
{
    return net::encodedValue(vinText);
}

// A GET with no form; timeoutMs is left at the Request default unless a caller sets it afterwards.
net::Request getRequest(QString url, Headers headers)
{
    net::Request request;
    request.method = "GET";
    request.url = std::move(url);
    request.headers = std::move(headers);
    return request;
}

// A row's own limit, scaled with the usual one, so shortened limits (tests)
// shorten it alike.
int scaledLimit(int ms)
{
    // The product goes through qint64 because two millisecond limits multiplied can pass the int
    // range (180000 × 20000 is 3.6e9). If tests cut answerMs to a tenth of its default, 180000
    // becomes 18000; with the default it is returned unchanged. The division truncates.
    return int(qint64(ms) * net::limits().answerMs / net::Limits{}.answerMs);
}

// A paid request: its own limit, and an answer that does not come after the
// request went out is an unknown outcome, never a failure to try again.
QCoro::Task<std::optional<net::Response>> sendPaid(net::Request request)
{
    // The report gets the 180000 ms limit (scaled) in place of the usual one, since the back end
    // builds it before answering.
    request.timeoutMs = scaledLimit(kReportAnswerLimitMs);
    try {
        co_return co_await net::send(std::move(request));
    } catch (const net::SocketError &failure) {
        // A failure before the request left is rethrown; generateReport catches it as a
        // SocketError and reports no connection.
        if (!failure.mayHaveReached())
            throw;
        printl(QStringLiteral("The report request went out but got no answer: ") + QString::fromUtf8(failure.what()),
               LogType::error);
    }
    // Only reached when the request may have arrived; callers turn this into unknownOutcome rather
    // than an ordinary failure, so the user is not led to pay twice.
    co_return std::nullopt;
}

OkStatusMessage unknownOutcome()
{
    // Its status field carries kOutcomeUnknown, which sets it apart from the "error" and "failed"
    // statuses of the other failures, while the message shown is the plain no-connection text.
    return OkStatusMessage{false, QString::fromLatin1(kOutcomeUnknown), sardel::tr("No Internet connection.")};
}

// Like getRequest, but the fields travel as a form body.
net::Request postRequest(QString url, Headers headers, net::Form form)
{
    net::Request request;
    request.method = "POST";
    request.url = std::move(url);
    request.headers = std::move(headers);
    request.form = std::move(form);
    return request;
}

// ---- Reading answers

// The failures that mean an answer could not be read, as opposed to a request
// that could not be made.
bool isUnreadable(const std::exception &failure)
{
    // Used by the catch blocks below to swallow only these three kinds of failure and rethrow
    // anything else, so programming errors still surface.
    return dynamic_cast<const net::AnswerError *>(&failure) || dynamic_cast<const nlohmann::json::exception *>(&failure)
           || dynamic_cast<const RecordError *>(&failure);
}

Json errorStatus()
{
    // The {"status":"error"} object; decodeVIN checks for this status to fall back to the offline
    // decoder.
    Json answer = Json::object();
    answer["status"] = "error";
    return answer;
}

const Json &requireObject(const Json &value, const char *what)
{
    // Returns the same reference so calls can chain; the AnswerError it throws is one that
    // isUnreadable accepts.
    if (!value.is_object())
        throw net::AnswerError(std::string(what) + " is not an object");
    return value;
}

const Json &requireList(const Json &value, const char *what)
{
    if (!value.is_array())
        throw net::AnswerError(std::string(what) + " is not a list");
    return value;
}

QStringList textList(const Json &list, const char *what)
{
    // A value that is not a list throws AnswerError; each entry goes through record::textValue
    // with the list's name in its description.
    QStringList texts;
    for (const Json &entry : requireList(list, what))
        texts.append(record::qText(record::textValue(entry, kLookupAnswer, std::string("an element of ") + what)));
    return texts;
}

// Absent, null, an empty text, an empty list or an empty map.
bool isEmptyEntry(const Json &object, const char *key)
{
    // A present number or boolean, even 0 or false, counts as filled here.
    const Json *value = record::find(object, key);
    if (!value)
        return true;
    if (value->is_string())
        return value->get_ref<const std::string &>().empty();
    return (value->is_array() || value->is_object()) && value->empty();
}

// ---- Screens

// Ends the lookup's wait: its searching screen closes, wherever it stands. A
// lookup without one, or whose screen has gone, closes nothing.
void closeLookupScreen(const AppProvider &app)
{
    // The screen is closed through whichever navigator holds it, so it works whether the screen is
    // on top or under others.
    QWidget *screen = app.lookupScreen();
    if (sardel::Navigator *navigator = sardel::Navigator::holding(screen))
        navigator->closeScreen(screen);
}

// The incorrect-VIN screen takes the searching screen's place; a lookup that
// opened none shows it on top.
sardel::Route *openIncorrectVinScreen(const AppProvider &app, QWidget *screen)
{
    // Replacing the searching screen keeps the back stack from returning the user to a spinner.
    if (QWidget *searching = app.lookupScreen())
        if (sardel::Navigator *navigator = sardel::Navigator::holding(searching))
            return navigator->replaceScreen(searching, screen);
    if (sardel::Navigator *navigator = sardel::Navigator::root())
        return navigator->push(screen);
    // No navigator took the widget, so it is deleted here: ownership of screen passes to this
    // function in every case.
    delete screen;
    return nullptr;
}

void showSnackbar(const sardel::SnackbarOptions &options)
{
    // Without a root snackbar layer the message is dropped without error.
    if (sardel::SnackbarLayer *layer = sardel::SnackbarLayer::root())
        layer->show(options);
}

void showInvalidVinSnackbar()
{
    // Shown when a classic decode answer cannot be read.
    sardel::SnackbarOptions options;
    options.title = sardel::tr("error");
    options.message = sardel::tr("entered_invalid_vin");
    options.durationMs = kErrorSnackbarMs;
    showSnackbar(options);
}

void showPlateNotFound()
{
    // Reached both when the back end says no plate and when the answer cannot be used.
    Toaster::showToast(sardel::tr("Can't find license plate"), QStringLiteral("error"));
}

// ---- Vehicles

Vehicle incorrectVinVehicle()
{
    // A marker vehicle, not a result: decodeVIN returns it after the incorrect-VIN screen, and
    // searchCar and decodePlate stop as soon as they see it.
    Vehicle vehicle;
    vehicle.vin = kIncorrectVin;
    return vehicle;
}

bool isIncorrectVinVehicle(const Vehicle &vehicle)
{
    // Recognised by its VIN text alone.
    return vehicle.vin == kIncorrectVin;
}

// A vehicle that names neither make nor model is no search result: both empty
// (or none), or both "N/A", which is how the offline decoder reports a VIN
// pattern it does not know.
bool namesNoVehicle(const Vehicle &vehicle)
{
    const auto empty = [](const Vehicle::Text &value) { return !value || value->empty(); };
    const auto unknown = [](const Vehicle::Text &value) { return value && *value == "N/A"; };
    // A make of "N/A" with an empty model matches neither pair, so such a vehicle is still shown.
    return (empty(vehicle.make) && empty(vehicle.model)) || (unknown(vehicle.make) && unknown(vehicle.model));
}

// "year" present, "make" and "model" non-empty texts.
bool hasYearMakeModel(const Json &flat)
{
    // Only a non-empty string counts; a numeric make or model fails the check.
    const auto filledText = [&flat](const char *key) {
        const Json *value = record::find(flat, key);
        return value && value->is_string() && !value->get_ref<const std::string &>().empty();
    };
    // "year" only has to be present, of any type.
    return record::find(flat, "year") && filledText("make") && filledText("model");
}

// The first of the answer's "vin", data "vin" and data "VIN" that holds a text.
QString plateVin(const Json &answer, const Json *data)
{
    // Checked in this order; data may be null when the answer has no "data", and those places are
    // skipped. An empty text falls through to the next place.
    const std::pair<const Json *, const char *> places[] = {{&answer, "vin"}, {data, "vin"}, {data, "VIN"}};
    for (const auto &[object, key] : places) {
        if (!object)
            continue;
        if (const Json *value = record::find(*object, key)) {
            QString found = record::qText(record::textValue(*value, kLookupAnswer, record::keyText(key)));
            if (!found.isEmpty())
                return found;
        }
    }
    // decodePlate catches this with every other exception and shows plate not found.
    throw net::AnswerError("the plate answer names no VIN");
}

// The offline decoder's answer once its models are in: a lookup started while
// they still load would otherwise decode with empty slots and fail for a VIN the
// models know.
QCoro::Task<DecodeMap> decodeOffline(std::string vin)
{
    // Waiting first means a search started right after launch still decodes against the loaded
    // models.
    co_await DecodeBrain::untilInitialized();
    co_return co_await DecodeBrain::decodeVIN(std::move(vin));
}

void endReportGenerating(AppProvider &app)
{
    // Listeners are notified only when the flag actually changes, so calling this twice notifies
    // once.
    if (!app.reportGenerating)
        return;
    app.reportGenerating = false;
    app.notifyListeners();
}

net::Form formOf(const Json &object)
{
    // Each key becomes a form field in the object's order, its value turned to text by
    // record::textForm.
    net::Form form;
    for (const auto &[key, value] : object.items())
        form.emplace_back(QString::fromStdString(key), QString::fromStdString(record::textForm(value)));
    return form;
}

} // namespace

// ---- Validation and decode (middleware)

QCoro::Task<nlohmann::ordered_json> AppProvider::getUserDecodeReport(QString vinText)
{
    // Offline or malformed input returns the error status without any request, which decodeVIN
    // reads as a reason to decode offline.
    if (!isOnline)
        co_return errorStatus();
    if (!isVinShape(vinText))
        co_return errorStatus();
    try {
        net::Request request = getRequest(middleware("/userreport/mobile/vin-decode/") + vinSegment(vinText),
                                          getMiddlewareKeyHeaders());
        // A failed send or unparsable body is caught by the outer handler and also gives the plain
        // error status.
        const net::Response response = co_await net::send(std::move(request));
        Json answer = net::parseJson(response.body);
        try {
            // A parsed answer that the parser cannot shape is logged as a crash and reported with
            // the extra "Structure Failure" message.
            co_return UserDecodeRParser::makeStructure(answer);
        } catch (const std::exception &failure) {
            createCrashLog(QString::fromUtf8(failure.what()));
        }
        Json structureFailure = errorStatus();
        structureFailure["msg"] = "Structure Failure";
        co_return structureFailure;
    } catch (const std::exception &) {
        co_return errorStatus();
    }
}

sardel::Step<bool> AppProvider::getSaleHistory(Lookup lookup, QString vinText)
{
    // Every step runs bound to the lookup, so its writes land on that lookup and not on a later
    // one.
    co_await lookup.binding();
    createLog(QStringLiteral("Getting sale history for ") + vinText);
    net::Request request = postRequest(backend("/api/sales_history"), getKeyHeaders(), {{QStringLiteral("vin"), vinText}});
    net::Response response;
    try {
        // The result is true only when images were stored; decodeVIN uses it to pick the image
        // source.
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        co_return false;
    }
    if (response.status != 200)
        co_return false;
    try {
        const Json answer = net::parseJson(response.body);
        if (!record::textIs(answer, "status", "success"))
            co_return false;
        // A missing "decode" or "data" key makes at() throw a json exception, which isUnreadable
        // accepts, so the result is false.
        const Json &data = requireObject(answer.at("decode").at("data"), "the sales history");
        Json images = Json::object();
        // value() puts null in place of a missing "static_image" or "image_count".
        images["blured"] = data.value("static_image", Json());
        images["image_count"] = data.value("image_count", Json());
        lookup.setAuctionImages(images);
        co_return true;
    } catch (const std::exception &failure) {
        // Anything other than an unreadable answer propagates to the caller.
        if (!isUnreadable(failure))
            throw;
    }
    co_return false;
}

sardel::Step<> AppProvider::getAuctionDecode(Lookup lookup, QString vinText)
{
    co_await lookup.binding();
    printl("getting auction decode");
    createLog(QStringLiteral("Getting auction decode for ") + vinText);
    // The VIN is trimmed before the shape check and again for the URL, unlike getSaleHistory which
    // sends it as given.
    if (!isVinShape(vinText.trimmed()))
        co_return;
    net::Request request = getRequest(backend("/api/auction_decode?vin=") + vinSegment(vinText.trimmed()), getKeyHeaders());
    net::Response response;
    try {
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        co_return;
    }
    if (response.status != 200)
        co_return;
    try {
        const Json answer = net::parseJson(response.body);
        const Json &data = requireObject(answer.at("data"), "the auction decode");
        // Without "images" the lookup's auction images are left as they were.
        if (const Json *images = record::find(data, "images")) {
            Json blurred = Json::object();
            blurred["blured"] = requireObject(*images, "the auction images").value("blured", Json());
            lookup.setAuctionImages(blurred);
        }
    } catch (const std::exception &failure) {
        // Only unreadable answers are logged and ignored; other failures propagate.
        if (!isUnreadable(failure))
            throw;
        printl(QStringLiteral("Auction decode: unreadable answer (") + QString::fromUtf8(failure.what()) + QLatin1Char(')'),
               LogType::error);
    }
}

// ---- Plate, sample and classic vehicles (back end)

sardel::Step<> AppProvider::decodePlate(QString plate)
{
    // A new lookup; the steps below clear whatever an earlier search left on screen before the
    // plate is sent.
    const Lookup lookup = beginLookup();
    co_await lookup.binding();
    setIncorrectVin(false);
    lookup.showClassicVehicle(std::nullopt);
    // The shared VIN is cleared and listeners told before the request, so nothing of the last VIN
    // shows while the plate is looked up.
    vin.clear();
    notifyListeners();
    lookup.forgetVehicle();
    lookup.setIsSampleReport(false);
    // An empty plate leaves the lookup's stored plate as it was.
    if (!plate.isEmpty())
        lookup.setLicensePlate(plate);
    lookup.setLoading(true);

    std::optional<Vehicle> vehicle;
    try {
        net::Request request = getRequest(backend("/api/license-plate-decode?plate=") + net::encodedValue(plate)
                                              + QStringLiteral("&state=") + net::encodedValue(selectedStateCode),
                                          getKeyHeaders());
        // Scaled with the usual limit, so shortened limits (tests) shorten it alike.
        request.timeoutMs = scaledLimit(kPlateAnswerLimitMs);
        const net::Response response = co_await net::send(std::move(request));
        // A non-200 status gives an empty value, which fails the status check below and ends in
        // plate not found.
        const Json answer = response.status == 200 ? net::parseJson(response.body) : Json();
        if (!record::textIs(answer, "status", "success")) {
            lookup.setLoading(false);
            closeLookupScreen(*this);
            showPlateNotFound();
            co_return;
        }
        const Json *data = record::find(answer, "data");
        // Stores the plate's VIN in the shared vin field, which later calls such as generateReport
        // read.
        vin = plateVin(answer, data);
        // The VIN goes on into requests that carry the key: an answer naming
        // anything but a VIN is no plate found.
        if (!isVinShape(vin)) {
            // The VIN is cleared again so no invalid text stays in the shared field.
            vin.clear();
            throw net::AnswerError("the plate answer names no VIN");
        }
        // decodeVIN gives none when the check could not run or failed; the plate answer's own data
        // is then used below.
        std::optional<Vehicle> decoded = co_await decodeVIN(lookup, vin);
        // The incorrect-VIN screen has had the lookup: nothing of it is shown.
        if (decoded && isIncorrectVinVehicle(*decoded))
            co_return;
        if (decoded) {
            lookup.showVehicle(std::move(decoded));
            lookup.setLoading(false);
            co_return;
        }
        // Only the "Zulu" and "Mossvale" sources are converted; any other source leaves vehicle
        // empty and ends in plate not found.
        const Json *source = record::find(answer, "source");
        // A VIN at the top of the answer may come without plate data.
        if (!data)
            throw net::AnswerError("the plate answer holds no plate data");
        if (source && *source == "Zulu")
            vehicle = Vehicle::fromZuluLD(requireObject(*data, "the plate data"));
        else if (source && *source == "Mossvale")
            vehicle = Vehicle::fromMossvaleLD(requireObject(*data, "the plate data"));
    } catch (const std::exception &) {
        // Every exception, including the AnswerErrors thrown above, ends in plate not found.
        vehicle.reset();
    }
    if (vehicle) {
        lookup.showVehicle(std::move(vehicle));
        lookup.setLoading(false);
    } else {
        lookup.setLoading(false);
        closeLookupScreen(*this);
        showPlateNotFound();
    }
}

sardel::Step<> AppProvider::getSampleReport()
{
    // A sample lookup makes no request: its images and decode come from the built-in
    // sampleReport().
    const Lookup lookup = beginLookup();
    co_await lookup.binding();
    lookup.setLicensePlate(QString());
    lookup.showClassicVehicle(std::nullopt);
    lookup.setIsSampleReport(true);
    lookup.setLoading(true);
    // The images are set before the pause, so they are ready when the vehicle appears.
    lookup.setAuctionImages(sampleReport().at("auction"));
    co_await sardel::delay(kSamplePauseMs);
    // A copy: the vehicle's decode map must not be the built-in table itself.
    Json decode = sampleReport().at("decode");
    // The map is copied on the line before, so the vehicle's decode is a separate value.
    lookup.showVehicle(Vehicle::fromUserDecodeR(std::move(decode)));
    lookup.setLoading(false);
}

// A non-200 status or a status other than "success" gives an empty list; errors from the send,
// from parsing or from a missing "years" key propagate to the caller.
QCoro::Task<QStringList> AppProvider::getClassicYears()
{
    net::Request request = getRequest(backend("api/get_classic_year"), getKeyHeaders());
    const net::Response response = co_await net::send(std::move(request));
    if (response.status != 200)
        co_return QStringList();
    const Json answer = net::parseJson(response.body);
    if (!record::textIs(answer, "status", "success"))
        co_return QStringList();
    co_return textList(answer.at("years"), "the years");
}

QCoro::Task<QStringList> AppProvider::getClassicMakes(QString year)
{
    // Same pattern as getClassicYears, with the year sent as a query value.
    net::Request request = getRequest(backend("api/get_classic_make?year=") + net::encodedValue(year), getKeyHeaders());
    const net::Response response = co_await net::send(std::move(request));
    if (response.status != 200)
        co_return QStringList();
    const Json answer = net::parseJson(response.body);
    if (!record::textIs(answer, "status", "success"))
        co_return QStringList();
    co_return textList(answer.at("make"), "the makes");
}

QCoro::Task<QStringList> AppProvider::getClassicSeries(QString year, QString make)
{
    // The make is sent lower-cased; getClassicModels does the same.
    net::Request request = getRequest(backend("api/get_classic_series?year=") + net::encodedValue(year) + QStringLiteral("&make=")
                                          + net::encodedValue(make.toLower()),
                                      getKeyHeaders());
    const net::Response response = co_await net::send(std::move(request));
    if (response.status != 200)
        co_return QStringList();
    QStringList ids;
    try {
        const Json answer = net::parseJson(response.body);
        if (!record::textIs(answer, "status", "success"))
            co_return QStringList();
        // Each entry must carry an "_id"; a missing one makes at() throw, which is treated as
        // unreadable.
        for (const Json &entry : requireList(answer.at("series"), "the series"))
            ids.append(record::qText(record::textValue(entry.at("_id"), kLookupAnswer, "\"_id\"")));
    } catch (const std::exception &failure) {
        // An unreadable answer gives the ids read so far, which may be none.
        if (!isUnreadable(failure))
            throw;
    }
    co_return ids;
}

QCoro::Task<nlohmann::ordered_json> AppProvider::getClassicModels(QString year, QString make, QString series)
{
    // The chosen year, lower-cased make and series; a failure status gives an empty JSON list, not
    // an error object.
    net::Request request = getRequest(backend("api/get_classic_model?year=") + net::encodedValue(year) + QStringLiteral("&make=")
                                          + net::encodedValue(make.toLower()) + QStringLiteral("&series=")
                                          + net::encodedValue(series),
                                      getKeyHeaders());
    const net::Response response = co_await net::send(std::move(request));
    if (response.status != 200)
        co_return Json::array();
    const Json answer = net::parseJson(response.body);
    if (!record::textIs(answer, "status", "success"))
        co_return Json::array();
    // The "list" value is returned as a copy after checking it is a list.
    co_return requireList(answer.at("list"), "the models");
}

sardel::Step<bool> AppProvider::getClassicDecode(const QWidget *from)
{
    // With a from widget the lookup is tied to that screen; otherwise it uses the default
    // beginLookup.
    const Lookup lookup = from ? beginLookup(from) : beginLookup();
    co_await lookup.binding();
    // The earlier lookup's images, vehicle and classic vehicle are cleared before the request so
    // none of them shows during the wait.
    lookup.setAuctionImages(Json::object());
    lookup.setLoading(true);
    lookup.showVehicle(std::nullopt);
    lookup.showClassicVehicle(std::nullopt);
    lookup.setIsSampleReport(false);
    // This endpoint takes the agent under "userAgent".
    Headers headers{{"userAgent", userAgent.toUtf8()}, {"x-AuthKey", QByteArray::fromStdString(decryptAuthKeyV1())}};
    // Uses the shared vin field, so the caller sets the VIN before starting a classic decode.
    net::Request request = getRequest(backend("/api/classicdecode?vin=") + net::encodedValue(vin), std::move(headers));
    net::Response response;
    try {
        response = co_await net::send(std::move(request));
    } catch (const net::SocketError &) {
        // No answer is a failed lookup too: the searching screen must not wait on.
        response.status = 0;
    }
    // Covers both a failed send, whose status is set to 0 above, and any non-200 answer.
    if (response.status != 200) {
        closeLookupScreen(*this);
        Toaster::showToast(sardel::tr("Something went wrong, try again"), QStringLiteral("error"));
        co_return false;
    }
    try {
        const Json answer = net::parseJson(response.body);
        // "source" is removed before the details are converted into the vehicle.
        Json details = requireObject(answer.at("data").at("details"), "the classic details");
        details.erase("source");
        const Vehicle vehicle = Vehicle::fromClassicDecode(std::move(details));
        ClassicVehicle classic;
        // A missing field becomes an empty text in the classic record, which generateClassicReport
        // later sends.
        classic.vin = vehicle.vin.value_or(std::string());
        classic.year = vehicle.year.value_or(std::string());
        classic.make = vehicle.make.value_or(std::string());
        classic.model = vehicle.model.value_or(std::string());
        // Both the full vehicle and the classic summary are shown for the same lookup;
        // generateClassicReport depends on the classic one.
        lookup.showVehicle(vehicle);
        lookup.showClassicVehicle(std::move(classic));
        lookup.setLoading(false);
        co_return true;
    } catch (const std::exception &failure) {
        if (!isUnreadable(failure))
            throw;
    }
    // An unreadable answer is treated as an invalid VIN for the user.
    closeLookupScreen(*this);
    showInvalidVinSnackbar();
    co_return false;
}

QCoro::Task<nlohmann::ordered_json> AppProvider::submitManualClassicReport(QString make, QString model, QString vinText,
                                                                           QString year)
{
    // The entered values go out with the profile's email and a fixed "Classic" vehicle type.
    net::Form form{{QStringLiteral("year"), year},
              {QStringLiteral("make"), make},
              {QStringLiteral("model"), model},
              {QStringLiteral("vin"), vinText},
              {QStringLiteral("email"), QString::fromStdString(userProfile.email)},
              {QStringLiteral("vehicle_type"), QStringLiteral("Classic")}};
    // Sent with the bearer headers, not the key headers used for lookups.
    net::Request request = postRequest(backend("api/error_vin"), getHeadersBearer(), std::move(form));
    const net::Response response = co_await net::send(std::move(request));
    // The parsed answer is returned as it is; any other status gives the plain error status.
    if (response.status == 200)
        co_return net::parseJson(response.body);
    co_return errorStatus();
}

// ---- Suggestions, reports and upcoming services

sardel::Step<std::optional<bool>> AppProvider::getSagecore(Lookup lookup, QString vinText)
{
    // Offline gives none and leaves the suggestions untouched; false means none were found or they
    // could not be read; true means the list was stored.
    co_await lookup.binding();
    if (!isOnline)
        co_return std::nullopt;
    // Cleared before the request so an earlier VIN's suggestions do not stay on screen.
    lookup.setSuggestions({});
    try {
        if (!isVinShape(vinText))
            co_return false;
        net::Request request = getRequest(middleware("/sagecore/report/") + vinSegment(vinText), getMiddlewareKeyHeaders());
        const net::Response response = co_await net::send(std::move(request));
        const Json answer = net::parseJson(response.body);
        // A missing "suggestions" key throws and is handled below like any other failure.
        const Json &list = requireObject(answer, "the answer").at("suggestions");
        if (list.empty())
            co_return false;
        std::vector<Suggestion> found;
        for (Suggestion &suggestion : record::readEntries(requireList(list, "the suggestions"), "The suggestions",
                                                          [](const Json &entry) { return Suggestion::fromJson(entry); })) {
            // Only suggestions whose history count reads as a whole number of at least 1 are kept:
            // "3" stays, "0" and "abc" are dropped.
            const auto records = record::wholeNumber(std::string_view(suggestion.historyRecords));
            if (records && *records >= 1)
                found.push_back(std::move(suggestion));
        }
        lookup.setSuggestions(std::move(found));
        co_return true;
    } catch (const std::exception &failure) {
        printl(QStringLiteral("The suggestions could not be loaded: ") + QString::fromUtf8(failure.what()), LogType::error);
        // Any failure leaves an empty list, with the second argument set, and the result false.
        lookup.setSuggestions({}, true);
        co_return false;
    }
}

sardel::Step<OkStatusMessage> AppProvider::generateReport()
{
    // Bound to the session rather than a lookup, since the report is not tied to a search screen.
    co_await bindSession();
    const OkStatusMessage failed{false, sardel::tr("error"), sardel::tr("An error occurred, please try again")};
    // Every ending clears the flag (set here, or by the screen before it calls):
    // while it stays set, credit updates count one credit less.
    if (!isOnline) {
        endReportGenerating(*this);
        co_return failed;
    }
    // The flag is set before any request; every path below that returns or throws goes through
    // endReportGenerating or clears it directly.
    reportGenerating = true;
    // Nothing to generate for: a failure, not a report.
    if (vin.isEmpty()) {
        endReportGenerating(*this);
        co_return failed;
    }
    // Mileage goes out empty and the report type is fixed to "US".
    net::Form form{{QStringLiteral("vin"), vin}, {QStringLiteral("mileage"), QString()}, {QStringLiteral("report_type"), QStringLiteral("US")}};
    net::Response response;
    try {
        std::optional<net::Response> answered
            = co_await sendPaid(postRequest(backend("/api/generate-report"), getHeadersBearer(), std::move(form)));
        // The request may have reached the back end, so the answer is unknown, not failed.
        if (!answered) {
            endReportGenerating(*this);
            co_return unknownOutcome();
        }
        response = std::move(*answered);
    } catch (const net::SocketError &) {
        endReportGenerating(*this);
        co_return OkStatusMessage{false, sardel::tr("error"), sardel::tr("No Internet connection.")};
    } catch (...) {
        endReportGenerating(*this);
        throw;
    }
    // A non-200 answer is a plain failure with the flag cleared.
    if (response.status != 200) {
        endReportGenerating(*this);
        co_return failed;
    }
    try {
        const Json answer = net::parseJson(response.body);
        // On success the flag is cleared here without notifying listeners, unlike the refusal
        // below; the result carries the answer's status and "msg".
        if (record::textIs(answer, "status", "success")) {
            OkStatusMessage done{true, record::qText(record::optionalText(answer, "status", kLookupAnswer)),
                                 record::qText(record::optionalText(answer, "msg", kLookupAnswer))};
            reportGenerating = false;
            co_return done;
        }
        // A refusal must be an object; its "type" and "msg" fill the result and the flag is
        // cleared with a notification.
        const Json &refusal = requireObject(answer, "the answer");
        OkStatusMessage refused{false, record::qText(record::optionalText(refusal, "type", kLookupAnswer)),
                                record::qText(record::optionalText(refusal, "msg", kLookupAnswer))};
        reportGenerating = false;
        notifyListeners();
        co_return refused;
    } catch (...) {
        endReportGenerating(*this);
        throw;
    }
}

sardel::Step<OkStatusMessage> AppProvider::generateClassicReport()
{
    co_await bindSession();
    // With no classic vehicle to report on, both texts are left empty and nothing is sent.
    if (!classicVehicle)
        co_return OkStatusMessage{false, std::nullopt, std::nullopt};
    const OkStatusMessage failed{false, sardel::tr("failed"), sardel::tr("report_generation_failed")};
    // The form is built from every field of the classic vehicle's JSON.
    net::Request request = postRequest(backend("/api/generate-classic-report"), getHeadersBearer(), formOf(classicVehicle->toJson()));
    const std::optional<net::Response> answered = co_await sendPaid(std::move(request));
    // The request may have reached the back end, so the result is unknownOutcome.
    if (!answered)
        co_return unknownOutcome();
    const net::Response &response = *answered;
    // A non-200 answer also shows a short snackbar before returning the failure.
    if (response.status != 200) {
        sardel::SnackbarOptions options;
        options.message = sardel::tr("error");
        options.durationMs = kErrorSnackbarMs;
        showSnackbar(options);
        co_return failed;
    }
    Json answer;
    try {
        // Only AnswerError is caught here; other failures propagate.
        answer = net::parseJson(response.body);
    } catch (const net::AnswerError &) {
        co_return failed;
    }
    // On success the classic vehicle is forgotten and the account summary reloaded.
    if (record::textIs(answer, "status", "success")) {
        forgetClassicVehicle();
        // The report exists and its credit is spent whatever the refresh of the
        // account summary brings: a failed refresh must not read as a failed report.
        try {
            // A failure of this reload is only logged; the result stays a success.
            co_await getSearchPage();
        } catch (const std::exception &failure) {
            printl(QStringLiteral("Account summary after a classic report: ") + QString::fromUtf8(failure.what()), LogType::error);
        }
        co_return OkStatusMessage{true, QStringLiteral("success"), sardel::tr("report_generated")};
    }
    // "exists" also forgets the classic vehicle, but reports a failure with its own status.
    if (record::textIs(answer, "status", "exists")) {
        forgetClassicVehicle();
        co_return OkStatusMessage{false, QStringLiteral("exists"), sardel::tr("report_generation_failed")};
    }
    // Any other status is a plain failure.
    co_return failed;
}

sardel::Step<OkMessage> AppProvider::upcomingServices(int mileage, QString vinText, const QWidget *from)
{
    // With a from widget the lookup is tied to that screen; otherwise it uses the default
    // beginLookup.
    const Lookup lookup = from ? beginLookup(from) : beginLookup();
    co_await lookup.binding();
    // Offline, nothing is sent and no conversion happens.
    if (!isOnline)
        co_return OkMessage{false, sardel::tr("No Internet connection")};
    // The int cast truncates: 16090 km becomes 10000 miles and 100 km becomes 62. A zero or
    // negative reading is left as it is.
    if (isKm && mileage > 0) {
        mileage = static_cast<int>(mileage / kKilometresPerMile);
        notifyListeners();
    }
    const OkMessage noRecords{false, sardel::tr("No records found")};
    try {
        // The VIN is checked before the paid service is called.
        const VinVerdict verdict = co_await checkVin(*this, vinText);
        if (verdict == VinVerdict::Invalid)
            co_return OkMessage{false, QStringLiteral("Please enter a valid VIN.")};
        // A check that could not reach its service says nothing about the VIN.
        if (verdict == VinVerdict::Unchecked)
            co_return noRecords;
        // The mileage is sent in miles, as converted above.
        net::Form form{{QStringLiteral("vin"), vinText}, {QStringLiteral("mileage"), QString::number(mileage)}};
        const net::Response response = co_await net::send(postRequest(backend("/api/glowmoth"), getSimpleHeaders(), std::move(form)));
        if (response.status != 200)
            co_return OkMessage{false, sardel::tr("No Internet connection")};
        const Json answer = net::parseJson(response.body);
        // Both spellings of an error status are treated as no records.
        if (record::textIs(answer, "status", "Error") || record::textIs(answer, "status", "error"))
            co_return noRecords;
        // Missing "report", "Upcoming Issues", "Recalls" or "Warranty Status" keys throw and end
        // in "No records found".
        Json report = requireObject(requireObject(answer, "the answer").at("report"), "the report");
        // A report with none of these three filled is read as an invalid VIN, not as an empty
        // result.
        if (isEmptyEntry(report, "title") && isEmptyEntry(report, "Service Items") && isEmptyEntry(report, "Recalls"))
            co_return OkMessage{false, sardel::tr("enter_valid_vin")};
        std::vector<Issue> issues;
        for (const Json &entry : requireList(report.at("Upcoming Issues"), "the upcoming issues"))
            issues.push_back(Issue::fromJson(entry));
        WarrantyStatus warranty = WarrantyStatus::fromJson(report.at("Warranty Status"));
        std::vector<Recall> recalls;
        for (const Json &entry : requireList(report.at("Recalls"), "the recalls"))
            recalls.push_back(Recall::fromJson(entry));
        // The converted mileage is stored with the report before it becomes glowmothReport.
        report["mileage"] = mileage;
        glowmothReport = GlowmothReport::fromJson(std::move(issues), report, std::move(recalls), std::move(warranty));
        notifyListeners();
        co_return OkMessage{true, QString()};
    } catch (const std::exception &) {
        co_return noRecords;
    }
}

// ---- The VIN search

sardel::Step<> AppProvider::searchCar(QString text)
{
    // A new lookup; its binding keeps later writes away from a search started after it.
    const Lookup lookup = beginLookup();
    co_await lookup.binding();
    // Nothing of an earlier lookup (its plate, classic vehicle or images) stands
    // in for this one.
    lookup.setLicensePlate(QString());
    lookup.showClassicVehicle(std::nullopt);
    lookup.setAuctionImages(Json::object());
    lookup.setLoading(true);
    lookup.setIsSampleReport(false);
    lookup.forgetVehicle();

    // The raw text is kept for the offline decoder, which receives it as entered.
    const std::string vinText = text.toStdString();
    std::optional<Vehicle> vehicle;
    if (isOnline) {
        // Online, the middleware is tried first; none means the check could not run or the decode
        // failed.
        vehicle = co_await decodeVIN(lookup, text);
        if (vehicle && isIncorrectVinVehicle(*vehicle))
            co_return; // the incorrect-VIN screen has taken over
        if (!vehicle) {
            // The offline decoder stands in when the middleware gave nothing.
            const auto decodeMap = std::make_shared<Json>(co_await decodeOffline(vinText));
            vehicle = DecodeBrain::decodeToVehicleModel(vinText, decodeMap);
        }
    } else {
        // Offline, the VIN is stored directly because decodeVIN, which would otherwise handle it,
        // is not called.
        setVin(text);
        co_await sardel::delay(kOfflineLookupPauseMs);
        const auto decodeMap = std::make_shared<Json>(co_await decodeOffline(vinText));
        // "valid" is read and then removed, so the map handed to the vehicle does not carry it.
        const bool valid = decodeMap->value("valid", false);
        decodeMap->erase("valid");
        if (valid) {
            vehicle = DecodeBrain::decodeToVehicleModel(vinText, decodeMap);
        } else {
            // The searching screen closes, which ends the lookup: nothing of
            // this VIN is shown.
            closeLookupScreen(*this);
            sardel::SnackbarOptions options;
            options.title = QStringLiteral("VIN Error");
            options.message = sardel::tr("You have entered an incorrect VIN, enter a correct VIN to continue.");
            options.icon = sardel::IconFont::glyph(sardel::IconSet::MaterialCommunityIcons, u"alert-circle");
            options.iconFamily = sardel::IconFont::family(sardel::IconSet::MaterialCommunityIcons);
            options.iconColor = QColor(Qt::red);
            options.durationMs = kVinErrorSnackbarMs;
            options.swipeToDismiss = true;
            showSnackbar(options);
            // Listeners rebuild a second after the snackbar, with this as context so the call is
            // dropped if the provider is gone.
            sardel::Clock::current().singleShot(kVinErrorNotifyMs, this, [this] { notifyListeners(); });
        }
    }
    // Online, an invalid VIN returned early above, so the incorrect flag can be cleared for every
    // result that reaches here.
    setIncorrectVin(false);
    // An empty VIN, no vehicle or one naming nothing resets the form and selects index 0 rather
    // than showing a result.
    if (vinOf(text).isEmpty() || !vehicle || namesNoVehicle(*vehicle)) {
        lookup.showVehicle(std::nullopt);
        setForm();
        setSelectedIndex(0);
    } else {
        // Loading ends before the vehicle is shown.
        lookup.setLoading(false);
        lookup.showVehicle(std::move(vehicle));
    }
}

sardel::Step<std::optional<Vehicle>> AppProvider::decodeVIN(Lookup lookup, QString text)
{
    // Runs bound to the caller's lookup, so searchCar and decodePlate share its state.
    co_await lookup.binding();
    // The VIN this lookup was started with: the shared one may be the next lookup's.
    const QString decodedVin = vinOf(text);
    try {
        // The verdict decides between three paths: unchecked, invalid, or a decode through the
        // middleware.
        const VinVerdict verdict = co_await checkVin(*this, text);
        // Could not check is not invalid: none, and searchCar decodes offline.
        if (verdict == VinVerdict::Unchecked)
            co_return std::nullopt;
        if (verdict == VinVerdict::Invalid) {
            setIncorrectVin(true);
            // If no screen can be made or placed, the marker vehicle is still returned without
            // waiting.
            if (QWidget *screen = sardel::Navigator::makeRoute(route::kIncorrectVin))
                if (sardel::Route *route = openIncorrectVinScreen(*this, screen))
                    co_await route->result();
            co_return incorrectVinVehicle();
        }
        // The decode uses the VIN captured above, not the shared field.
        auto flat = std::make_shared<Json>(co_await getUserDecodeReport(decodedVin));
        // Sale history and auction images are fetched only for a decode that names year, make and
        // model.
        if (hasYearMakeModel(*flat)) {
            clearIncorrect();
            const bool fromSales = co_await getSaleHistory(lookup, decodedVin);
            // A sale history answer supplies the images; otherwise the auction decode is tried
            // next.
            lookup.setImageSource(fromSales ? QStringLiteral("sales_history") : QStringLiteral("auction"));
            if (!fromSales)
                co_await getAuctionDecode(lookup, decodedVin);
        }
        std::optional<Vehicle> vehicle;
        // An error status from the middleware falls back to the offline decoder on the text as
        // given.
        if (record::textIs(*flat, "status", "error")) {
            const std::string vinText = text.toStdString();
            auto offline = std::make_shared<Json>(co_await decodeOffline(vinText));
            vehicle = DecodeBrain::decodeToVehicleModel(vinText, std::move(offline));
        } else {
            vehicle = Vehicle::fromUserDecodeR(std::move(flat));
        }
        notifyListeners();
        co_return vehicle;
    } catch (const std::exception &) {
        co_return std::nullopt;
    }
}

} // namespace korvo
