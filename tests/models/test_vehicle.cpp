/*
 * Tests Vehicle's builders and what a vehicle derives from its fields. Each builder
 * (fromUserDecodeR, fromZuluLD, fromMossvaleLD and fromClassicDecode) is fed a JSON map and
 * checked field by field. kZuluFields and kMossvaleFields pair source keys with the members they
 * fill, and expectOnlyTheseSet confirms nothing else was touched. VehicleTest writes a deployment
 * config with a base URL before each test, because logoUrl and logo() build their addresses from
 * it. Later tests cover the logo's year folder and slug, toJson, VIN-based equality and hashing,
 * and the shared decode map.
 */
#include "config/config.h"
#include "models/record_error.h"
#include "models/vehicle.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <unordered_set>
#include <vector>

using korvo::RecordError;
using korvo::Vehicle;
using Json = nlohmann::ordered_json;

namespace {

// Writes the given JSON as the deployment file and reloads the config, so later reads of the base
// URL see it. A test may call it again to replace what SetUp wrote.
void useDeployment(const std::string &json)
{
    korvo::test::writeDeploymentFile(json);
    korvo::reloadConfig();
}

class VehicleTest : public ::testing::Test
{
protected:
    void SetUp() override { useDeployment(R"({"config": {"base_url": "https://b.test/"}})"); }
};

// The stored index of every field a plate builder fills apart from vin, make, year, model.
struct PlateField
{
    const char *key;
    // Member pointer to the Vehicle field this key fills, applied as vehicle.*field in the loops.
    std::optional<std::string> Vehicle::*field;
};

// Trim feeds three fields and Body Class two, so one source key can fill several members. Writing
// such a key repeatedly when building a map only rewrites the same value.
const std::vector<PlateField> kZuluFields = {
    {"Curb Weight", &Vehicle::curbWeight},
    {"Drivetrain", &Vehicle::drivenWheels},
    {"Engine Number of Cylinders", &Vehicle::cylinders},
    {"Fuel Capacity", &Vehicle::fuelCapacity},
    {"Fuel Type - Primary", &Vehicle::fuelTypePrimary},
    {"Trim", &Vehicle::trimText12},
    {"Standard Seating", &Vehicle::standardSeating},
    {"Steering Type", &Vehicle::steeringType},
    {"Transmission Gears", &Vehicle::transmissionGears},
    {"Transmission", &Vehicle::transmissionStyle},
    {"Trim", &Vehicle::trim},
    {"Trim", &Vehicle::trimText18},
    {"Displacement (CC)", &Vehicle::engineSize},
    {"Vehicle Type", &Vehicle::vehicleType},
    {"Body Class", &Vehicle::vehicleSize},
    {"Body Class", &Vehicle::bodyClass},
    {"Plant Country", &Vehicle::plantCountry},
    {"Doors", &Vehicle::doors},
    {"Manufacturer Name", &Vehicle::manufacturer},
};

// Unlike the Zulu list, this one fills engine and leaves curbWeight out.
const std::vector<PlateField> kMossvaleFields = {
    {"Drive Type", &Vehicle::drivenWheels},
    {"Cylinders", &Vehicle::cylinders},
    {"Transmission Gears", &Vehicle::transmissionGears},
    {"Transmission Type", &Vehicle::transmissionStyle},
    {"Trim", &Vehicle::trim},
    {"Engine", &Vehicle::engine},
    {"Engine Size", &Vehicle::engineSize},
    {"Body Type", &Vehicle::vehicleType},
    {"Number of doors", &Vehicle::doors},
    {"Manufacturer", &Vehicle::manufacturer},
};

// Every text field that is neither set by the builder under test nor listed.
void expectOnlyTheseSet(const Vehicle &vehicle, const std::vector<std::optional<std::string> Vehicle::*> &set)
{
    // Walks every stored index and skips those where textField gives nullptr. The two spare maps
    // are checked after the loop.
    for (int index = 1; index <= Vehicle::kFieldCount; ++index) {
        const auto *field = vehicle.textField(index);
        if (!field)
            continue;
        bool listed = false;
        for (const auto member : set)
            listed = listed || &(vehicle.*member) == field;
        if (!listed) {
            EXPECT_FALSE(field->has_value()) << "field " << index << " should stay none";
        }
    }
    EXPECT_FALSE(vehicle.spareMap30.has_value());
    EXPECT_FALSE(vehicle.spareMap43.has_value());
}

} // namespace

TEST_F(VehicleTest, TextFieldsFollowTheStoredOrder)
{
    Vehicle vehicle;
    EXPECT_EQ(vehicle.textField(1), &vehicle.vin);
    EXPECT_EQ(vehicle.textField(2), &vehicle.spare2);
    EXPECT_EQ(vehicle.textField(12), &vehicle.trimText12);
    EXPECT_EQ(vehicle.textField(19), &vehicle.make);
    EXPECT_EQ(vehicle.textField(20), &vehicle.year);
    EXPECT_EQ(vehicle.textField(29), &vehicle.model);
    EXPECT_EQ(vehicle.textField(31), &vehicle.logoUrl);
    EXPECT_EQ(vehicle.textField(41), &vehicle.spare41);
    // 0 and -1 lie outside the numbering; 30 and 42 to 44 give no text field either.
    for (int index : {0, 30, 42, 43, 44, -1})
        EXPECT_EQ(vehicle.textField(index), nullptr) << index;
    int texts = 0;
    for (int index = 1; index <= Vehicle::kFieldCount; ++index)
        texts += vehicle.textField(index) != nullptr;
    EXPECT_EQ(texts, 40);
}

TEST_F(VehicleTest, FromUserDecodeRReadsTheFlatMapAndSharesIt)
{
    auto map = std::make_shared<Json>(Json{{"vin", "5GAKRBKD0HJ216562"}, {"year", 2017}, {"make", "Land Rover"},
                                           {"model", "Defender"}, {"trim", "SE"}, {"engine_size", "3.0"},
                                           {"transmission_style", "Automatic"}, {"drive_type", "AWD"},
                                           {"vehicle_type", "SUV"}, {"valid", true}, {"body_type", 4}});
    // year arrives as a number and is stored as text. body_type holds a number, yet nothing throws
    // and expectOnlyTheseSet finds no other field set, so it is not read into a text field.
    const Vehicle vehicle = Vehicle::fromUserDecodeR(map);
    EXPECT_EQ(vehicle.vin, "5GAKRBKD0HJ216562");
    EXPECT_EQ(vehicle.year, "2017");
    EXPECT_EQ(vehicle.make, "Land Rover");
    EXPECT_EQ(vehicle.model, "Defender");
    EXPECT_EQ(vehicle.trim, "SE");
    EXPECT_EQ(vehicle.engineSize, "3.0");
    EXPECT_EQ(vehicle.transmissionStyle, "Automatic");
    EXPECT_EQ(vehicle.drivenWheels, "AWD");
    EXPECT_EQ(vehicle.vehicleType, "SUV");
    // The address is the base URL plus the make lower-cased, with its space turned into a hyphen.
    EXPECT_EQ(vehicle.logoUrl, "https://b.test/public/logos/land-rover.png");
    EXPECT_EQ(vehicle.decodeMap, map) << "the very map, not a copy";
    expectOnlyTheseSet(vehicle, {&Vehicle::vin, &Vehicle::year, &Vehicle::make, &Vehicle::model, &Vehicle::trim,
                                 &Vehicle::engineSize, &Vehicle::transmissionStyle, &Vehicle::drivenWheels,
                                 &Vehicle::vehicleType, &Vehicle::logoUrl});

    // Erasing through the caller's pointer shows through the vehicle, so the map is shared, not
    // copied.
    map->erase("valid");
    EXPECT_FALSE(vehicle.decodeMap->contains("valid"));
}

TEST_F(VehicleTest, FromUserDecodeRLeavesAbsentAndNullKeysNone)
{
    // A plain Json is also accepted. Null and absent keys both leave fields unset, yet the stored
    // map keeps all three keys, nulls included.
    const Vehicle vehicle = Vehicle::fromUserDecodeR(Json{{"make", "Ford"}, {"model", nullptr}, {"year", nullptr}});
    EXPECT_EQ(vehicle.make, "Ford");
    EXPECT_FALSE(vehicle.model);
    EXPECT_FALSE(vehicle.year);
    EXPECT_FALSE(vehicle.vin);
    EXPECT_FALSE(vehicle.trim);
    ASSERT_TRUE(vehicle.decodeMap);
    EXPECT_EQ(vehicle.decodeMap->size(), 3u);
}

TEST_F(VehicleTest, FromUserDecodeRTakesAnyYearInItsTextForm)
{
    const std::vector<std::pair<Json, std::string>> cases = {
        {Json(2017), "2017"}, {Json("2017"), "2017"}, {Json(2017.5), "2017.5"}, {Json(true), "true"}};
    for (const auto &[year, text] : cases)
        EXPECT_EQ(Vehicle::fromUserDecodeR(Json{{"year", year}}).year, text) << year.dump();
}

TEST_F(VehicleTest, BuildersFailOnAValueOfTheWrongKind)
{
    // Every other field read from the flat map must be a string, so a number, bool, array or
    // object fails, as does a map that is not an object.
    const std::vector<Json> flat = {
        Json{{"make", 5}}, Json{{"model", Json::array()}}, Json{{"vin", Json::object()}}, Json{{"trim", false}},
        Json{{"engine_size", 3.5}}, Json{{"drive_type", 1}}, Json{{"vehicle_type", 1}},
        Json{{"transmission_style", 1}}, Json::array(), Json("text"), Json(),
    };
    for (const Json &map : flat)
        EXPECT_THROW(Vehicle::fromUserDecodeR(map), RecordError) << map.dump();
    EXPECT_THROW(Vehicle::fromUserDecodeR(Vehicle::SharedMap()), RecordError);

    // Unlike the flat map's year, Zulu's Model Year must be text.
    const std::vector<Json> zulu = {Json{{"Trim", 5}}, Json{{"Model Year", 2017}}, Json{{"VIN", 1}},
                                    Json{{"Make", Json::array()}}, Json::array()};
    for (const Json &map : zulu)
        EXPECT_THROW(Vehicle::fromZuluLD(map), RecordError) << map.dump();

    // Mossvale rejects non-string engine, make and model names, yet its year may be a number, as a
    // later test shows.
    const std::vector<Json> mossvale = {Json{{"Engine", 5}}, Json{{"makeName", 1}}, Json{{"modelName", true}},
                                        Json("x")};
    for (const Json &map : mossvale)
        EXPECT_THROW(Vehicle::fromMossvaleLD(map), RecordError) << map.dump();

    for (const Json &map : {Json{{"make", 1}}, Json{{"vin", 1}}, Json::array()})
        EXPECT_THROW(Vehicle::fromClassicDecode(map), RecordError) << map.dump();
}

TEST_F(VehicleTest, ZuluWithOnlyVinAndMakeFillsNotAvailable)
{
    const Vehicle vehicle = Vehicle::fromZuluLD(Json{{"VIN", "1HGCM82633A004352"}, {"Make", "Alfa Romeo"}});
    EXPECT_EQ(vehicle.vin, "1HGCM82633A004352");
    EXPECT_EQ(vehicle.make, "Alfa Romeo");
    // A missing year and model become empty text, while every other listed Zulu field becomes N/A.
    EXPECT_EQ(vehicle.year, "");
    EXPECT_EQ(vehicle.model, "");
    for (const auto &[key, field] : kZuluFields)
        EXPECT_EQ(vehicle.*field, "N/A") << key;
    // The plate builders store the make lower-cased with its space percent-encoded instead of
    // hyphenated.
    EXPECT_EQ(vehicle.logoUrl, "https://b.test/public/logos/alfa%20romeo.png");
    EXPECT_FALSE(vehicle.decodeMap);
    EXPECT_FALSE(vehicle.engine) << "Zulu has no engine field";
}

TEST_F(VehicleTest, ZuluReadsEveryKeyOfItsColumn)
{
    Json map = {{"VIN", "V"}, {"Make", "Honda"}, {"Model Year", "2003"}, {"Model", "Accord"}};
    for (const auto &[key, field] : kZuluFields)
        map[key] = std::string("value of ") + key;
    const Vehicle vehicle = Vehicle::fromZuluLD(map);
    for (const auto &[key, field] : kZuluFields)
        EXPECT_EQ(vehicle.*field, std::string("value of ") + key) << key;
    EXPECT_EQ(vehicle.year, "2003");
    EXPECT_EQ(vehicle.model, "Accord");
}

TEST_F(VehicleTest, MossvaleWithoutYearGivesNotAvailableAndTheNormalLogo)
{
    const Vehicle vehicle = Vehicle::fromMossvaleLD(Json{{"vin", "V1"}, {"makeName", "Aston Martin"}});
    // Mossvale turns a missing year into N/A, where Zulu leaves it empty.
    EXPECT_EQ(vehicle.year, "N/A");
    EXPECT_EQ(vehicle.model, "");
    for (const auto &[key, field] : kMossvaleFields)
        EXPECT_EQ(vehicle.*field, "N/A") << key;
    EXPECT_FALSE(vehicle.curbWeight) << "Mossvale has no curb weight";
    EXPECT_EQ(vehicle.logoUrl, "https://b.test/public/logos/aston%20martin.png");
    // logoUrl keeps the builder's encoded space, while logo() recomputes the address with a
    // hyphen, so the two differ.
    EXPECT_EQ(vehicle.logo(), "https://b.test/public/logos/aston-martin.png");
}

TEST_F(VehicleTest, MossvaleReadsEveryKeyOfItsColumnAndAnyYear)
{
    Json map = {{"vin", "V"}, {"makeName", "Kia"}, {"modelName", "Rio"}, {"year", 2019}};
    for (const auto &[key, field] : kMossvaleFields)
        map[key] = std::string("value of ") + key;
    const Vehicle vehicle = Vehicle::fromMossvaleLD(map);
    for (const auto &[key, field] : kMossvaleFields)
        EXPECT_EQ(vehicle.*field, std::string("value of ") + key) << key;
    EXPECT_EQ(vehicle.year, "2019");
    EXPECT_EQ(vehicle.make, "Kia");
    EXPECT_EQ(vehicle.model, "Rio");
}

TEST_F(VehicleTest, PlateBuildersTreatNullLikeAbsent)
{
    // A null value is handled like an absent key: vin falls back to empty text and trim to N/A.
    const Vehicle zulu = Vehicle::fromZuluLD(Json{{"VIN", nullptr}, {"Trim", nullptr}});
    EXPECT_EQ(zulu.vin, "");
    EXPECT_EQ(zulu.trim, "N/A");
    const Vehicle mossvale = Vehicle::fromMossvaleLD(Json{{"year", nullptr}});
    EXPECT_EQ(mossvale.year, "N/A");
}

TEST_F(VehicleTest, ClassicDecodeLeavesLogoAndTrimNone)
{
    auto map = std::make_shared<Json>(Json{{"vin", "12345678"}, {"make", "Ford"}, {"year", 1965}, {"model", "Mustang"}});
    const Vehicle vehicle = Vehicle::fromClassicDecode(map);
    EXPECT_EQ(vehicle.vin, "12345678");
    EXPECT_EQ(vehicle.make, "Ford");
    EXPECT_EQ(vehicle.year, "1965");
    EXPECT_EQ(vehicle.model, "Mustang");
    // Only the four core fields are set, so logoUrl and trim stay unset, and toJson writes them as
    // null.
    EXPECT_FALSE(vehicle.logoUrl);
    EXPECT_FALSE(vehicle.trim);
    EXPECT_EQ(vehicle.decodeMap, map);
    const Json json = vehicle.toJson();
    EXPECT_TRUE(json.at("logoUrl").is_null());
    EXPECT_TRUE(json.at("trim").is_null());
    expectOnlyTheseSet(vehicle, {&Vehicle::vin, &Vehicle::make, &Vehicle::year, &Vehicle::model});

    // An empty object is valid input and turns each core field into empty text instead of leaving
    // it unset.
    const Vehicle empty = Vehicle::fromClassicDecode(Json::object());
    EXPECT_EQ(empty.vin, "");
    EXPECT_EQ(empty.make, "");
    EXPECT_EQ(empty.year, "");
    EXPECT_EQ(empty.model, "");
}

TEST_F(VehicleTest, LogoFolderFollowsTheYear)
{
    // Only a year that reads as a whole number no greater than 1981 selects the classicVehicle
    // folder. 1982, empty text, N/A, the decimal 1981.0 and no year at all use the normal folder.
    // The make's space becomes a hyphen, and its own hyphen is kept.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"1981", "https://b.test/public/logos/classicVehicle/mercedes-benz-amg.png"},
        {"1982", "https://b.test/public/logos/mercedes-benz-amg.png"},
        {"1950", "https://b.test/public/logos/classicVehicle/mercedes-benz-amg.png"},
        {"2024", "https://b.test/public/logos/mercedes-benz-amg.png"},
        {"", "https://b.test/public/logos/mercedes-benz-amg.png"},
        {"N/A", "https://b.test/public/logos/mercedes-benz-amg.png"},
        {"1981.0", "https://b.test/public/logos/mercedes-benz-amg.png"},
        {std::nullopt, "https://b.test/public/logos/mercedes-benz-amg.png"},
    };
    for (const auto &[year, expected] : cases) {
        Vehicle vehicle;
        vehicle.make = "Mercedes-Benz AMG";
        vehicle.year = year;
        EXPECT_EQ(vehicle.logo(), expected) << year.value_or("none");
    }
}

TEST_F(VehicleTest, SlugsLowerCaseBeyondAscii)
{
    Vehicle vehicle;
    // A capital outside ASCII is lower-cased like the rest, and its UTF-8 bytes are then
    // percent-encoded.
    vehicle.make = "ŠKODA Auto";
    vehicle.year = "2020";
    EXPECT_EQ(vehicle.logo(), "https://b.test/public/logos/%C5%A1koda-auto.png");
}

TEST_F(VehicleTest, ToJsonHasExactlyTheTenKeysInOrder)
{
    // Built from Zulu so that vehicleSize holds N/A and logoUrl is set, showing both reach the
    // output.
    const Vehicle vehicle = Vehicle::fromZuluLD(Json{{"VIN", "V"}, {"Make", "Ford"}});
    const Json json = vehicle.toJson();
    std::vector<std::string> keys;
    for (const auto &[key, value] : json.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"vin", "make", "year", "model", "trim", "engineSize", "vehicleType",
                                              "vehicleSize", "drivenWheels", "logoUrl"}));
    EXPECT_EQ(json.at("vehicleSize"), "N/A");
    EXPECT_EQ(json.at("logoUrl"), "https://b.test/public/logos/ford.png");
}

