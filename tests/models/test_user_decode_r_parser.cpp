/*
 * Checks UserDecodeRParser::makeStructure, which turns a sectioned decode answer into one flat
 * ordered map. Each test starts from emptyAnswer, fills a few sections, and reads the result's key
 * order through keysOf and positionOf, because the order of the flat map is part of the contract.
 * The tests fix where each key lands and which value wins when a key repeats. They also fix which
 * entries are erased from the caller's answer as a side effect, and that a malformed answer throws
 * RecordError.
 */
#include "models/record_error.h"
#include "utils/user_decode_r_parser.h"

#include "tests/models/json_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using korvo::RecordError;
using korvo::UserDecodeRParser;
using Json = nlohmann::ordered_json;
using korvo::test::keysOf;

namespace {

// An answer with every section present and empty, ready to be filled by a test.
Json emptyAnswer()
{
    Json answer = Json::object();
    for (const char *section : UserDecodeRParser::kSections)
        answer[section] = Json::object();
    return answer;
}

// Returns the zero-based place of key in the map's insertion order. When the key is absent it
// returns the largest std::size_t, which no expected position can match, so a missing key fails
// the comparison.
std::size_t positionOf(const Json &map, const std::string &key)
{
    std::size_t index = 0;
    for (const auto &[name, value] : map.items()) {
        if (name == key)
            return index;
        ++index;
    }
    return static_cast<std::size_t>(-1);
}

// The fourteen keys the tests expect at the head of every flat map, in this order. A key no
// section supplies still appears here, as null.
const std::vector<std::string> kFixedKeys = {
    "vin",          "year",      "make",      "model",         "trim",         "engine_size",  "transmission_style",
    "drive_type",   "vehicle_type", "body_type", "fuel_type",  "fuel_capacity", "city_mileage", "highway_mileage",
};

} // namespace

TEST(UserDecodeRParser, EmptySectionsGiveTheFixedKeysAsNullThenErrorCode)
{
    Json answer = emptyAnswer();
    const Json flat = UserDecodeRParser::makeStructure(answer);
    auto expected = kFixedKeys;
    expected.push_back("error_code");
    EXPECT_EQ(keysOf(flat), expected);
    for (const auto &[key, value] : flat.items())
        EXPECT_TRUE(value.is_null()) << key;
}

TEST(UserDecodeRParser, FixedKeysFirstThenSectionsInOrderThenErrorCodeLast)
{
    Json answer = emptyAnswer();
    // intro feeds the fixed vin and the closing error_code; the extra entry shows whether anything
    // else in intro leaks through.
    answer["intro"] = {{"vin", "1FTFW1E50NFA00001"}, {"error_code", "0"}, {"ignored", "x"}};
    answer["basic"] = {{"year", 2022}, {"make", "Ford"}, {"model", "F-150"}, {"trim", "XLT"},
                       {"vehicle_type", "Truck"}, {"body_type", "Pickup"}, {"series", "F"}};
    answer["engine"] = {{"engine_size", "3.5"}, {"engine_model", "EcoBoost"}};
    answer["manufacturer"] = {{"manufacturer", "Ford Motor Company"}};
    answer["transmission"] = {{"transmission_style", "Automatic"}, {"transmission_speed", "10"}};
    answer["dimensions"] = {{"width", "80"}};
    answer["drivetrain"] = {{"drive_type", "4WD"}};
    answer["warranty"] = {{"basic_(duration)", "36 months"}};
    answer["fuel"] = {{"fuel_type", "Gasoline"}, {"fuel_capacity", "26"}, {"city_mileage", "18"},
                      {"highway_mileage", "24"}, {"not_copied", "x"}};

    // Traced order: the fourteen fixed keys sit at indices 0 to 13. series, basic's only non-fixed
    // key, is at 14. One extra key each from engine, manufacturer, transmission, dimensions and
    // warranty fills 15 to 19. error_code is at 20.
    const Json flat = UserDecodeRParser::makeStructure(answer);
    const std::vector<std::string> expected = {
        "vin", "year", "make", "model", "trim", "engine_size", "transmission_style", "drive_type", "vehicle_type",
        "body_type", "fuel_type", "fuel_capacity", "city_mileage", "highway_mileage",
        // basic's own fact, then engine, manufacturer, transmission, dimensions, warranty
        "series", "engine_model", "manufacturer", "transmission_speed", "width", "basic_(duration)", "error_code",
    };
    EXPECT_EQ(keysOf(flat), expected);
    EXPECT_EQ(flat.at("vin"), "1FTFW1E50NFA00001");
    EXPECT_EQ(flat.at("year"), 2022) << "values stay of the kind they came in";
    EXPECT_EQ(flat.at("transmission_style"), "Automatic");
    EXPECT_EQ(flat.at("drive_type"), "4WD");
    EXPECT_EQ(flat.at("fuel_capacity"), "26");
    EXPECT_EQ(flat.at("error_code"), "0");
    EXPECT_FALSE(flat.contains("ignored")) << "intro is not copied whole";
    EXPECT_FALSE(flat.contains("not_copied")) << "fuel is not copied whole";
}

