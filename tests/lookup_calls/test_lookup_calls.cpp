// The lookup calls one by one: the request each one sends (method, exact target,
// headers, form body) and what it gives for a good answer, for each failure
// answer of its own and for a dropped connection.

#include "tests/lookup_calls/lookup_support.h"
#include "tests/support/answer_shapes.h"

#include <QSignalSpy>

using namespace korvo;
using namespace korvo::test;

namespace {

using Headers = std::vector<std::pair<QByteArray, QByteArray>>;
using Form = std::vector<std::pair<QString, QString>>;

// Every call result is turned into text, so one string comparison per case covers any result type.
std::string show(bool value)
{
    return value ? "true" : "false";
}

std::string show(const Json &value)
{
    return value.dump();
}

std::string show(const QStringList &texts)
{
    return "[" + texts.join(QLatin1Char('|')).toStdString() + "]";
}

std::string show(const std::optional<bool> &value)
{
    // An empty optional reads "none". For example, an OkStatusMessage with no status and no
    // message reads "[false, none, none]".
    return value ? show(*value) : "none";
}

std::string show(const std::optional<QString> &text)
{
    return text ? text->toStdString() : "none";
}

std::string show(const OkStatusMessage &result)
{
    // Reads "[ok, status, message]", the form used by the expected texts of the generation rows.
    return "[" + show(result.ok) + ", " + show(result.status) + ", " + show(result.message) + "]";
}

std::string show(const OkMessage &result)
{
    return "[" + show(result.ok) + ", " + result.message.toStdString() + "]";
}

// A Vehicle::Text that holds nothing prints as "none" in the effect strings.
std::string shown(const Vehicle::Text &text)
{
    return text ? *text : "none";
}

enum class Service { Backend, Middleware };
// Names the header sets the calls send. expectHeaders also rejects any header of another set.
enum class HeaderSet { Bearer, Simple, BackendKey, MiddlewareKey, ClassicDecode };

// The exact header pairs a row's request must carry. The key values are only compared;
// expectHeaders never prints them.
Headers headersOf(HeaderSet set)
{
    const QByteArray agent = kAgent.toUtf8();
    switch (set) {
    case HeaderSet::Bearer: return {{"bearer", kUid.toUtf8()}, {"User-Agent", agent}};
    case HeaderSet::Simple: return {{"User-Agent", agent}};
    // The back end gets its key from decryptAuthKeyV1, and the middleware gets its key from
    // authKey.
    case HeaderSet::BackendKey: return {{"x-AuthKey", QByteArray::fromStdString(decryptAuthKeyV1())}, {"User-Agent", agent}};
    case HeaderSet::MiddlewareKey: return {{"x-AuthKey", QByteArray::fromStdString(authKey())}, {"User-Agent", agent}};
    // The classic decode sends the agent under "userAgent" together with the back-end key. The
    // main test also checks that no "User-Agent" header carries the agent.
    case HeaderSet::ClassicDecode: return {{"userAgent", agent}, {"x-AuthKey", QByteArray::fromStdString(decryptAuthKeyV1())}};
    }
    // Reached only for a value outside the five enumerators.
    return {};
}

// One answer served to a row's call: its name, the answer, the expected result text and the
// expected effect text.
struct Case
{
    const char *name;
    Answer answer;
    std::string result;
    std::string effect; // compared when the row describes its effect
};

// One call. It describes how to prepare for it, how to run it, the single request it must send, an
// optional effect reader and the answers it is tried with.
struct Row
{
    const char *name;
    // Anything the call needs beforehand: state and the other stand-in routes.
    void (*prepare)(AppProvider &, StandIn &backend, StandIn &middleware);
    // A coroutine that runs the call and gives its result as text. Calls without a result give a
    // fixed text instead.
    QCoro::Task<std::string> (*call)(AppProvider &);
    Service service;
    QByteArray method;
    QByteArray target;
    HeaderSet headers;
    Form form;
    // Reads what the call changed after it has finished. When it is null, only the result and the
    // request are checked.
    std::string (*effect)(const AppProvider &, const sardel::AppRoot &, const StandIn &backend);
    std::vector<Case> cases;
};

// A 200 answer whose body is not JSON. It serves as the "not JSON" case of most rows.
const Answer kHtml = answer(200, "<html>busy</html>");

// The blurred image URL and the image count. For example, a successful sale history gives the
// static image URL followed by " 3", and a failure gives an empty URL followed by " 0".
std::string images(const AppProvider &app, const sardel::AppRoot &, const StandIn &)
{
    return app.blurredImageUrl.toStdString() + " " + std::to_string(app.imageCount);
}

// Loading, the sample flag, the shown vehicle, the classic vehicle, the toasts and the snackbar on
// one line. A snackbar without a duration prints -1.
std::string classicDecodeEffect(const AppProvider &app, const sardel::AppRoot &root, const StandIn &)
{
    std::string text = "loading=" + show(app.loading) + " sample=" + show(app.isSampleReport);
    if (const auto &vehicle = app.showingVehicle) {
        text += " vehicle=" + shown(vehicle->vin) + "/" + shown(vehicle->make) + "/" + shown(vehicle->model) + "/"
                + shown(vehicle->year) + " source=" + show(vehicle->decodeMap && vehicle->decodeMap->contains("source"));
    } else {
        text += " vehicle=none";
    }
    if (const auto &classic = app.classicVehicle)
        text += " classic=" + classic->vin + "/" + classic->year + "/" + classic->make + "/" + classic->model + "/"
                + classic->series + "/" + classic->modelId;
    else
        text += " classic=none";
    text += " toasts=" + show(root.toasts()->showing());
    if (const auto bar = root.snackbars()->current())
        text += " snackbar=" + bar->title.toStdString() + "/" + bar->message.toStdString() + "/"
                + std::to_string(bar->durationMs.value_or(-1));
    else
        text += " snackbar=none";
    return text;
}

// The suggestions kept, joined by commas as vin(vehicleName). An empty list gives "".
std::string suggestionVins(const AppProvider &app, const sardel::AppRoot &, const StandIn &)
{
    std::string text;
    for (const Suggestion &suggestion : app.suggestions)
        text += (text.empty() ? "" : ",") + suggestion.vin + "(" + suggestion.vehicleName + ")";
    return text;
}

std::string generating(const AppProvider &app, const sardel::AppRoot &, const StandIn &)
{
    return "generating=" + show(app.reportGenerating);
}

// Counts the account-summary requests, which shows whether the call refreshed the summary after
// generating.
std::string classicReportEffect(const AppProvider &app, const sardel::AppRoot &root, const StandIn &backend)
{
    std::string text = std::string("classic=") + (app.classicVehicle ? "set" : "none");
    if (const auto bar = root.snackbars()->current())
        text += " snackbar=" + bar->title.toStdString() + "/" + bar->message.toStdString() + "/"
                + std::to_string(bar->durationMs.value_or(-1));
    else
        text += " snackbar=none";
    return text + " summaries=" + std::to_string(requestsTo(backend, "//api/search-page").size());
}

// Prints "none" when no upcoming-services report was stored. Otherwise it prints the title, the
// mileage, the VIN and the item counts.
std::string upcomingEffect(const AppProvider &app, const sardel::AppRoot &, const StandIn &)
{
    if (!app.glowmothReport)
        return "none";
    const GlowmothReport &report = *app.glowmothReport;
    return report.title + "|" + report.mileage + "|" + report.vin + " issues=" + std::to_string(report.issues.size())
           + " recalls=" + std::to_string(report.recalls.size()) + " warranty=" + report.warrantyStatus.status;
}

// A full upcoming-services report with one recall, one issue and one service item. It carries no
// mileage, so the "1000" in the success effect comes from the call's own argument.
Json upcomingReport()
{
    Json recall = Json::object();
    recall["Consequence"] = "Loss of braking";
    recall["Corrective Action"] = "Replace the hose";
    recall["Date"] = "2020-01-01";
    recall["Description Defect"] = "Brake hose may crack";
    recall["Recall Number"] = "20V123";
    recall["Campaign ID Number"] = "20V123000";
    Json issue = Json::object();
    // The issue arrives as a flat list of six texts, with its percentage beside it.
    issue["issues"] = Json::array({"Brake", "Pads", "$300", "x", "$100 parts", "$200 labour"});
    issue["percent"] = "30%";
    Json report = Json::object();
    report["title"] = "2017 Buick Enclave";
    report["vin"] = kVin.toStdString();
    report["Service Items"] = Json::array({Json::object({{"name", "Oil change"}})});
    report["Recalls"] = Json::array({recall});
    report["Upcoming Issues"] = Json::array({issue});
    report["Warranty Status"] = Json::object({{"Status", "Active"}});
    Json answer = statusOnly("success");
    answer["report"] = report;
    return answer;
}

// The full report with its title, service items and recalls emptied. The row expects "Please enter
// a valid VIN." for it even though the issues and warranty remain.
Json emptyUpcomingReport()
{
    Json answer = upcomingReport();
    answer["report"]["title"] = "";
    answer["report"]["Service Items"] = Json::array();
    answer["report"]["Recalls"] = Json::array();
    return answer;
}

// One suggestion entry. Its history-record count is a text, and the getSagecore cases keep only
// entries whose count is neither "0" nor "".
Json suggestion(const char *vin, const char *records)
{
    Json entry = Json::object();
    entry["suggestedVin"] = vin;
    entry["modelYear"] = "2017";
    entry["makeName"] = "Buick";
    entry["seriesName"] = "Enclave";
    entry["numOfHistoryRecords"] = records;
    return entry;
}

// Wraps the entries under "suggestions". An empty vector gives the empty list that the row expects
// to yield false.
Json suggestions(std::vector<Json> entries)
{
    Json answer = Json::object();
    answer["suggestions"] = Json::array();
    for (Json &entry : entries)
        answer["suggestions"].push_back(std::move(entry));
    return answer;
}

// The classic vehicle that the classic-report rows generate for. In their form, the model field
// carries this modelId and the make is sent in lower case.
ClassicVehicle classicUnderWork()
{
    ClassicVehicle classic;
    classic.vin = "1965FORD12";
    classic.year = "1965";
    classic.make = "Ford";
    classic.model = "Mustang";
    classic.modelId = "77";
    classic.series = "Fastback";
    return classic;
}

// Rebuilt on every call, so each test gets its own answers and functions.
std::vector<Row> rows()
{
    const std::string vin = kVin.toStdString();
    const QByteArray vinBytes = kVin.toUtf8();
    Json sectioned = sectionedAnswer(kVin, 2017, "Buick", "Enclave");
    Json flat = sectioned;
    // The parser's flat structure of the sectioned answer. The successful getUserDecodeReport
    // result must equal its dump.
    flat = UserDecodeRParser::makeStructure(flat);

    Json vpicData = Json::object();
    // validateVpic counts an error code of "0" as valid; "8", or no code at all, counts as
    // invalid.
    vpicData["Error Code"] = "0";
    vpicData["Make"] = "BUICK";
    Json vpicAnswer = Json::object();
    vpicAnswer["data"] = vpicData;

    Json sales = statusOnly("success");
    sales["decode"]["data"]["static_image"] = "https://img.test/s.jpg";
    sales["decode"]["data"]["image_count"] = 3;
    Json auction = Json::object();
    // The blurred image sits under data.images with its key spelled as it stands. A successful
    // auction decode sets the image count to 0.
    auction["data"]["images"]["blured"] = "https://img.test/b.jpg";

    Json details = Json::object();
    details["vin"] = "1965FORD12";
    details["year"] = 1965;
    details["make"] = "Ford";
    details["model"] = "Mustang";
    // The expected effect reads source=false, so this key does not reach the shown vehicle's
    // decode map.
    details["source"] = "archive";
    Json classicDecode = Json::object();
    classicDecode["data"]["details"] = details;
    Json badDetails = Json::object();
    // details is a text rather than a map, which the row treats the way it treats an unreadable
    // body.
    badDetails["data"]["details"] = "none";

    Json models = statusOnly("success");
    models["list"] = Json::array({Json::object({{"id", "12"}, {"name", "Fastback"}})});
    Json series = statusOnly("success");
    series["series"] = Json::array({Json::object({{"_id", "Mustang"}}), Json::object({{"_id", "Falcon"}})});
    Json brokenSeries = statusOnly("success");
    // The second entry has no "_id", and the expected result keeps only the entry before it.
    brokenSeries["series"] = Json::array({Json::object({{"_id", "Mustang"}}), Json::object({{"name", "Falcon"}})});

    Json generated = statusOnly("success");
    generated["msg"] = "Report generated";
    Json exists = statusOnly("failed");
    // A refusal whose type is "exists". The refused result shows that type in the status place:
    // "[false, exists, A report exists]".
    exists["type"] = "exists";
    exists["msg"] = "A report exists";
    Json received = statusOnly("success");
    received["msg"] = "Request received";

    // The expected result of generateReport for a non-200 answer, and of generateClassicReport for
    // its failures.
    const std::string busy = "[false, Error, An error occurred, please try again]";
    const std::string classicFailed = "[false, Failed, Report generation failed. Please try again]";

    return {
        {"decipherValidate",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> {
             // The VIN is padded with spaces while the target holds the bare VIN, so the call must
             // trim before sending.
             co_return show(co_await app.decipherValidate(QStringLiteral("  ") + kVin + QStringLiteral(" ")));
         },
         Service::Middleware, "GET", "/api/vindecipher/vin-decode/" + vinBytes, HeaderSet::MiddlewareKey, {}, nullptr,
         {{"success", answer(statusOnly("success")), "true", ""},
          {"other status", answer(statusOnly("failed")), "false", ""},
          {"non-200", answer(statusOnly("success"), 500), "false", ""},
          {"not JSON", kHtml, "false", ""},
          {"dropped", dropped(), "false", ""}}},
        {"rawVinDecode",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.rawVinDecode(kVin + QStringLiteral(" "))); },
         Service::Middleware, "GET", "/api/vpic/vin-decode/" + vinBytes, HeaderSet::MiddlewareKey, {}, nullptr,
         {{"success", answer(vpicAnswer), vpicData.dump(), ""},
          {"non-200 keeps its data", answer(Json::object({{"data", {{"Error Code", "1"}}}}), 404), R"({"Error Code":"1"})", ""},
          {"not JSON", kHtml, R"({"status":"error"})", ""},
          {"no data", answer(statusOnly("success")), "throws", ""},
          {"dropped", dropped(), R"({"status":"error"})", ""}}},
        {"validateVpic",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.validateVpic(kVin)); },
         Service::Middleware, "GET", "/api/vpic/vin-decode/" + vinBytes, HeaderSet::MiddlewareKey, {}, nullptr,
         {{"error code 0", answer(vpicAnswer), "true", ""},
          {"error code 8", answer(Json::object({{"data", {{"Error Code", "8"}}}})), "false", ""},
          {"no error code", answer(Json::object({{"data", Json::object()}})), "false", ""},
          {"dropped", dropped(), "false", ""}}},
        {"getUserDecodeReport",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.getUserDecodeReport(kVin)); },
         Service::Middleware, "GET", "/api/userreport/mobile/vin-decode/" + vinBytes, HeaderSet::MiddlewareKey, {}, nullptr,
         {{"success", answer(sectioned), flat.dump(), ""},
          {"no sections", answer(statusOnly("error")), R"({"status":"error","msg":"Structure Failure"})", ""},
          {"not JSON", kHtml, R"({"status":"error"})", ""},
          {"dropped", dropped(), R"({"status":"error"})", ""}}},
        {"getSaleHistory",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.getSaleHistory(app.beginLookup(), kVin)); },
         Service::Backend, "POST", "//api/sales_history", HeaderSet::BackendKey, {{QStringLiteral("vin"), kVin}}, images,
         {{"success", answer(sales), "true", "https://img.test/s.jpg 3"},
          {"other status", answer(statusOnly("failed")), "false", " 0"},
          {"non-200", answer(sales, 500), "false", " 0"},
          {"not JSON", kHtml, "false", " 0"},
          {"no decode", answer(statusOnly("success")), "false", " 0"},
          {"dropped", dropped(), "false", " 0"}}},
        {"getAuctionDecode",
         +[](AppProvider &app, StandIn &, StandIn &) {
             // Earlier images are seeded so that the failed cases can show them kept ("old 5"),
             // while success replaces the URL and sets the count to 0.
             app.currentLookup().setAuctionImages(Json{{"blured", "old"}, {"image_count", 5}});
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> {
             // A leading space is sent, and the target still ends in the bare VIN.
             co_await app.getAuctionDecode(app.beginLookup(), QStringLiteral(" ") + kVin);
             // getAuctionDecode gives no value, so every case's result is "none" and only the
             // effect tells the cases apart.
             co_return "none";
         },
         Service::Backend, "GET", "//api/auction_decode?vin=" + vinBytes, HeaderSet::BackendKey, {}, images,
         {{"success", answer(auction), "none", "https://img.test/b.jpg 0"},
          {"no images", answer(Json::object({{"data", Json::object()}})), "none", "old 5"},
          {"non-200", answer(auction, 500), "none", "old 5"},
          {"not JSON", kHtml, "none", "old 5"},
          {"dropped", dropped(), "none", "old 5"}}},
        {"getClassicYears",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.getClassicYears()); },
         Service::Backend, "GET", "/api/get_classic_year", HeaderSet::BackendKey, {}, nullptr,
         {{"success", answer(Json::object({{"status", "success"}, {"years", {"1965", "1966"}}})), "[1965|1966]", ""},
          {"other status", answer(Json::object({{"status", "failed"}, {"years", {"1965"}}})), "[]", ""},
          {"non-200", answer(500, "oops"), "[]", ""},
          {"not JSON", kHtml, "throws", ""},
          {"dropped", dropped(), "throws", ""}}},
        {"getClassicMakes",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> {
             // The year goes into the target as the query value year=1965.
             co_return show(co_await app.getClassicMakes(QStringLiteral("1965")));
         },
         Service::Backend, "GET", "/api/get_classic_make?year=1965", HeaderSet::BackendKey, {}, nullptr,
         {{"success", answer(Json::object({{"status", "success"}, {"make", {"Ford", "Chevrolet"}}})), "[Ford|Chevrolet]", ""},
          {"other status", answer(statusOnly("failed")), "[]", ""},
          {"non-200", answer(500, "oops"), "[]", ""},
          {"not JSON", kHtml, "throws", ""},
          {"dropped", dropped(), "throws", ""}}},
        {"getClassicSeries sends the make in lower case",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> {
             // The mixed-case make arrives lower-cased in the target, as the row's name says.
             co_return show(co_await app.getClassicSeries(QStringLiteral("1965"), QStringLiteral("FoRD")));
         },
         Service::Backend, "GET", "/api/get_classic_series?year=1965&make=ford", HeaderSet::BackendKey, {}, nullptr,
         {{"success", answer(series), "[Mustang|Falcon]", ""},
          {"an entry without id keeps those before", answer(brokenSeries), "[Mustang]", ""},
          {"other status", answer(statusOnly("failed")), "[]", ""},
          {"non-200", answer(series, 500), "[]", ""},
          {"not JSON", kHtml, "[]", ""},
          {"dropped", dropped(), "throws", ""}}},
        {"getClassicModels sends the series unchanged",
         nullptr,
         +[](AppProvider &app) -> QCoro::Task<std::string> {
             // The make is lower-cased, but the series reaches the target unchanged.
             co_return show(co_await app.getClassicModels(QStringLiteral("1965"), QStringLiteral("FORD"), QStringLiteral("Mustang")));
         },
         Service::Backend, "GET", "/api/get_classic_model?year=1965&make=ford&series=Mustang", HeaderSet::BackendKey, {}, nullptr,
         {{"success", answer(models), models["list"].dump(), ""},
          {"other status", answer(statusOnly("failed")), "[]", ""},
          {"non-200", answer(models, 500), "[]", ""},
          {"not JSON", kHtml, "throws", ""},
          {"dropped", dropped(), "throws", ""}}},
        {"getClassicDecode",
         +[](AppProvider &app, StandIn &, StandIn &) {
             // A sample flag, a classic vehicle and an earlier vehicle are set first, so the
             // effect shows what the call clears. Success replaces both vehicles and turns the
             // sample flag off, and every failure leaves no vehicle and loading on.
             app.vin = QStringLiteral("1965FORD12");
             app.currentLookup().setIsSampleReport(true);
             app.currentLookup().showClassicVehicle(classicUnderWork());
             Vehicle earlier;
             earlier.vin = "EARLIER";
             app.currentLookup().showVehicle(earlier);
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.getClassicDecode()); },
         Service::Backend, "GET", "//api/classicdecode?vin=1965FORD12", HeaderSet::ClassicDecode, {}, classicDecodeEffect,
         {{"success", answer(classicDecode), "true",
           "loading=false sample=false vehicle=1965FORD12/Ford/Mustang/1965 source=false "
           "classic=1965FORD12/1965/Ford/Mustang// toasts=[] snackbar=none"},
          {"non-200", answer(classicDecode, 500), "false",
           "loading=true sample=false vehicle=none classic=none toasts=[Something went wrong, try again] snackbar=none"},
          {"not JSON", kHtml, "false",
           "loading=true sample=false vehicle=none classic=none toasts=[] snackbar=Error/The VIN you entered is invalid/5000"},
          {"details not a map", answer(badDetails), "false",
           "loading=true sample=false vehicle=none classic=none toasts=[] snackbar=Error/The VIN you entered is invalid/5000"},
          // No answer ends the wait as a refusal does, not with a spinner left on.
          {"dropped", dropped(), "false",
           "loading=true sample=false vehicle=none classic=none toasts=[Something went wrong, try again] snackbar=none"}}},
        {"submitManualClassicReport",
         +[](AppProvider &app, StandIn &, StandIn &) { app.userProfile.email = "ada@example.com"; },
         +[](AppProvider &app) -> QCoro::Task<std::string> {
             // Besides the four arguments, the form carries the profile email set in prepare and
             // vehicle_type "Classic", in that order.
             co_return show(co_await app.submitManualClassicReport(QStringLiteral("Ford"), QStringLiteral("Mustang"),
                                                                   QStringLiteral("1965FORD12"), QStringLiteral("1965")));
         },
         Service::Backend, "POST", "/api/error_vin", HeaderSet::Bearer,
         {{QStringLiteral("year"), QStringLiteral("1965")},
          {QStringLiteral("make"), QStringLiteral("Ford")},
          {QStringLiteral("model"), QStringLiteral("Mustang")},
          {QStringLiteral("vin"), QStringLiteral("1965FORD12")},
          {QStringLiteral("email"), QStringLiteral("ada@example.com")},
          {QStringLiteral("vehicle_type"), QStringLiteral("Classic")}},
         nullptr,
         {{"success", answer(received), received.dump(), ""},
          {"non-200", answer(received, 500), R"({"status":"error"})", ""},
          {"not JSON", kHtml, "throws", ""},
          {"dropped", dropped(), "throws", ""}}},
        {"getSagecore",
         +[](AppProvider &app, StandIn &, StandIn &) {
             // The earlier list is seeded. Success replaces it, and the "empty list" case leaves
             // "" in the effect.
             app.vin = kVin;
             app.currentLookup().setSuggestions({Suggestion::fromJson(suggestion("EARLIER", "4"))});
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.getSagecore(app.beginLookup(), app.vin)); },
         Service::Middleware, "GET", "/api/sagecore/report/" + vinBytes, HeaderSet::MiddlewareKey, {}, suggestionVins,
         {{"success keeps those with history records", answer(suggestions({suggestion("A1", "2"), suggestion("B2", "0")})), "true",
           "A1(2017 Buick Enclave)"},
          {"none with history records", answer(suggestions({suggestion("B2", "0"), suggestion("C3", "")})), "true", ""},
          {"empty list", answer(suggestions({})), "false", ""},
          // An entry that cannot be read is left out; the others are the list.
          {"an unreadable entry is left out", answer(suggestions({suggestion("A1", "1"), Json::object({{"suggestedVin", 7}})})),
           "true", "A1(2017 Buick Enclave)"},
          {"not JSON", kHtml, "false", ""},
          {"dropped", dropped(), "false", ""}}},
        {"generateReport",
         +[](AppProvider &app, StandIn &, StandIn &) {
             app.vin = kVin;
             // Every case, including a dropped connection and an answer that is not JSON, must
             // turn this flag back off.
             app.reportGenerating = true; // as the generation screen sets it
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.generateReport()); },
         Service::Backend, "POST", "//api/generate-report", HeaderSet::Bearer,
         {{QStringLiteral("vin"), kVin}, {QStringLiteral("mileage"), QString()}, {QStringLiteral("report_type"), QStringLiteral("US")}},
         generating,
         {{"success", answer(generated), "[true, success, Report generated]", "generating=false"},
          {"refused", answer(exists), "[false, exists, A report exists]", "generating=false"},
          {"non-200", answer(generated, 500), busy, "generating=false"},
          {"not JSON", kHtml, "throws", "generating=false"},
          // The request went out: the report may exist, the outcome is unknown.
          {"dropped", dropped(), "[false, unknown, No Internet connection.]", "generating=false"}}},
        {"generateClassicReport",
         +[](AppProvider &app, StandIn &backend, StandIn &) {
             // The account summary is answered "failed" here, yet a successful generation still
             // sends one summary request.
             app.currentLookup().showClassicVehicle(classicUnderWork());
             backend.on("POST", "//api/search-page", answer(statusOnly("failed")));
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.generateClassicReport()); },
         Service::Backend, "POST", "//api/generate-classic-report", HeaderSet::Bearer,
         {{QStringLiteral("vin"), QStringLiteral("1965FORD12")},
          {QStringLiteral("year"), QStringLiteral("1965")},
          {QStringLiteral("make"), QStringLiteral("ford")},
          {QStringLiteral("model"), QStringLiteral("77")},
          {QStringLiteral("series"), QStringLiteral("Fastback")}},
         classicReportEffect,
         {{"success", answer(statusOnly("success")), "[true, success, Report generated successfully!]",
           "classic=none snackbar=none summaries=1"},
          {"exists", answer(statusOnly("exists")), "[false, exists, Report generation failed. Please try again]",
           "classic=none snackbar=none summaries=0"},
          {"other status", answer(statusOnly("failed")), classicFailed, "classic=set snackbar=none summaries=0"},
          {"non-200", answer(statusOnly("success"), 500), classicFailed, "classic=set snackbar=/Error/5000 summaries=0"},
          {"not JSON", kHtml, classicFailed, "classic=set snackbar=none summaries=0"},
          {"dropped", dropped(), "[false, unknown, No Internet connection.]", "classic=set snackbar=none summaries=0"}}},
        {"generateClassicReport with an unreadable account summary",
         +[](AppProvider &app, StandIn &backend, StandIn &) {
             app.currentLookup().showClassicVehicle(classicUnderWork());
             // Even an unreadable summary after success leaves the generation result as success.
             backend.on("POST", "//api/search-page", answer(200, "<html>"));
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.generateClassicReport()); },
         Service::Backend, "POST", "//api/generate-classic-report", HeaderSet::Bearer,
         {{QStringLiteral("vin"), QStringLiteral("1965FORD12")},
          {QStringLiteral("year"), QStringLiteral("1965")},
          {QStringLiteral("make"), QStringLiteral("ford")},
          {QStringLiteral("model"), QStringLiteral("77")},
          {QStringLiteral("series"), QStringLiteral("Fastback")}},
         classicReportEffect,
         {{"the report still counts", answer(statusOnly("success")), "[true, success, Report generated successfully!]",
           "classic=none snackbar=none summaries=1"}}},
        {"upcomingServices",
         +[](AppProvider &, StandIn &, StandIn &middleware) {
             // upcomingServices also reaches the middleware's VIN check. Answering it with success
             // means only the upcoming-services answer varies between the cases.
             middleware.on("GET", "/api/vindecipher/vin-decode/" + kVin.toUtf8(), answer(statusOnly("success")));
         },
         +[](AppProvider &app) -> QCoro::Task<std::string> { co_return show(co_await app.upcomingServices(1000, kVin)); },
         Service::Backend, "POST", "//api/glowmoth", HeaderSet::Simple,
         {{QStringLiteral("vin"), kVin}, {QStringLiteral("mileage"), QStringLiteral("1000")}}, upcomingEffect,
         {{"success", answer(upcomingReport()), "[true, ]",
           "2017 Buick Enclave|1000|" + vin + " issues=1 recalls=1 warranty=Active"},
          {"status error", answer(statusOnly("error")), "[false, No records found]", "none"},
          {"status Error", answer(statusOnly("Error")), "[false, No records found]", "none"},
          {"nothing in the report", answer(emptyUpcomingReport()), "[false, Please enter a valid VIN.]", "none"},
          {"non-200", answer(upcomingReport(), 500), "[false, No Internet connection]", "none"},
          {"not JSON", kHtml, "[false, No records found]", "none"},
          {"dropped", dropped(), "[false, No records found]", "none"}}},
    };
}

