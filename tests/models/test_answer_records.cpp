/*
 * Checks how each answer record is read from its JSON object by fromJson and, where it has one,
 * written back by toJson: Credit, Order, ClassicVehicle, Suggestion, Issue, Recall, WarrantyStatus
 * and GlowmothReport. Most tests start from a valid sample made by a helper below, then change or
 * erase a single key and expect either a read value or a RecordError. Before each test the fixture
 * writes a deployment file with a base URL and reloads the configuration, because logo URLs are
 * built on that base.
 */
#include "config/config.h"
#include "models/classic_vehicle.h"
#include "models/credit.h"
#include "models/glowmoth_report.h"
#include "models/order.h"
#include "models/record_error.h"
#include "models/suggestion.h"
#include "tests/models/json_keys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

using korvo::RecordError;
using Json = nlohmann::ordered_json;
using korvo::test::keysOf;

namespace {

class AnswerRecordsTest : public ::testing::Test
{
protected:
    // The reload must follow the write so that every logo URL below starts with the base written
    // here, whatever an earlier test loaded.
    void SetUp() override
    {
        korvo::test::writeDeploymentFile(R"({"config": {"base_url": "https://b.test/"}})");
        korvo::reloadConfig();
    }
};

// A valid credit plan; the tests copy it and spoil one key at a time.
Json plan()
{
    return Json{{"price", "9.99"}, {"name", "Single"}, {"nos", "1"}, {"currency_sign", "$"}, {"code", "P1"}};
}

// A valid order with a 17-character vin, which the vin rule below does not count as classic, and
// five credits of which two are used.
Json order()
{
    return Json{{"vin", "1FTFW1E50NFA00001"}, {"order_status", "paid"}, {"cdt", "2024-01-01"},
                {"name", "Single"},           {"price", "9.99"},        {"nos", "5"},
                {"used", "2"}};
}

// An issue entry whose six texts are read by position, with index 3 skipped; percent can be
// swapped for a non-text value to test refusal.
Json issueEntry(const Json &percent = "30%")
{
    return Json{{"issues", {"Brake", "pads", "$420", "ignored", "$120 parts", "$300 labour"}}, {"percent", percent}};
}

// A recall entry with every key that fromJson requires, the campaign id among them.
Json recallEntry()
{
    return Json{{"Consequence", "Crash risk"},      {"Corrective Action", "Replace"}, {"Date", "2020-01-01"},
                {"Description Defect", "Faulty"},   {"Recall Number", "20V123"},      {"Campaign ID Number", "C1"}};
}

} // namespace

// ---- Credit

TEST_F(AnswerRecordsTest, CreditDefaults)
{
    // A missing price and an unparseable nos both fall back to zero instead of throwing, and a
    // missing currency_code defaults to usd.
    Json object = plan();
    object.erase("price");
    object["nos"] = "ten";
    const korvo::Credit credit = korvo::Credit::fromJson(object);
    EXPECT_EQ(credit.price, 0.0);
    EXPECT_EQ(credit.credits, 0);
    EXPECT_EQ(credit.currencyCode, "usd");
    EXPECT_EQ(credit.name, "Single");
    EXPECT_EQ(credit.currencySign, "$");
    EXPECT_EQ(credit.code, "P1");
}

TEST_F(AnswerRecordsTest, CreditPriceFromAnyTextForm)
{
    // The price is read from the text form of any value. A numeric text or a number is converted,
    // while an unparseable text, an out-of-range text such as 1e400, null, a boolean or a list all
    // give 0.
    const std::vector<std::pair<Json, double>> cases = {
        {Json("9.99"), 9.99}, {Json(9.99), 9.99}, {Json(10), 10.0}, {Json("abc"), 0.0},
        {Json(nullptr), 0.0}, {Json(true), 0.0},  {Json("1e400"), 0.0}, {Json(Json::array()), 0.0},
    };
    for (const auto &[price, expected] : cases) {
        Json object = plan();
        object["price"] = price;
        EXPECT_EQ(korvo::Credit::fromJson(object).price, expected) << price.dump();
    }
}

TEST_F(AnswerRecordsTest, CreditEqualityIgnoresCredits)
{
    Json five = plan();
    five["nos"] = "5";
    const korvo::Credit a = korvo::Credit::fromJson(plan());
    const korvo::Credit b = korvo::Credit::fromJson(five);
    Json cheaper = plan();
    cheaper["price"] = "4.99";
    const korvo::Credit c = korvo::Credit::fromJson(cheaper);
    // a and b differ only in their credit count, so they compare equal and hash alike, and the set
    // keeps two of the three credits; a different price makes c unequal.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<korvo::Credit>()(a), std::hash<korvo::Credit>()(b));
    EXPECT_EQ((std::unordered_set<korvo::Credit>{a, b, c}).size(), 2u);
    EXPECT_EQ(b.toString(), "Credit(credits:5, price: 9.99, code: P1)");
    Json whole = plan();
    whole["price"] = 10;
    // An integer price prints with '.0', while the text 9.99 prints as read.
    EXPECT_EQ(korvo::Credit::fromJson(whole).toString(), "Credit(credits:1, price: 10.0, code: P1)");
}

TEST_F(AnswerRecordsTest, CreditReadFailures)
{
    // Each of these keys must be present as a text. So nos given as a number is refused, even
    // though an unparseable nos text only gives zero.
    for (const char *key : {"name", "nos", "currency_sign", "code"}) {
        Json missing = plan();
        missing.erase(key);
        EXPECT_THROW(korvo::Credit::fromJson(missing), RecordError) << key;
        Json wrong = plan();
        wrong[key] = 1;
        EXPECT_THROW(korvo::Credit::fromJson(wrong), RecordError) << key;
    }
    // currency_code may be absent, but it may not be present with a non-text value.
    Json currency = plan();
    currency["currency_code"] = 5;
    EXPECT_THROW(korvo::Credit::fromJson(currency), RecordError);
    EXPECT_THROW(korvo::Credit::fromJson(Json::array()), RecordError);
}

// ---- Order

TEST_F(AnswerRecordsTest, ClassicVinRule)
{
    // A vin is classic when it has 5 to 14 characters and is not the word credit in any letter
    // case. So 4, 15 and 17 characters and the empty vin are not classic, while credits, with 7
    // characters, is.
    const std::vector<std::pair<std::string, bool>> cases = {
        {"1234", false},           {"12345", true},  {"12345678901234", true}, {"123456789012345", false},
        {"1FTFW1E50NFA00001", false}, {"credit", false}, {"CREDIT", false},       {"CrEdIt", false},
        {"credits", true},         {"", false},
    };
    for (const auto &[vin, classic] : cases)
        EXPECT_EQ(korvo::Order::isClassicVin(vin), classic) << vin;
}

TEST_F(AnswerRecordsTest, OrderVehicleNameAndLogo)
{
    struct Case
    {
        std::string vin;
        std::optional<Json> decode;
        std::string vehicleName;
        std::string logo;
    };
    // The CREDIT vin is a prepaid credit, but lower-case credit is not, and a classic vin is named
    // Classic Vehicle. Otherwise the name joins year, make and model with single spaces and keeps
    // empty parts, so "N/A" and a missing model give " Ford ". The logo puts the lower-case make
    // under the base URL; a space in make becomes %20, but a space in Make becomes a hyphen. With
    // no decode the logo is the CREDIT key, and with an empty decode it is empty.
    const std::vector<Case> cases = {
        {"CREDIT", std::nullopt, "Prepaid Credit", "CREDIT"},
        {"credit", std::nullopt, "", "CREDIT"},
        {"1FTFW1E50NFA00001", std::nullopt, "", "CREDIT"},
        {"1234567890", Json{{"year", 2020}, {"make", "Ford"}, {"model", "F-150"}}, "Classic Vehicle",
         "https://b.test/public/logos/ford.png"},
        {"1234567890", std::nullopt, "Classic Vehicle", "CREDIT"},
        {"1FTFW1E50NFA00001", Json{{"year", 2020}, {"make", "Land Rover"}, {"model", "Defender"}},
         "2020 Land Rover Defender", "https://b.test/public/logos/land%20rover.png"},
        {"1FTFW1E50NFA00001", Json{{"year", "N/A"}, {"make", "Ford"}}, " Ford ", "https://b.test/public/logos/ford.png"},
        {"1FTFW1E50NFA00001", Json{{"Make", "Land Rover"}}, "  ", "https://b.test/public/logos/land-rover.png"},
        {"1FTFW1E50NFA00001", Json::object(), "  ", ""},
    };
    for (const auto &c : cases) {
        Json object = order();
        object["vin"] = c.vin;
        if (c.decode)
            object["decode"] = *c.decode;
        const korvo::Order read = korvo::Order::fromJson(object);
        EXPECT_EQ(read.vehicleName, c.vehicleName) << c.vin << " " << (c.decode ? c.decode->dump() : "no decode");
        EXPECT_EQ(read.logo, c.logo) << c.vin << " " << (c.decode ? c.decode->dump() : "no decode");
    }
}

TEST_F(AnswerRecordsTest, OrderLogoOfACreditIsTranslated)
{
    Json object = order();
    object["vin"] = "CREDIT";
    const korvo::Order read =
        korvo::Order::fromJson(object, [](const std::string &key) { return key == "CREDIT" ? "CRÉDIT" : key; });
    EXPECT_EQ(read.logo, "CRÉDIT");
}

TEST_F(AnswerRecordsTest, OrderCounts)
{
    const korvo::Order read = korvo::Order::fromJson(order());
    // remaining is nos minus used: 5 minus 2 gives 3.
    EXPECT_EQ(read.remaining, 3);
    EXPECT_EQ(read.used, 2);
    EXPECT_EQ(read.orderStatus, "paid");
    EXPECT_EQ(read.orderDate, "2024-01-01");
    EXPECT_EQ(read.name, "Single");
    EXPECT_EQ(read.price, "9.99");
}

TEST_F(AnswerRecordsTest, OrderReadFailures)
{
    std::vector<Json> bad;
    for (const char *key : {"vin", "order_status", "cdt", "name", "price", "nos", "used"}) {
        Json missing = order();
        missing.erase(key);
        bad.push_back(missing);
        Json wrong = order();
        wrong[key] = 5;
        bad.push_back(wrong);
    }
    for (const char *key : {"nos", "used"}) {
        Json notNumber = order();
        notNumber[key] = "five";
        bad.push_back(notNumber);
    }
    // Subtracting used from the lowest 64-bit value would overflow, and fromJson is expected to
    // refuse that instead of wrapping.
    Json overflow = order();
    overflow["nos"] = "-9223372036854775808";
    overflow["used"] = "1";
    bad.push_back(overflow);
    // decode must be an object, and a make inside it must be a text.
    Json decodeList = order();
    decodeList["decode"] = Json::array();
    bad.push_back(decodeList);
    Json makeNumber = order();
    makeNumber["decode"] = {{"make", 5}};
    bad.push_back(makeNumber);
    // A bare string in place of an object is refused outright.
    bad.push_back(Json("order"));
    for (const Json &object : bad)
        EXPECT_THROW(korvo::Order::fromJson(object), RecordError) << object.dump();
}

// ---- ClassicVehicle

TEST_F(AnswerRecordsTest, ClassicVehicleSendsTheModelIdAndALowerCaseMake)
{
    const korvo::ClassicVehicle vehicle = korvo::ClassicVehicle::fromJson(
        Json{{"vin", "1234567"}, {"year", "1965"}, {"make", "Ford"}, {"model", "Mustang"}, {"model_id", "123"},
             {"series", "GT"}});
    // The written object keeps the key order vin, year, make, model, series. The model slot
    // carries model_id while the read model stays Mustang, and make is lower-cased.
    const Json json = vehicle.toJson();
    EXPECT_EQ(keysOf(json), (std::vector<std::string>{"vin", "year", "make", "model", "series"}));
    EXPECT_EQ(json.at("make"), "ford");
    EXPECT_EQ(json.at("model"), "123");
    EXPECT_EQ(vehicle.model, "Mustang");

    // logoUrl builds the classicVehicle logo path from make alone, lower-cased and with its space
    // turned into a hyphen.
    korvo::ClassicVehicle twoWords;
    twoWords.make = "Austin Healey";
    EXPECT_EQ(twoWords.logoUrl(), "https://b.test/public/logos/classicVehicle/austin-healey.png");
}

TEST_F(AnswerRecordsTest, ClassicVehicleReadRules)
{
    const Json base = {{"vin", "1234567"}, {"year", "1965"}, {"make", "Ford"}, {"model", "Mustang"}, {"series", "GT"}};
    // model_id is optional and reads as empty when missing, but a numeric model_id is refused,
    // just like a wrong value under a required key.
    EXPECT_EQ(korvo::ClassicVehicle::fromJson(base).modelId, "");
    for (const char *key : {"vin", "year", "make", "model", "series"}) {
        Json missing = base;
        missing.erase(key);
        EXPECT_THROW(korvo::ClassicVehicle::fromJson(missing), RecordError) << key;
        Json wrong = base;
        wrong[key] = 1965;
        EXPECT_THROW(korvo::ClassicVehicle::fromJson(wrong), RecordError) << key;
    }
    Json modelId = base;
    modelId["model_id"] = 123;
    EXPECT_THROW(korvo::ClassicVehicle::fromJson(modelId), RecordError);
}

// ---- Suggestion

TEST_F(AnswerRecordsTest, SuggestionFieldsAndVehicleName)
{
    // Keys are renamed on the way in and out: suggestedVin to vin, modelYear to year, makeName to
    // make, seriesName to series and numOfHistoryRecords to num. vehicleName comes last, joined
    // from year, make and series.
    const korvo::Suggestion full = korvo::Suggestion::fromJson(
        Json{{"suggestedVin", "1FTFW1E50NFA00001"}, {"description", "one character"}, {"modelYear", "2022"},
             {"makeName", "Ford"}, {"seriesName", "F-150"}, {"numOfHistoryRecords", "4"}});
    EXPECT_EQ(full.vehicleName, "2022 Ford F-150");
    const Json json = full.toJson();
    EXPECT_EQ(keysOf(json),
              (std::vector<std::string>{"vin", "description", "year", "make", "series", "num", "vehicleName"}));
    EXPECT_EQ(json.at("num"), "4");

    // Every key is optional: an empty object reads as empty texts, and the vehicle name is two
    // spaces between three empty parts.
    const korvo::Suggestion bare = korvo::Suggestion::fromJson(Json::object());
    EXPECT_EQ(bare.vin, "");
    EXPECT_EQ(bare.historyRecords, "");
    EXPECT_EQ(bare.vehicleName, "  ");

    // An optional key still refuses a non-text value, and a non-object answer is refused.
    EXPECT_THROW(korvo::Suggestion::fromJson(Json{{"numOfHistoryRecords", 4}}), RecordError);
    EXPECT_THROW(korvo::Suggestion::fromJson(Json::array()), RecordError);
}

// ---- Upcoming services

TEST_F(AnswerRecordsTest, RepairDifficultyBands)
{
    // Bands are 25 wide: below 25 is good, below 50 normal, below 75 average, and the rest is
    // poor, which includes negative values. A missing '%' is accepted, and so is a leading one, as
    // in %5%.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"0%", "good"},     {"24%", "good"},    {"25%", "normal"}, {"49%", "normal"},  {"50%", "average"},
        {"74%", "average"}, {"75%", "poor"},    {"-3%", "poor"},   {"100%", "poor"},   {"3", "good"},
        {"%5%", "good"},
    };
    for (const auto &[percent, word] : cases) {
        korvo::Issue issue;
        issue.percent = percent;
        EXPECT_EQ(issue.getRepairDifficulty(), word) << percent;
    }
    // Empty digits, letters or a fraction throw instead of falling into a band.
    for (const char *percent : {"", "%", "abc%", "1.5%"}) {
        korvo::Issue issue;
        issue.percent = percent;
        EXPECT_THROW(issue.getRepairDifficulty(), RecordError) << percent;
    }
}

