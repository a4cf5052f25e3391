// Every answer reader, fed a good input with a list nested 10^5 levels deep in
// place of each of its values in turn, through the parser every answer takes:
// the parser refuses each such input; nested as deep as the parser lets
// through, the reader reads or refuses it with a RecordError, and nothing else.

#include "config/config.h"
#include "models/classic_vehicle.h"
#include "models/credit.h"
#include "models/glowmoth_report.h"
#include "models/order.h"
#include "models/record_error.h"
#include "models/report.h"
#include "models/suggestion.h"
#include "models/user.h"
#include "models/vehicle.h"
#include "tests/support/answer_shapes.h"
#include "tests/support/test_support.h"
#include "utils/bounded_json.h"
#include "utils/data_and_patterns.h"
#include "utils/http_client.h"
#include "utils/user_decode_r_parser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace {

namespace deep_answers {

using Json = nlohmann::ordered_json;

// One reader under test: name labels failure messages, good is an input it must accept, and read
// runs the reader. Where the type has an output step, read also runs that step, so an exception
// raised while writing out is caught too.
struct Reader
{
    const char *name;
    Json good;
    std::function<void(const Json &)> read;
};

std::vector<Reader> readers()
{
    using namespace korvo;
    // Builds an answer with every section in UserDecodeRParser::kSections, each an object with one
    // fact.
    const Json sections = [] {
        Json answer = Json::object();
        for (const char *section : UserDecodeRParser::kSections)
            answer[section] = Json::object({{"fact", "value"}});
        // Adds a VIN under intro, creating intro as an object if kSections does not already hold
        // it.
        answer["intro"]["vin"] = "5GAKRBKD0HJ216562";
        return answer;
    }();
    // Each lambda discards its result, because only whether it throws, and what it throws, matters
    // to the test.
    return {
        {"Credit", Json{{"price", "9.99"}, {"name", "Single"}, {"nos", "1"}, {"currency_sign", "$"}, {"code", "P1"}},
         [](const Json &j) { (void)Credit::fromJson(j).toString(); }},
        {"Order",
         Json{{"vin", "1FTFW1E50NFA00001"}, {"order_status", "paid"}, {"cdt", "2024-01-01"}, {"name", "Single"},
              {"price", "9.99"}, {"nos", "5"}, {"used", "2"}, {"decode", {{"make", "Ford"}, {"year", "2020"}}}},
         [](const Json &j) { (void)Order::fromJson(j); }},
        {"ClassicVehicle",
         Json{{"vin", "1965FORD12"}, {"year", "1965"}, {"make", "Ford"}, {"model", "Mustang"}, {"series", "A"}},
         [](const Json &j) { (void)ClassicVehicle::fromJson(j).toJson().dump(); }},
        {"Suggestion", Json{{"suggestedVin", "A1"}, {"modelYear", "2017"}, {"makeName", "Buick"}},
         [](const Json &j) { (void)Suggestion::fromJson(j).toJson().dump(); }},
        {"Recall",
         Json{{"Consequence", "Crash"}, {"Corrective Action", "Fix"}, {"Date", "2020-01-01"},
              {"Description Defect", "Faulty"}, {"Recall Number", "20V1"}, {"Campaign ID Number", "C1"}},
         [](const Json &j) { (void)Recall::fromJson(j); }},
        {"Issue", Json{{"issues", {"Brake", "pads", "$420", "x", "$120 parts", "$300 labour"}}, {"percent", "30%"}},
         [](const Json &j) { (void)Issue::fromJson(j); }},
        {"WarrantyStatus", Json{{"Status", "Active"}, {"color", {"green"}}, {"items", {{{"name", "Basic"}}}}},
         [](const Json &j) { (void)WarrantyStatus::fromJson(j); }},
        {"GlowmothReport", Json{{"title", "2017 Buick Enclave"}, {"Service Items", {{{"name", "Oil"}}}}, {"mileage", 1000}},
         [](const Json &j) { (void)GlowmothReport::fromJson({}, j, {}, WarrantyStatus()); }},
        {"Report",
         Json{{"vin", "5GAKRBKD0HJ216562"}, {"cdt", "2025-01-02 10:00:00"}, {"url", "https://r.test/v"},
              {"download_url", "https://r.test/d"}, {"report_type", "full"},
              {"decode", {{"year", "2017"}, {"make", "Buick"}, {"model", "Enclave"}}}},
         [](const Json &j) { (void)Report::fromJson(j).toJson().dump(); }},
        {"User", Json{{"email", "ada@example.com"}, {"name", "Ada"}, {"phone", "555"}, {"credits", 4}},
         [](const Json &j) { (void)User::fromJson(j).toJson().dump(); }},
        {"Vehicle from a decode", sampleReport().at("decode"),
         [](const Json &j) { (void)Vehicle::fromUserDecodeR(j).toJson().dump(); }},
        {"Vehicle from a plate (Zulu)", Json{{"vin", "5GAKRBKD0HJ216562"}, {"make", "Buick"}, {"year", "2017"}},
         [](const Json &j) { (void)Vehicle::fromZuluLD(j).toJson().dump(); }},
        {"Vehicle from a plate (Mossvale)", Json{{"VIN", "5GAKRBKD0HJ216562"}, {"Make", "Buick"}, {"Year", 2017}},
         [](const Json &j) { (void)Vehicle::fromMossvaleLD(j).toJson().dump(); }},
        {"Vehicle from a classic decode", Json{{"vin", "1965FORD12"}, {"year", 1965}, {"make", "Ford"}, {"model", "M"}},
         [](const Json &j) { (void)Vehicle::fromClassicDecode(j).toJson().dump(); }},
        {"decode-answer flattener", sections,
         [](const Json &j) {
             // makeStructure takes a mutable Json, so the const input is copied first.
             Json answer = j;
             (void)Vehicle::fromUserDecodeR(UserDecodeRParser::makeStructure(answer)).toJson().dump();
         }},
    };
}

// `good` with a list nested `levels` deep in place of the value at `place`.
QByteArray withDeepList(const Json &good, const Json::json_pointer &place, int levels)
{
    // A marker string goes in at place, and after dumping, its quoted text is swapped for the
    // nested list text. The deep list therefore exists only as text and is never built as a Json
    // value.
    Json changed = good;
    // place always comes from good's own leaf paths or their parents, so this replaces a value
    // that already exists.
    changed[place] = "@deep@";
    QByteArray text = QByteArray::fromStdString(changed.dump());
    // The quotes are part of the match, so the marker is replaced as a whole JSON string value.
    text.replace("\"@deep@\"", korvo::test::shapes::deepArrays(levels));
    return text;
}

} // namespace deep_answers