class LookupCalls : public LookupTest
{
};

} // namespace

// Runs every case of every row against a fresh provider and checks the result, the single request
// sent, its headers, its form and the effect.
TEST_F(LookupCalls, EachCallSendsItsRequestAndReadsItsAnswers)
{
    for (const Row &row : rows()) {
        for (const Case &c : row.cases) {
            const std::string where = std::string(row.name) + " / " + c.name;
            freshState();
            // Prepare runs before the row's route is set, so it can add other routes without
            // overriding the one under test.
            if (row.prepare)
                row.prepare(*app, backend, middleware);
            StandIn &service = row.service == Service::Backend ? backend : middleware;
            service.on(row.method, row.target, c.answer);

            EXPECT_EQ(outcomeOf(row.call(*app), [](std::string text) { return text; }), c.result) << where;

            const auto sent = requestsTo(service, row.target);
            // Exactly one request must reach the target. If any other number arrives, the
            // remaining checks are skipped, because they index the first request.
            EXPECT_EQ(sent.size(), 1u) << where;
            if (sent.size() != 1)
                continue;
            EXPECT_EQ(sent[0].method, row.method) << where;
            expectHeaders(sent[0], headersOf(row.headers), where);
            if (row.headers == HeaderSet::ClassicDecode) {
                // The agent must not also travel under the standard "User-Agent" name.
                EXPECT_NE(sent[0].header("User-Agent"), kAgent.toUtf8()) << where << ": the agent goes as \"userAgent\" only";
            }
            // The form is compared as an ordered vector, so field order matters as well as the
            // values.
            EXPECT_EQ(sent[0].form(), row.form) << where;
            if (row.effect) {
                EXPECT_EQ(row.effect(*app, *root, backend), c.effect) << where;
            }
        }
    }
}

