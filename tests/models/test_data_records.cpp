/*
 * Tests the record types that are read from server answers and written back out: Report,
 * DecodeReport, User, OfflineUser and UserData. SetUp writes a deployment file with a base address
 * before every test, because report and vehicle logo addresses are built from it. reportObject is
 * a minimal valid report answer. Tests copy it and then change, remove or null one field, to show
 * which fields are required, which fall back to defaults, and when fromJson throws RecordError.
 * Each JSON form is checked for its key order and for the kind of each value it emits.
 */
#include "config/config.h"
#include "models/decode_report.h"
#include "models/offline_user.h"
#include "models/record_error.h"
#include "models/report.h"
#include "models/user.h"
#include "models/user_data.h"
#include "tests/models/json_keys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>
#include <unordered_set>
#include <vector>

using korvo::RecordError;
using Json = nlohmann::ordered_json;
using korvo::test::keysOf;

namespace {

class RecordsTest : public ::testing::Test
{
protected:
    // SetUp runs before each test, so every test starts from the same base address whatever an
    // earlier test did.
    void SetUp() override
    {
        korvo::test::writeDeploymentFile(R"({"config": {"base_url": "https://b.test/"}})");
        korvo::reloadConfig();
    }
};

// vin, cdt, download_url and report_type are required strings, and url is optional. There is no
// decode field here, so year, make and model take their fallback values.
Json reportObject()
{
    return Json{{"vin", "1FTFW1E50NFA00001"},
                {"cdt", "2024-03-05 10:11:12"},
                {"url", "https://b.test/report/1"},
                {"download_url", "https://b.test/report/1.pdf"},
                {"report_type", "US"}};
}

} // namespace

// ---- Report

TEST_F(RecordsTest, ReportWithoutDecodeUsesTheFallbacks)
{
    // With no decode, year becomes "Report generated", make becomes "ford" and model a single
    // space. vehicleName joins the three with spaces, which is why it ends in two spaces.
    const korvo::Report report = korvo::Report::fromJson(reportObject());
    EXPECT_EQ(report.vin, "1FTFW1E50NFA00001");
    EXPECT_EQ(report.year, "Report generated");
    EXPECT_EQ(report.make, "ford");
    EXPECT_EQ(report.model, " ");
    EXPECT_EQ(report.vehicleName(), "Report generated ford  ");
    // date keeps the first ten characters of cdt and drops the time part.
    EXPECT_EQ(report.date, "2024-03-05");
    EXPECT_EQ(report.link, "https://b.test/report/1");
    EXPECT_EQ(report.downloadUrl, "https://b.test/report/1.pdf");
    EXPECT_EQ(report.reportType, "US");
    EXPECT_EQ(report.imageUrl(), "https://b.test/public/logos/ford.png");
}

TEST_F(RecordsTest, ReportTakesTheFirstPresentDecodeCandidate)
{
    // A decode object, paired with the year, make and model that fromJson should pick from it.
    struct Case
    {
        Json decode;
        std::string year, make, model;
    };
    // Priority, traced through the cases: lowercase keys beat capitalised ones (case 2 gives 2002,
    // B, D), and capitalised keys beat data.Basic (case 3 gives 2001, not 1990). data.Basic is
    // used only when neither key is present (case 1). A null counts as absent (case 4). An empty
    // data or Basic object falls back, and numbers become text as written, so 2010.0 stays
    // "2010.0".
    const std::vector<Case> cases = {
        {Json::parse(R"({"data": {"Basic": {"Model Year": 1995, "Make": "Chevrolet", "Model": "Camaro"}}})"), "1995",
         "Chevrolet", "Camaro"},
        {Json::parse(R"({"Year": "2001", "year": 2002, "Make": "A", "make": "B", "Model": "C", "model": "D"})"), "2002",
         "B", "D"},
        {Json::parse(R"({"Year": 2001, "Make": "A", "Model": "C", "data": {"Basic": {"Model Year": 1990}}})"), "2001",
         "A", "C"},
        {Json::parse(R"({"year": null, "Year": "2003"})"), "2003", "ford", " "},
        {Json::object(), "Report generated", "ford", " "},
        {Json::parse(R"({"data": {}})"), "Report generated", "ford", " "},
        {Json::parse(R"({"data": {"Basic": {}}})"), "Report generated", "ford", " "},
        {Json::parse(R"({"year": 2010.0, "make": 7})"), "2010.0", "7", " "},
    };
    // Each case starts from a fresh copy of reportObject, so no decode carries over into the next
    // case. The dump in each message names the failing case.
    for (const auto &c : cases) {
        Json object = reportObject();
        object["decode"] = c.decode;
        const korvo::Report report = korvo::Report::fromJson(object);
        EXPECT_EQ(report.year, c.year) << c.decode.dump();
        EXPECT_EQ(report.make, c.make) << c.decode.dump();
        EXPECT_EQ(report.model, c.model) << c.decode.dump();
    }
}

TEST_F(RecordsTest, ReportImageUrlStartsTheNormalFolderAt1981)
{
    // Years below 1981 use the classicVehicle folder. A year that is not a number, such as the
    // fallback text, uses the normal folder. In both, the make is lowercased and its space becomes
    // a dash.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1981", "https://b.test/public/logos/land-rover.png"},
        {"1980", "https://b.test/public/logos/classicVehicle/land-rover.png"},
        {"Report generated", "https://b.test/public/logos/land-rover.png"},
        {"2020", "https://b.test/public/logos/land-rover.png"},
    };
    for (const auto &[year, expected] : cases) {
        // A default Report with only year and make set shows that imageUrl depends on those two
        // fields alone.
        korvo::Report report;
        report.year = year;
        report.make = "Land Rover";
        EXPECT_EQ(report.imageUrl(), expected) << year;
    }
}

