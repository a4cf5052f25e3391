/*
 * Checks the fixed data tables from the data-and-patterns utilities: the flat decode key
 * vocabulary, the sample report with its auction images, the vehicle spec labels, the US state
 * list and the reviews. The suite writes a deployment file and reloads the config once, before any
 * test runs. The sample auction addresses, the review links and the sample vehicle's logo address
 * all take their host from that file. The tests pin counts, order and chosen values, so any edit
 * to a table must change the matching numbers here.
 */
#include "utils/data_and_patterns.h"
#include "config/config.h"
#include "models/vehicle.h"
#include "tests/models/json_keys.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <vector>

using Json = nlohmann::ordered_json;
using korvo::test::keysOf;

namespace {

// The tables are built once per run, so the deployment values must be in place
// before the first test touches them.
class DataTablesTest : public ::testing::Test
{
protected:
    // This runs once for the whole suite, before its first test, which is the only point at which
    // the values can still reach the tables.
    static void SetUpTestSuite()
    {
        // sample_report_image_host feeds the auction image addresses, review_site_url feeds the
        // review URL pattern, and base_url feeds the sample vehicle's logo address.
        korvo::test::writeDeploymentFile(R"({"config": {"base_url": "https://b.test/"},
            "sample_report_image_host": "https://img.test/",
            "review_site_url": "https://reviews.test"})");
        // Without the reload, the file just written would not be read before the tables are first
        // built.
        korvo::reloadConfig();
    }
};

} // namespace

TEST_F(DataTablesTest, VocabularyHas132DistinctKeysFromVinToErrorCode)
{
    // Copying the keys into a set tests that they are distinct: a repeated key shrinks the set
    // below 132 even when the array keeps its length.
    const std::set<std::string_view> distinct(korvo::kFlatDecodeKeys.begin(), korvo::kFlatDecodeKeys.end());
    EXPECT_EQ(distinct.size(), 132u);
    EXPECT_EQ(korvo::kFlatDecodeKeys.front(), "vin");
    // Checking index 6 as well as both ends catches a key added, dropped or moved among the first
    // seven.
    EXPECT_EQ(korvo::kFlatDecodeKeys[6], "transmission_style");
    EXPECT_EQ(korvo::kFlatDecodeKeys.back(), "error_code");
}

TEST_F(DataTablesTest, SampleDecodeHoldsTheVocabularyInOrder)
{
    const Json &sample = korvo::sampleReport();
    // ordered_json keeps insertion order, so this compares both the key names and their order.
    EXPECT_EQ(keysOf(sample), (std::vector<std::string>{"auction", "decode"}));
    const Json &decode = sample.at("decode");
    ASSERT_EQ(decode.size(), 132u);
    std::size_t index = 0;
    int filled = 0;
    // index advances once per entry, so each decode key must sit at the same position it has in
    // kFlatDecodeKeys.
    for (const auto &[key, value] : decode.items()) {
        EXPECT_EQ(key, korvo::kFlatDecodeKeys[index++]);
        ASSERT_TRUE(value.is_string()) << key;
        // Adding the bool counts non-empty values. 29 of the 132 are filled and the rest are empty
        // strings, such as manufacturer and region below.
        filled += !value.get<std::string>().empty();
    }
    EXPECT_EQ(filled, 29);
    EXPECT_EQ(decode.at("manufacturer"), "");
    EXPECT_EQ(decode.at("region"), "");
    EXPECT_EQ(decode.at("make"), "Buick");
    EXPECT_EQ(decode.at("security_system"), "Sentry key / keyless entry / and alarm");
    EXPECT_EQ(decode.at("wheelbase"), "118.9-118.9");
    // Numbers are stored as text, with any currency sign and range form kept as written.
    EXPECT_EQ(decode.at("msrp"), "$43765");
    EXPECT_EQ(decode.at("error_code"), "0");
}

TEST_F(DataTablesTest, SampleAuctionUsesTheDeployedImageHost)
{
    const Json &auction = korvo::sampleReport().at("auction");
    EXPECT_EQ(keysOf(auction), (std::vector<std::string>{"blured", "original", "totalImages"}));
    // Each image address is the deployed image host followed by a fixed path that holds the sample
    // VIN.
    EXPECT_EQ(auction.at("blured"), "https://img.test/Report/auction-decode/5GAKRBKD0HJ216562/blured.jpg");
    EXPECT_EQ(auction.at("original"), "https://img.test/Report/auction-decode/5GAKRBKD0HJ216562/original.jpg");
    // totalImages must be a JSON integer and not text, so a quoted "0" would fail here.
    EXPECT_TRUE(auction.at("totalImages").is_number_integer());
    EXPECT_EQ(auction.at("totalImages"), 0);
}

TEST_F(DataTablesTest, SampleDecodeBuildsTheSampleVehicle)
{
    // The sample goes through the same reader as a live decode answer. The logo address shows
    // base_url joined with public/logos/ and the lowercased make.
    const korvo::Vehicle vehicle = korvo::Vehicle::fromUserDecodeR(korvo::sampleReport().at("decode"));
    EXPECT_EQ(vehicle.vin, "5GAKRBKD0HJ216562");
    EXPECT_EQ(vehicle.year, "2017");
    EXPECT_EQ(vehicle.make, "Buick");
    EXPECT_EQ(vehicle.model, "Enclave Leather");
    EXPECT_EQ(vehicle.trim, "Leather Group");
    EXPECT_EQ(vehicle.engineSize, "3.6");
    EXPECT_EQ(vehicle.drivenWheels, "FWD");
    EXPECT_EQ(vehicle.logoUrl, "https://b.test/public/logos/buick.png");
}