TEST(UserDecodeRParser, FactNamedInSeveralSectionsKeepsItsPlaceWithTheLastValue)
{
    Json answer = emptyAnswer();
    answer["basic"] = {{"make", "Ford"}, {"series", "basic"}};
    answer["manufacturer"] = {{"make", "FORD"}};
    answer["warranty"] = {{"series", "warranty"}};
    // make is fixed, so it stays at index 2 although two sections give it, and manufacturer's
    // later write wins. series first comes from basic, so it takes index 14, and warranty's later
    // value replaces basic's there.
    const Json flat = UserDecodeRParser::makeStructure(answer);
    EXPECT_EQ(positionOf(flat, "make"), 2u);
    EXPECT_EQ(flat.at("make"), "FORD");
    EXPECT_EQ(positionOf(flat, "series"), kFixedKeys.size());
    EXPECT_EQ(flat.at("series"), "warranty");
}

TEST(UserDecodeRParser, TransmissionStyleStandsSeventhAndTheRestOfTransmissionFollowsManufacturer)
{
    Json answer = emptyAnswer();
    answer["manufacturer"] = {{"plant_city", "Dearborn"}};
    answer["transmission"] = {{"transmission", "10R80"}, {"transmission_style", "Automatic"}, {"transmission_speed", "10"}};
    const Json flat = UserDecodeRParser::makeStructure(answer);
    // transmission_style keeps fixed slot 6. plant_city from manufacturer precedes the
    // transmission section's own keys. The key named transmission is copied as an ordinary fact at
    // 15.
    EXPECT_EQ(positionOf(flat, "transmission_style"), 6u);
    EXPECT_EQ(flat.at("transmission_style"), "Automatic");
    EXPECT_EQ(positionOf(flat, "plant_city"), kFixedKeys.size());
    EXPECT_EQ(positionOf(flat, "transmission"), kFixedKeys.size() + 1);
    EXPECT_EQ(positionOf(flat, "transmission_speed"), kFixedKeys.size() + 2);
    EXPECT_FALSE(answer["transmission"].contains("transmission_style")) << "removed from the caller's answer";
}

TEST(UserDecodeRParser, VinInsideBasicReplacesTheIntroVinInPlace)
{
    Json answer = emptyAnswer();
    answer["intro"] = {{"vin", "FROM-INTRO"}};
    answer["basic"] = {{"vin", "FROM-BASIC"}};
    const Json flat = UserDecodeRParser::makeStructure(answer);
    // basic is read after intro, so its vin overwrites the value in slot 0 instead of adding a
    // key.
    EXPECT_EQ(positionOf(flat, "vin"), 0u);
    EXPECT_EQ(flat.at("vin"), "FROM-BASIC");
}

TEST(UserDecodeRParser, ErrorCodeBroughtByASectionTakesTheIntroValueInPlace)
{
    Json answer = emptyAnswer();
    answer["intro"] = {{"error_code", "0"}};
    answer["basic"] = {{"error_code", "section"}, {"series", "x"}};
    const Json flat = UserDecodeRParser::makeStructure(answer);
    // basic's error_code is inserted at 14, ahead of series. Intro's value is written last, and
    // assigning an existing key in an ordered_json keeps its slot, so the key stays at 14 with
    // intro's value.
    EXPECT_EQ(positionOf(flat, "error_code"), kFixedKeys.size());
    EXPECT_EQ(flat.at("error_code"), "0");
    EXPECT_EQ(keysOf(flat).back(), "series");
}