TEST_F(RecordsTest, ReportReadFailures)
{
    std::vector<Json> bad;
    // Each required field yields three bad copies: the field removed, replaced by a number, or set
    // to null. That makes 12 inputs.
    for (const char *key : {"vin", "cdt", "download_url", "report_type"}) {
        Json missing = reportObject();
        missing.erase(key);
        bad.push_back(missing);
        Json wrongKind = reportObject();
        wrongKind[key] = 12;
        bad.push_back(wrongKind);
        Json null = reportObject();
        null[key] = nullptr;
        bad.push_back(null);
    }
    // A cdt shorter than ten characters throws, instead of giving a shorter date.
    Json shortDate = reportObject();
    shortDate["cdt"] = "2024-03-5";
    bad.push_back(shortDate);
    // decode, its data and data's Basic must each be an object when present. A wrong kind throws
    // instead of falling back.
    Json decodeList = reportObject();
    decodeList["decode"] = Json::array({1});
    bad.push_back(decodeList);
    Json dataText = reportObject();
    dataText["decode"] = {{"data", "x"}};
    bad.push_back(dataText);
    Json basicList = reportObject();
    basicList["decode"] = {{"data", {{"Basic", Json::array()}}}};
    bad.push_back(basicList);
    // A top-level array or string is not a report at all. This brings the total to 18 inputs, each
    // of which must throw RecordError.
    bad.push_back(Json::array());
    bad.push_back(Json("report"));
    for (const Json &object : bad)
        EXPECT_THROW(korvo::Report::fromJson(object), RecordError) << object.dump();
}

TEST_F(RecordsTest, ReportDateCountsCharactersNotBytes)
{
    Json object = reportObject();
    // é is two bytes in UTF-8, so these ten characters take eleven bytes, and date keeps the whole
    // character.
    object["cdt"] = "2024-03-0é rest";
    EXPECT_EQ(korvo::Report::fromJson(object).date, "2024-03-0é");
    object["cdt"] = "2024-03-é";
    // Counting bytes would reach ten here. The throw shows that the ten-character rule counts
    // characters.
    EXPECT_THROW(korvo::Report::fromJson(object), RecordError) << "nine characters, ten bytes";
}

TEST_F(RecordsTest, ReportLinkTakesTheTextFormAndStaysEmptyWhenAbsent)
{
    Json object = reportObject();
    // url is read leniently, unlike the required fields: a number becomes its text, and a missing
    // url leaves link empty instead of throwing.
    object["url"] = 42;
    EXPECT_EQ(korvo::Report::fromJson(object).link, "42");
    object.erase("url");
    EXPECT_EQ(korvo::Report::fromJson(object).link, "");
}

TEST_F(RecordsTest, ReportJsonAndTextForms)
{
    Json object = reportObject();
    // 1979 is below 1981, so the image goes in the classic folder, and the two-word make is
    // lowercased and dashed.
    object["decode"] = {{"year", 1979}, {"make", "Aston Martin"}, {"model", "V8"}};
    const korvo::Report report = korvo::Report::fromJson(object);
    const Json json = report.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"vin", "year", "make", "model", "vehicleName", "date", "link",
                                                      "downloadUrl", "image"}));
    EXPECT_EQ(json.at("vehicleName"), "1979 Aston Martin V8");
    EXPECT_EQ(json.at("image"), "https://b.test/public/logos/classicVehicle/aston-martin.png");
    // Every value in toJson is text, including the year that came in as a number.
    for (const auto &[key, value] : json.items())
        EXPECT_TRUE(value.is_string()) << key;
    // toString gives the VIN, the year and the link, separated by single spaces.
    EXPECT_EQ(report.toString(), "1FTFW1E50NFA00001 1979 https://b.test/report/1");
}