TEST_F(AnswerRecordsTest, IssueFromEntry)
{
    // The name joins the first two texts with a space and total is the third text. The parts and
    // labour costs keep only the first word of the fifth and sixth texts.
    const korvo::Issue issue = korvo::Issue::fromJson(issueEntry());
    EXPECT_EQ(issue.name, "Brake pads");
    EXPECT_EQ(issue.partsCost, "$120");
    EXPECT_EQ(issue.labourCost, "$300");
    EXPECT_EQ(issue.total, "$420");
    EXPECT_EQ(issue.percent, "30%");
    EXPECT_EQ(issue.getRepairDifficulty(), "normal");

    // Refused entries: a non-text percent, issues missing or not a list, fewer than six texts, a
    // non-text at a read position, and an entry that is not an object.
    std::vector<Json> bad = {issueEntry(5), Json{{"percent", "1%"}}, Json{{"issues", "x"}, {"percent", "1%"}},
                             Json{{"issues", {"a", "b", "c", "d", "e"}}, {"percent", "1%"}},
                             Json{{"issues", {"a", "b", 3, "d", "e", "f"}}, {"percent", "1%"}},
                             Json{{"issues", {"a", "b", "c", "d", 5, "f"}}, {"percent", "1%"}}, Json::array()};
    for (const Json &entry : bad)
        EXPECT_THROW(korvo::Issue::fromJson(entry), RecordError) << entry.dump();
}