// One row of the removal table: the section to fill, the key placed in it, and whether
// makeStructure erases that key from both the flat map and the caller's answer.
struct RemovalCase
{
    const char *section;
    const char *key;
    bool removed;
};

class UserDecodeRParserRemoval : public ::testing::TestWithParam<RemovalCase>
{
};

TEST_P(UserDecodeRParserRemoval, RemovesOnlyTheNamedEntries)
{
    const RemovalCase c = GetParam();
    Json answer = emptyAnswer();
    answer[c.section][c.key] = std::string(c.section) + "-" + c.key;
    const Json flat = UserDecodeRParser::makeStructure(answer);
    EXPECT_EQ(!flat.contains(c.key), c.removed) << c.section << " " << c.key;
    EXPECT_EQ(!answer[c.section].contains(c.key), c.removed) << "the answer changes in place";
    if (!c.removed) {
        EXPECT_EQ(flat.at(c.key), std::string(c.section) + "-" + c.key);
    }
}

// Removal hangs on the exact pair. engine loses only other, and seven sections lose only others.
// dimensions and suspension keep others, while warranty and braking keep other.
INSTANTIATE_TEST_SUITE_P(Sections, UserDecodeRParserRemoval,
                         ::testing::Values(RemovalCase{"engine", "other", true}, RemovalCase{"engine", "others", false},
                                           RemovalCase{"restraint", "others", true},
                                           RemovalCase{"drivetrain", "others", true},
                                           RemovalCase{"braking", "others", true},
                                           RemovalCase{"seating", "others", true},
                                           RemovalCase{"wheels_and_tires", "others", true},
                                           RemovalCase{"feature", "others", true},
                                           RemovalCase{"comfort", "others", true},
                                           RemovalCase{"dimensions", "others", false},
                                           RemovalCase{"suspension", "others", false},
                                           RemovalCase{"warranty", "other", false},
                                           RemovalCase{"braking", "other", false}));

class UserDecodeRParserMissingSection : public ::testing::TestWithParam<const char *>
{
};

TEST_P(UserDecodeRParserMissingSection, FailsAndLeavesTheAnswerUnchanged)
{
    Json answer = emptyAnswer();
    // engine.other is an entry makeStructure erases, so any edit made before the missing section
    // is detected would break the comparison with before.
    answer["engine"]["other"] = "kept";
    answer.erase(GetParam());
    const Json before = answer;
    EXPECT_THROW(UserDecodeRParser::makeStructure(answer), RecordError);
    EXPECT_EQ(answer, before);
}

TEST_P(UserDecodeRParserMissingSection, FailsWhenTheSectionIsNotAnObject)
{
    for (const Json &wrong : {Json::array({1, 2}), Json("text"), Json(7), Json()}) {
        Json answer = emptyAnswer();
        answer[GetParam()] = wrong;
        EXPECT_THROW(UserDecodeRParser::makeStructure(answer), RecordError) << GetParam() << " = " << wrong.dump();
    }
}

INSTANTIATE_TEST_SUITE_P(AllSections, UserDecodeRParserMissingSection, ::testing::ValuesIn(UserDecodeRParser::kSections),
                         [](const auto &info) { return std::string(info.param); });

TEST(UserDecodeRParser, AnswerThatIsNoObjectFails)
{
    // Each value is a mutable copy because makeStructure edits the answer it is given.
    for (Json wrong : {Json::array(), Json("x"), Json(), Json(3.5)})
        EXPECT_THROW(UserDecodeRParser::makeStructure(wrong), RecordError) << wrong.dump();
}

TEST(UserDecodeRParser, OtherTopLevelKeysAreIgnored)
{
    Json answer = emptyAnswer();
    answer["status"] = "success";
    // A top-level key that is not a section is never read, even when it holds a fixed key such as
    // make.
    answer["extra"] = {{"make", "Nope"}};
    const Json flat = UserDecodeRParser::makeStructure(answer);
    EXPECT_FALSE(flat.contains("status"));
    EXPECT_TRUE(flat.at("make").is_null());
}