// However an answer under the size cap is shaped (nested 200,000 levels deep,
// a deep value in place of any value of a good answer, a map of 10^6 keys),
// each row ends as it does for any unreadable answer; a text of 7 MB reads as
// a short one does.
TEST_F(LookupCalls, AnswersOfAnyShapeEndAsUnreadableOrOrdinaryOnes)
{
    // Every row is served each answer shape that expectEveryShapeRead builds. The lambda turns a
    // status and body into the same text the case table uses, appending the effect after " | "
    // where the row has one.
    for (const Row &row : rows()) {
        korvo::test::shapes::expectEveryShapeRead(row.cases, row.name, [&](int status, const QByteArray &body) {
            freshState();
            if (row.prepare)
                row.prepare(*app, backend, middleware);
            StandIn &service = row.service == Service::Backend ? backend : middleware;
            service.on(row.method, row.target, answer(status, body));
            std::string text = outcomeOf(row.call(*app), [](std::string result) { return result; });
            return row.effect ? text + " | " + row.effect(*app, *root, backend) : text;
        });
    }
}

// Both cases must fail before any request is sent and must still clear the flag that the
// generation screen set.
TEST_F(LookupCalls, GenerateReportWithoutVinFailsWithoutRequest)
{
    struct
    {
        const char *name;
        bool online;
        QString vin;
    } const cases[] = {
        {"empty VIN", true, QString()},
        {"offline", false, kVin},
    };
    for (const auto &c : cases) {
        freshState();
        app->isOnline = c.online;
        app->vin = c.vin;
        app->reportGenerating = true; // as the generation screen sets it
        // The result is the same text a non-200 answer gives in the generation row.
        const OkStatusMessage result = await(app->generateReport());
        EXPECT_EQ(show(result), "[false, Error, An error occurred, please try again]") << c.name;
        EXPECT_FALSE(app->reportGenerating) << c.name;
        EXPECT_TRUE(backend.requests().empty()) << c.name;

        // Credits are counted in full afterwards.
        app->setUserCredits(5);
        EXPECT_EQ(app->userCredits, 5) << c.name;
    }
}