// ---- DecodeReport

TEST_F(RecordsTest, DecodeReportCreateFillsAsTheCreatorsDo)
{
    korvo::Vehicle vehicle;
    vehicle.vin = "V1";
    vehicle.make = "Ford";
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
    // A vehicle with no decode map gives an empty-object decodeMap, and leaving out the images
    // argument leaves auctionImages unset. source is the fixed text "maple" and both flags start
    // false.
    const korvo::DecodeReport entry = korvo::DecodeReport::create("a@b.test", "V1", "Ford", vehicle, when);
    EXPECT_EQ(entry.year, "");
    EXPECT_EQ(entry.make, "Ford");
    EXPECT_EQ(entry.model, "");
    EXPECT_EQ(entry.source, "maple");
    EXPECT_EQ(entry.isEurope, false);
    EXPECT_EQ(entry.isIncorrect, false);
    EXPECT_EQ(entry.decodeMap, Json::object());
    EXPECT_FALSE(entry.auctionImages);
    EXPECT_EQ(entry.vehicle, vehicle);

    // Once the vehicle carries a decode map, the entry's decodeMap must equal that map's contents,
    // and the images passed in are kept as given.
    vehicle.decodeMap = std::make_shared<Json>(Json{{"make", "Ford"}});
    const Json images = {{"blured", "b"}, {"original", "o"}, {"numberOfAuctionImages", 3}};
    const korvo::DecodeReport withMap = korvo::DecodeReport::create("a@b.test", "V1", "Ford", vehicle, when, images);
    EXPECT_EQ(withMap.decodeMap, *vehicle.decodeMap);
    EXPECT_EQ(withMap.auctionImages, images);
}

TEST_F(RecordsTest, DecodeReportJsonAlwaysSaysZeroForTheFlags)
{
    korvo::Vehicle vehicle;
    vehicle.vin = "V1";
    korvo::DecodeReport entry = korvo::DecodeReport::create("a@b.test", "V1", "2017 Buick Enclave", vehicle,
                                                            QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5)));
    entry.year = "2017";
    entry.make = "Buick";
    entry.model = "Enclave";
    entry.isEurope = true;
    // isEurope is true and isIncorrect is empty, yet both come out as "0" below. toJson writes the
    // text "0" for these flags whatever they hold.
    entry.isIncorrect = std::nullopt;
    const Json json = entry.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"userEmail", "vin", "year", "make", "model", "vname", "date",
                                                      "vehicle", "source", "isEurope", "isIncorrect"}));
    // The time is written as year-month-day then hours:minutes:seconds. vehicle holds only the
    // vehicle's VIN, not the whole vehicle.
    EXPECT_EQ(json.at("date"), "2024-01-02 03:04:05");
    EXPECT_EQ(json.at("vehicle"), "V1");
    EXPECT_EQ(json.at("source"), "maple");
    EXPECT_EQ(json.at("isEurope"), "0");
    EXPECT_EQ(json.at("isIncorrect"), "0");
    EXPECT_EQ(entry.toString(), "DecodeReport(vin: V1, year: 2017, make: Buick, model: Enclave)");
}

// ---- User

TEST_F(RecordsTest, UserCreditsFromNumberOrText)
{
    // credits accepts an integer, or text holding an integer with spaces around it. All three
    // forms give 7.
    for (const Json &credits : {Json(7), Json("7"), Json(" 7 ")}) {
        const korvo::User user = korvo::User::fromJson(Json{{"email", "a@b.test"}, {"credits", credits}});
        EXPECT_EQ(user.credits, 7) << credits.dump();
    }
    // A missing credits field leaves the optional empty rather than setting it to zero.
    EXPECT_FALSE(korvo::User::fromJson(Json{{"email", "a@b.test"}}).credits);
    // Non-numeric text, a fraction, a bool, an array and empty text each throw instead of
    // defaulting.
    for (const Json &credits : {Json("seven"), Json(7.5), Json(true), Json::array(), Json("")})
        EXPECT_THROW(korvo::User::fromJson(Json{{"email", "a@b.test"}, {"credits", credits}}), RecordError)
            << credits.dump();
}