TEST_F(AnswerRecordsTest, RecallNeedsTextsIncludingTheCampaignId)
{
    const korvo::Recall recall = korvo::Recall::fromJson(recallEntry());
    EXPECT_EQ(recall.consequence, "Crash risk");
    EXPECT_EQ(recall.correctiveAction, "Replace");
    EXPECT_EQ(recall.date, "2020-01-01");
    EXPECT_EQ(recall.defectDescription, "Faulty");
    EXPECT_EQ(recall.recallNumber, "20V123");
    // Every listed key, Campaign ID Number included, must be present as a text.
    for (const char *key :
         {"Consequence", "Corrective Action", "Date", "Description Defect", "Recall Number", "Campaign ID Number"}) {
        Json missing = recallEntry();
        missing.erase(key);
        EXPECT_THROW(korvo::Recall::fromJson(missing), RecordError) << key;
        Json wrong = recallEntry();
        wrong[key] = 1;
        EXPECT_THROW(korvo::Recall::fromJson(wrong), RecordError) << key;
    }
}

TEST_F(AnswerRecordsTest, WarrantyStatusDefaultsAndKinds)
{
    // Each key is optional: Status defaults to an empty text, and color and items default to empty
    // arrays. A present value of the wrong kind is refused.
    const korvo::WarrantyStatus empty = korvo::WarrantyStatus::fromJson(Json::object());
    EXPECT_EQ(empty.status, "");
    EXPECT_EQ(empty.colors, Json::array());
    EXPECT_EQ(empty.items, Json::array());
    const korvo::WarrantyStatus full = korvo::WarrantyStatus::fromJson(
        Json{{"Status", "Active"}, {"color", Json::array({"green", "red"})}, {"items", Json::array({"Basic warranty 3 years"})}});
    EXPECT_EQ(full.status, "Active");
    EXPECT_EQ(full.colors.size(), 2u);
    EXPECT_EQ(full.items.at(0), "Basic warranty 3 years");
    for (const Json &wrong : {Json{{"color", "green"}}, Json{{"items", Json::object()}}, Json{{"Status", 1}},
                              Json::array()})
        EXPECT_THROW(korvo::WarrantyStatus::fromJson(wrong), RecordError) << wrong.dump();
}