TEST_F(VehicleTest, EqualityAndHashFollowTheVin)
{
    Vehicle a;
    a.vin = "SAME";
    a.make = "Ford";
    Vehicle b;
    b.vin = "SAME";
    b.make = "Toyota";
    Vehicle c;
    c.vin = "OTHER";
    // Equality and hash use only vin, so a and b, which differ in make, count as one element of
    // the set, and c is the second.
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(std::hash<Vehicle>()(a), std::hash<Vehicle>()(b));
    std::unordered_set<Vehicle> set = {a, b, c};
    EXPECT_EQ(set.size(), 2u);
    EXPECT_EQ(Vehicle(), Vehicle()) << "two vehicles without a VIN are equal";
}

TEST_F(VehicleTest, TextForm)
{
    Vehicle vehicle;
    vehicle.vin = "V1";
    vehicle.make = "Ford";
    vehicle.year = "1999";
    // An unset field prints as null.
    EXPECT_EQ(vehicle.toString(), "Vehicle(vin: V1, make: Ford, year: 1999, model: null)");
}

TEST_F(VehicleTest, IncorrectVinVehicleHasOnlyItsVin)
{
    Vehicle vehicle;
    vehicle.vin = "incorrect";
    expectOnlyTheseSet(vehicle, {&Vehicle::vin});
    EXPECT_FALSE(vehicle.decodeMap);
}

TEST_F(VehicleTest, CopiesShareTheDecodeMap)
{
    const Vehicle original = Vehicle::fromUserDecodeR(Json{{"make", "Ford"}, {"valid", true}});
    const Vehicle copy = original;
    // decodeMap points to a mutable map even inside a const vehicle, and the copy holds the same
    // pointer, so the erase shows in both.
    original.decodeMap->erase("valid");
    EXPECT_FALSE(copy.decodeMap->contains("valid"));
}

TEST_F(VehicleTest, MissingBaseUrlGivesARelativeLogoAddress)
{
    // Replaces the config written by SetUp. With no base_url, both the stored logoUrl and logo()
    // give a relative address.
    useDeployment(R"({"config": {}})");
    const Vehicle vehicle = Vehicle::fromUserDecodeR(Json{{"make", "Ford"}});
    EXPECT_EQ(vehicle.logoUrl, "public/logos/ford.png");
    EXPECT_EQ(vehicle.logo(), "public/logos/ford.png");
}