TEST_F(DataTablesTest, VehicleSpecsLabelsStayAsWritten)
{
    const Json &labels = korvo::vehicleSpecsMap();
    // The labels are compared character for character, so any respelling of a label or a key fails
    // this test.
    EXPECT_EQ(labels.size(), 40u);
    EXPECT_EQ(labels.at("abs"), "Anti Breaking System");
    EXPECT_EQ(labels.at("curtainAirbagLocations"), "Curtain Airbag Location");
    EXPECT_EQ(labels.at("highwayMillage"), "Highway Millage");
    EXPECT_EQ(labels.at("standartSeating"), "Standart Seating");
    EXPECT_EQ(labels.at("madein"), "Made in");
    // keysOf returns insertion order, so index 4 and both ends pin the label order.
    const auto keys = keysOf(labels);
    EXPECT_EQ(keys.front(), "vin");
    EXPECT_EQ(keys[4], "engine");
    EXPECT_EQ(keys.back(), "valveTrainDesign");
}

TEST_F(DataTablesTest, UsaStatesAreTheFiftyStatesByName)
{
    const Json &states = korvo::usaStates();
    // ASSERT stops the test here, so front() and back() below never run on a short or empty list.
    ASSERT_EQ(states.size(), 50u);
    EXPECT_EQ(states.front().at("name"), "Alabama");
    EXPECT_EQ(states.back().at("name"), "Wyoming");
    EXPECT_EQ(states.back().at("abbreviation"), "WY");
    std::set<std::string> abbreviations;
    std::string previous;
    for (const Json &state : states) {
        EXPECT_EQ(keysOf(state), (std::vector<std::string>{"name", "abbreviation"}));
        const std::string name = state.at("name");
        const std::string code = state.at("abbreviation");
        // previous starts empty, and an empty string sorts before any name. EXPECT_LT is strict,
        // so the names must rise bytewise with no repeats.
        EXPECT_LT(previous, name);
        previous = name;
        // regex_match must match the whole string, so each code is exactly two capital letters.
        EXPECT_TRUE(std::regex_match(code, std::regex("[A-Z]{2}"))) << code;
        abbreviations.insert(code);
        EXPECT_NE(name, "District of Columbia");
        EXPECT_NE(code, "DC");
    }
    // Fifty distinct codes across fifty states means no two states share a code.
    EXPECT_EQ(abbreviations.size(), 50u);
    const std::vector<std::pair<std::string, std::string>> spotChecks = {
        {"Alaska", "AK"}, {"Arizona", "AZ"}, {"Iowa", "IA"}, {"Maine", "ME"}, {"Maryland", "MD"},
        {"Massachusetts", "MA"}, {"Michigan", "MI"}, {"Mississippi", "MS"}, {"Missouri", "MO"},
        {"Montana", "MT"}, {"Nebraska", "NE"}, {"Nevada", "NV"}, {"Tennessee", "TN"}, {"Texas", "TX"},
    };
    // Each pair only has to appear somewhere in the list, with matching name and code in the same
    // entry. Its position does not matter.
    for (const auto &[name, code] : spotChecks) {
        bool found = false;
        for (const Json &state : states)
            found = found || (state.at("name") == name && state.at("abbreviation") == code);
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(DataTablesTest, ElevenFiveStarReviews)
{
    const Json &reviews = korvo::reviews();
    // ASSERT guards the indexing of locations[i] below, which holds exactly 11 entries.
    ASSERT_EQ(reviews.size(), 11u);
    const std::vector<std::string> locations = {"US", "DO", "BZ", "NG", "GB", "US", "NG", "NG", "KW", "NL", "DE"};
    // The URL must be the deployed review_site_url, then /reviews/, then exactly 24 lowercase
    // hexadecimal characters. Both the dot and the slash are literal.
    const std::regex url("https://reviews\\.test/reviews/[0-9a-f]{24}");
    std::set<std::string> urls;
    int withNewLine = 0;
    for (std::size_t i = 0; i < reviews.size(); ++i) {
        const Json &review = reviews[i];
        EXPECT_EQ(keysOf(review), (std::vector<std::string>{"title", "name", "message", "date", "location", "stars",
                                                            "status", "url"}));
        // Only the review at index 1 has a different date. All the others share one date.
        EXPECT_EQ(review.at("date"), i == 1 ? "Apr 02, 2022" : "Apr 17, 2021") << i;
        EXPECT_EQ(review.at("location"), locations[i]) << i;
        EXPECT_EQ(review.at("stars"), 5);
        EXPECT_TRUE(review.at("stars").is_number_integer());
        EXPECT_EQ(review.at("status"), "Excellent");
        const std::string address = review.at("url");
        // regex_match requires the whole address to match, so nothing may trail the hex id.
        EXPECT_TRUE(std::regex_match(address, url)) << address;
        urls.insert(address);
        for (const char *key : {"title", "name", "message"})
            EXPECT_FALSE(review.at(key).get<std::string>().empty()) << i << " " << key;
        // Counts messages that end in a line break. Requiring at least one shows that trailing
        // line breaks are kept as stored.
        withNewLine += review.at("message").get<std::string>().back() == '\n';
    }
    // The 11 URLs must be distinct, so no two reviews share an id.
    EXPECT_EQ(urls.size(), 11u);
    EXPECT_GT(withNewLine, 0);
}