TEST_F(AnswerRecordsTest, GlowmothReportFromItsParts)
{
    // The report object supplies title, vin, mileage and the service items, and the mileage number
    // 621 is kept as the text "621". Issues, recalls and warranty are passed in already built.
    const Json reportMap = {{"title", "2017 Buick Enclave Leather"}, {"Service Items", Json::array({"Oil change", "Rotate tires"})},
                            {"Recalls", Json::array()}, {"Upcoming Issues", Json::array()},
                            {"vin", "5GAKRBKD0HJ216562"}, {"mileage", 621}};
    const korvo::GlowmothReport report =
        korvo::GlowmothReport::fromJson({}, reportMap, {}, korvo::WarrantyStatus::fromJson(Json::object()));
    EXPECT_TRUE(report.recalls.empty());
    EXPECT_TRUE(report.issues.empty());
    EXPECT_EQ(report.serviceItems.size(), 2u);
    EXPECT_EQ(report.title, "2017 Buick Enclave Leather");
    EXPECT_EQ(report.mileage, "621");
    EXPECT_EQ(report.vin, "5GAKRBKD0HJ216562");

    // Only Service Items is required in the report object; title, vin and mileage default to empty
    // texts. The issue and recall passed in are kept, one of each.
    const korvo::GlowmothReport withParts = korvo::GlowmothReport::fromJson(
        {korvo::Issue::fromJson(issueEntry())}, Json{{"Service Items", Json::array()}},
        {korvo::Recall::fromJson(recallEntry())}, korvo::WarrantyStatus());
    EXPECT_EQ(withParts.issues.size(), 1u);
    EXPECT_EQ(withParts.recalls.size(), 1u);
    EXPECT_EQ(withParts.title, "");
    EXPECT_EQ(withParts.vin, "");
    EXPECT_EQ(withParts.mileage, "");

    // Refused: Service Items missing, given as a text or as null, a non-text title, and a report
    // that is not an object.
    for (const Json &wrong : {Json::object(), Json{{"Service Items", "x"}}, Json{{"Service Items", nullptr}},
                              Json{{"Service Items", Json::array()}, {"title", 5}}, Json::array()})
        EXPECT_THROW(korvo::GlowmothReport::fromJson({}, wrong, {}, korvo::WarrantyStatus()), RecordError)
            << wrong.dump();
}