TEST_F(LookupCalls, GenerateClassicReportWithoutClassicVehicleSendsNothing)
{
    // Without a classic vehicle, the result has neither a status nor a message, and nothing is
    // sent.
    EXPECT_EQ(show(await(app->generateClassicReport())), "[false, none, none]");
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(LookupCalls, OfflineCallsSendNothing)
{
    // Offline, each call gives its own failure value without a request. The suggestions from an
    // earlier lookup stay in place.
    app->isOnline = false;
    app->vin = kVin;
    app->currentLookup().setSuggestions({Suggestion::fromJson(suggestion("EARLIER", "4"))});
    EXPECT_FALSE(await(app->decipherValidate(kVin)));
    EXPECT_EQ(show(await(app->rawVinDecode(kVin))), R"({"status":"error"})");
    EXPECT_FALSE(await(app->validateVIN(kVin)));
    EXPECT_EQ(show(await(app->getUserDecodeReport(kVin))), R"({"status":"error"})");
    // getSagecore gives an empty result offline and leaves the seeded list untouched.
    EXPECT_EQ(show(await(app->getSagecore(app->beginLookup(), app->vin))), "none");
    EXPECT_EQ(app->suggestions.size(), 1u); // an earlier lookup's list stays
    EXPECT_EQ(show(await(app->upcomingServices(1000, kVin))), "[false, No Internet connection]");
    EXPECT_TRUE(middleware.requests().empty());
    EXPECT_TRUE(backend.requests().empty());
}

TEST_F(LookupCalls, ValidateVinAsksThePublicDatabaseOnlyWhenTheMiddlewareSaysNo)
{
    // validateVIN asks the middleware's check first and asks the public database only after a
    // "no".
    const QByteArray decipher = "/api/vindecipher/vin-decode/" + kVin.toUtf8();
    const QByteArray vpic = "/api/vpic/vin-decode/" + kVin.toUtf8();
    struct
    {
        const char *name;
        Answer decipherAnswer;
        Answer vpicAnswer;
        bool valid;
        std::size_t vpicRequests;
    } const cases[] = {
        {"middleware says yes", answer(statusOnly("success")), answer(500, ""), true, 0},
        {"public database says yes", answer(statusOnly("failed")), answer(Json::object({{"data", {{"Error Code", "0"}}}})), true, 1},
        {"both say no", answer(statusOnly("failed")), answer(Json::object({{"data", {{"Error Code", "1"}}}})), false, 1},
        {"both unreachable", dropped(), dropped(), false, 1},
    };
    for (const auto &c : cases) {
        freshState();
        middleware.on("GET", decipher, c.decipherAnswer);
        middleware.on("GET", vpic, c.vpicAnswer);
        // For example, when the middleware says yes, the public database route is never used, so
        // its 500 answer cannot matter and its request count stays 0.
        EXPECT_EQ(await(app->validateVIN(kVin)), c.valid) << c.name;
        EXPECT_EQ(requestsTo(middleware, decipher).size(), 1u) << c.name;
        EXPECT_EQ(requestsTo(middleware, vpic).size(), c.vpicRequests) << c.name;
    }
}

TEST_F(LookupCalls, ImageLookupsAndStructureFailuresAreLogged)
{
    // Failing answers for the two image lookups and a sectionless decode trigger the log and
    // crash-log requests checked below.
    backend.on("POST", "//api/sales_history", answer(500, ""));
    backend.on("GET", "//api/auction_decode?vin=" + kVin.toUtf8(), answer(500, ""));
    middleware.on("GET", "/api/userreport/mobile/vin-decode/" + kVin.toUtf8(), answer(statusOnly("error")));

    EXPECT_FALSE(await(app->getSaleHistory(app->beginLookup(), kVin)));
    await(app->getAuctionDecode(app->beginLookup(), kVin));
    EXPECT_EQ(show(await(app->getUserDecodeReport(kVin))), R"({"status":"error","msg":"Structure Failure"})");

    // The log requests are not awaited by the lookups; they go out all the same.
    ASSERT_TRUE(waitUntil([&] {
        // The logs go out without being awaited, so the test waits until both log entries and the
        // single crash log have arrived.
        return requestsTo(backend, "//api/logs").size() == 2 && requestsTo(backend, "//api/crash_logs").size() == 1;
    }));
    const auto logs = requestsTo(backend, "//api/logs");
    // The logs arrive in the order the calls ran, sale history first, each naming the VIN.
    EXPECT_EQ(formValue(logs[0], QStringLiteral("log")), QStringLiteral("MA - Getting sale history for ") + kVin);
    EXPECT_EQ(formValue(logs[1], QStringLiteral("log")), QStringLiteral("MA - Getting auction decode for ") + kVin);
    const QString crash = formValue(requestsTo(backend, "//api/crash_logs")[0], QStringLiteral("log"));
    // The crash log begins with a newline and "[-] ", and it names the missing section.
    EXPECT_TRUE(crash.startsWith(QStringLiteral("\n[-] "))) << crash.toStdString();
    EXPECT_TRUE(crash.contains(QStringLiteral("intro"))) << crash.toStdString(); // the failure names what is missing
}