class DeepAnswers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The readers build logo addresses, so each test needs a base address in place.
        korvo::test::writeDeploymentFile(R"({"config": {"base_url": "https://b.test/"}})");
        korvo::reloadConfig();
    }
};

} // namespace

TEST_F(DeepAnswers, EachReaderGetsNoMoreThanTheParserLetsThroughAndCopesWithThat)
{
    using namespace deep_answers;
    // The nesting limit that parseJson enforces by default, taken from a default-constructed
    // JsonBounds.
    const int deepest = korvo::JsonBounds{}.depth;
    for (const Reader &reader : readers()) {
        // If a reader refused its own good input, every deep check below would mean nothing, so
        // this stops the reader at once.
        ASSERT_NO_THROW(reader.read(reader.good)) << reader.name << ": the good input reads";
        int places = 0;
        // flatten maps each leaf to its pointer path. For the order input, one entry is
        // /decode/make.
        const Json leaves = reader.good.flatten();
        for (const auto &[path, leaf] : leaves.items()) {
            // Walks from the leaf up through each ancestor, stopping before the root's empty
            // pointer. /decode/make is tried, then /decode. A parent shared by several leaves is
            // tried once for each of them.
            for (Json::json_pointer place(path); !place.empty(); place = place.parent_pointer()) {
                const std::string where = std::string(reader.name) + " at " + place.to_string();
                ++places;
                // At kReaderLevels deep the parser must refuse with AnswerError, so such an input
                // never reaches a reader.
                EXPECT_THROW(korvo::net::parseJson(withDeepList(reader.good, place, korvo::test::shapes::kReaderLevels)),
                             korvo::net::AnswerError)
                    << where;
                // Inside as many levels as the place's path has steps: the list
                // takes the rest of the bound.
                const std::string steps = place.to_string();
                // Worked case: /decode/make has two slashes, so the list gets deepest minus 2
                // levels, and the two enclosing levels fill the rest of the bound.
                const int levels = deepest - int(std::count(steps.begin(), steps.end(), '/'));
                // This parse has no try around it, so an AnswerError here fails the test. The
                // input exactly at the bound must get through.
                const Json allowed = korvo::net::parseJson(withDeepList(reader.good, place, levels));
                // The reader may refuse with RecordError. Any other exception escapes and fails
                // the test.
                try {
                    reader.read(allowed);
                } catch (const korvo::RecordError &) {
                }
                // One level past the bound must be refused, which pins the bound from both sides.
                EXPECT_THROW(korvo::net::parseJson(withDeepList(reader.good, place, levels + 1)), korvo::net::AnswerError)
                    << where << ": one level past the bound";
            }
        }
        // places counts the positions tried. If it is zero, the loops checked nothing for this
        // reader.
        EXPECT_GT(places, 0) << reader.name;
    }
}