TEST_F(RecordsTest, UserReadsTheProfileWithItsDefaults)
{
    // Only email is required. name is first and last joined by one space, so with both missing it
    // is a single space. accountGenerated stays unset without cdt.
    const korvo::User bare = korvo::User::fromJson(Json{{"email", "a@b.test"}});
    EXPECT_EQ(bare.name, " ");
    EXPECT_EQ(bare.address, "");
    EXPECT_EQ(bare.city, "");
    EXPECT_EQ(bare.state, "");
    EXPECT_EQ(bare.country, "");
    EXPECT_EQ(bare.phone, "");
    EXPECT_EQ(bare.uid, "");
    EXPECT_FALSE(bare.accountGenerated);

    // A numeric last name becomes its text, giving "Ann 2", and cdt lands in accountGenerated.
    const korvo::User full = korvo::User::fromJson(Json{{"first", "Ann"}, {"last", 2}, {"email", "a@b.test"},
                                                        {"address", "1 Main St"}, {"city", "Reno"}, {"state", "NV"},
                                                        {"country", "US"}, {"phone", "+1"}, {"cdt", "2024-01-01"},
                                                        {"credits", 3}, {"uid", "u1"}});
    EXPECT_EQ(full.name, "Ann 2");
    EXPECT_EQ(full.state, "NV");
    EXPECT_EQ(full.accountGenerated, "2024-01-01");
    // toJson leaves out state, and it keeps credits as a number rather than text.
    const Json json = full.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"name", "email", "address", "city", "country", "phone",
                                                      "accountGenerated", "credits", "uid"}));
    EXPECT_EQ(json.at("credits"), 3);

    EXPECT_EQ(korvo::User::fromJson(Json{{"first", "Ann"}, {"email", "a@b.test"}}).name, "Ann ");
}

TEST_F(RecordsTest, UserReadFailures)
{
    // Each of these throws: email missing, a number or null; address, uid or cdt of the wrong
    // kind; or an array in place of an object.
    for (const Json &object : {Json::object(), Json{{"email", 1}}, Json{{"email", nullptr}},
                               Json{{"email", "a"}, {"address", 5}}, Json{{"email", "a"}, {"uid", Json::object()}},
                               Json{{"email", "a"}, {"cdt", 20240101}}, Json::array()})
        EXPECT_THROW(korvo::User::fromJson(object), RecordError) << object.dump();
}

TEST_F(RecordsTest, SignedOutAndCreditsOnlyProfilesLeaveTheRestNone)
{
    // A default User with only email set writes JSON null for name and credits. It does not write
    // the single-space name that fromJson gives.
    korvo::User signedOut;
    signedOut.email = "";
    const Json json = signedOut.toJson();
    EXPECT_TRUE(json.at("name").is_null());
    EXPECT_TRUE(json.at("credits").is_null());
    EXPECT_EQ(json.at("email"), "");
}

// ---- OfflineUser

TEST_F(RecordsTest, OfflineUserNeverShowsItsPassword)
{
    // The password is set to a distinctive text so that its absence can be searched for in every
    // output form below.
    korvo::OfflineUser account;
    account.email = "a@b.test";
    account.password = "s3cret-Passw0rd";
    account.phone = "";
    account.user.email = "a@b.test";
    const Json json = account.toJson();
    // Only email and phone are written. An empty phone comes out as a single space.
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"email", "phone"}));
    EXPECT_EQ(json.at("phone"), " ");
    std::ostringstream streamed;
    streamed << account;
    // The JSON dump, toString and the stream operator are each searched for part of the password.
    for (const std::string &text : {json.dump(), account.toString(), streamed.str()})
        EXPECT_EQ(text.find("s3cret"), std::string::npos) << text;

    account.phone = "+15550100";
    EXPECT_EQ(account.toJson().at("phone"), "+15550100");
}

// ---- UserData

TEST_F(RecordsTest, UserDataEqualityAndHashFollowTheUid)
{
    // Equality and the hash use only uid. a and b differ in email but share an empty uid, so they
    // are equal and hash alike. c has a's email but its own uid, so the set holds two entries.
    const korvo::UserData a{"a@b.test", ""};
    const korvo::UserData b{"other@b.test", ""};
    const korvo::UserData c{"a@b.test", "u2"};
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<korvo::UserData>()(a), std::hash<korvo::UserData>()(b));
    const std::unordered_set<korvo::UserData> set = {a, b, c};
    EXPECT_EQ(set.size(), 2u);
    // Even though equality ignores email, toJson and toString still carry it.
    EXPECT_EQ(c.toJson(), (Json{{"email", "a@b.test"}, {"uid", "u2"}}));
    EXPECT_EQ(c.toString(), "uid: u2, email: a@b.test");
}
