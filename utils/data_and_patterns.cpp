/*
 * Builds the fixed JSON tables the app shows without a lookup: a sample vehicle report,
 * specification display labels, the US states and a list of reviews. Each public function keeps
 * its table in a function-local static filled by a lambda on the first call, so the table is built
 * once, concurrent first calls wait for that single build, and every call returns a reference to
 * the same object. The sample report and the reviews read deployment texts at that first build and
 * put addresses together with joinAddress, so a setting changed later in the run is not seen.
 * nlohmann::ordered_json keeps insertion order, so each source array's order is the output's
 * order.
 */
#include "utils/data_and_patterns.h"

#include "config/deployment.h"

#include <string>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

// Reads a top-level deployment text at the moment of the call; callers here call it only inside a
// table's one-time build.
std::string deploymentText(const char *key)
{
    // A missing setting becomes the empty text, which joinAddress then treats as no base at all.
    return DeploymentSettings::current().text(key).value_or(std::string());
}

// `base` followed by `path`, with exactly one "/" between them.
std::string joinAddress(std::string base, std::string_view path)
{
    // Drops every trailing slash, so a base of "host//" becomes "host".
    while (!base.empty() && base.back() == '/')
        base.pop_back();
    // Drops every leading slash, so a path of "/x.jpg" becomes "x.jpg" and the join gives
    // "host/x.jpg" with a single separator.
    while (!path.empty() && path.front() == '/')
        path.remove_prefix(1);
    // With no base the result is the bare path without a leading slash, for example
    // "Report/auction-decode/…/blured.jpg"; both empty gives the empty text.
    if (base.empty())
        return std::string(path);
    return base + "/" + std::string(path);
}

} // namespace

// Holds the keys of the flat decode map in the order a complete answer lists them. The array size
// is fixed at 132: more initializers than that would not compile, and fewer would leave the
// trailing elements as empty views. sampleReport inserts these keys in exactly this order.
const std::array<std::string_view, 132> kFlatDecodeKeys = {
    "vin", "year", "make", "model", "trim", "engine_size", "transmission_style", "drive_type", "vehicle_type",
    "body_type", "fuel_type", "fuel_capacity", "city_mileage", "highway_mileage", "vehicle_age", "ncsa_make",
    "ncsa_model", "ncsa_body_type", "doors", "vehicle_size", "series", "series_2", "pretensioner",
    "engine_description", "engine_number_of_cylinders", "engine_manufacturer", "displacement_(cc)",
    "displacement_(ci)", "displacement_(l)", "engine_head", "engine_model", "engine_power_kw",
    "valve_train_design", "engine_valves", "engine_configuration", "engine_brake_from", "engine_brake_to",
    "engine_aspiration", "engine_horsepower", "automatic_gearbox", "emission_standard", "turbo",
    "cooling_type", "engine_stroke_cycles", "manufacturer", "region", "country", "plant_country_name",
    "plant_city", "address_line_1", "address_line_2", "note", "transmission", "transmission_speed",
    "curtain_air_bag_locations", "front_air_bag_locations", "side_air_bag_locations", "seat_belt_type",
    "gvwr", "width", "length", "height", "wheelbase", "rear_hip_room", "front_hip_room", "rear_shoulder_room",
    "front_shoulder_room", "turning_diameter", "rear_legroom", "front_legroom", "rear_headroom",
    "front_headroom", "cargo_volume", "passenger_volume", "track_rear", "track_front", "axles",
    "rear_brake_type", "front_brake_type", "anti_brake_system", "steering_type", "steering_location",
    "power-steering", "rear_suspension", "front_suspension", "rear_spring_type", "front_spring_type", "msrp",
    "destination_charge", "invoice_price", "interior", "exterior", "standard_seating", "number_of_seat_rows",
    "curb_weight", "number_of_wheels", "wheel_size_front_(inches)", "wheel_size_rear_(inches)",
    "anti_lock_brakes", "tire_pressure_monitoring_system_tpms_type", "power_brakes", "tilt_steering_wheel",
    "security_system", "power_windows", "bed_type", "cab_type", "trailer_type_connection",
    "trailer_body_type", "bus_floor_configuration_type", "bus_type", "custom_motorcycle_type",
    "motorcycle_suspension_type", "motorcycle_chassis_type", "electronic_stability_control_(ESC)",
    "traction_control", "auto_reverse_system_for_windows_and_sunroofs", "keyless_ignition",
    "adaptive_cruise_control_(ACC)", "crash_imminent_braking_(CIB)", "blind_spot_warning_(BSW)",
    "forward_collision_warning_(FCW)", "lane_departure_warning_(LDW)", "backup_camera",
    "dynamic_brake_support_(DBS)", "daytime_running_light_(DRL)", "semiautomatic_headlamp_beam_switching",
    "air_conditioning", "powertrain_(duration)", "basic_(duration)", "basic_(distance)",
    "powertrain_(distance)", "error_code",
};

// Returns an object with "auction" first and "decode" second, matching the shape a real decode
// answer takes.
const Json &sampleReport()
{
    // The lambda runs once; the image host is read here, so only the value current at the first
    // call is used.
    static const Json table = [] {
        const std::string host = deploymentText("sample_report_image_host");
        Json auction = Json::object();
        // Both picture addresses share this folder, which is named after kSampleVin so the images
        // always belong to the sample VIN.
        const std::string pictures = "Report/auction-decode/" + std::string(kSampleVin) + "/";
        // The key "blured" is kept as spelled, since readers of the report look it up under that
        // name.
        auction["blured"] = joinAddress(host, pictures + "blured.jpg");
        auction["original"] = joinAddress(host, pictures + "original.jpg");
        // The image count is a JSON number, unlike the decode values, which are all texts.
        auction["totalImages"] = 0;

        // The values are texts even where they look numeric ("2017", "0"), matching a decode
        // answer's string fields.
        static constexpr std::pair<std::string_view, std::string_view> kFilled[] = {
            {"vin", kSampleVin},
            {"year", "2017"},
            {"make", "Buick"},
            {"model", "Enclave Leather"},
            {"trim", "Leather Group"},
            {"engine_size", "3.6"},
            {"transmission_style", "Automatic"},
            {"drive_type", "FWD"},
            {"vehicle_type", "Truck"},
            {"body_type", "SUV 4D"},
            {"fuel_type", "Gasoline"},
            {"city_mileage", "17 miles/gallon"},
            {"highway_mileage", "24 miles/gallon"},
            {"doors", "4"},
            {"engine_description", "3.6L V6 DI"},
            {"engine_number_of_cylinders", "6"},
            {"displacement_(ci)", "220"},
            {"country", "United States"},
            {"gvwr", "4724"},
            {"wheelbase", "118.9-118.9"},
            {"power-steering", "Standard"},
            {"msrp", "$43765"},
            {"anti_lock_brakes", "All Wheel Std"},
            {"power_brakes", "Standard"},
            {"tilt_steering_wheel", "Standard"},
            {"security_system", "Sentry key / keyless entry / and alarm"},
            {"power_windows", "Standard"},
            {"air_conditioning", "Standard"},
            {"error_code", "0"},
        };
        // Every key first gets the empty text, so the object holds all of kFlatDecodeKeys in
        // vocabulary order before any value is filled.
        Json decode = Json::object();
        for (const auto key : kFlatDecodeKeys)
            decode[std::string(key)] = "";
        // Assigning to a key already present in an ordered_json replaces its value in place
        // without moving it, so the filled entries keep their vocabulary positions. A key missing
        // from kFlatDecodeKeys would instead be appended after the others.
        for (const auto &[key, value] : kFilled)
            decode[std::string(key)] = std::string(value);

        // Both parts are moved in, not copied, since the local objects are no longer needed once
        // the lambda returns.
        Json report = Json::object();
        report["auction"] = std::move(auction);
        report["decode"] = std::move(decode);
        return report;
    }();
    // The reference stays valid until the program ends; a caller that needs a changed report must
    // copy it first.
    return table;
}

// Maps lower camel case specification keys to their labels, in the order of kLabels.
const Json &vehicleSpecsMap()
{
    static const Json table = [] {
        // Labels are kept exactly as written, spelling included; a key listed twice would keep its
        // first position and take the later label.
        static constexpr std::pair<std::string_view, std::string_view> kLabels[] = {
            {"vin", "VIN"},
            {"make", "Make"},
            {"year", "Year"},
            {"model", "Model"},
            {"engine", "Displacement (CC)"},
            {"engineSize", "Displacement (L)"},
            {"trim", "Trim"},
            {"trimVariations", "Trim Variations"},
            {"shortTrim", "Short Trim"},
            {"vehicleType", "Vehicle Type"},
            {"vehicleSize", "Vehicle Size"},
            {"vehicleCategory", "Vehicle Category"},
            {"madein", "Made in"},
            {"doors", "Doors"},
            {"manufacturer", "Manufacturer"},
            {"abs", "Anti Breaking System"},
            {"curbWeight", "Curb Weight"},
            {"drivenWheels", "Driven Wheels"},
            {"engineCylinders", "Engine Cylinders"},
            {"fuelCapacity", "Fuel Capacity"},
            {"highwayMillage", "Highway Millage"},
            {"overallHeight", "Overall Height"},
            {"overallLength", "Overall Length"},
            {"overallWidth", "Overall Width"},
            {"standartSeating", "Standart Seating"},
            {"steeringType", "Steering Type"},
            {"transGears", "Transmission Gears"},
            {"transType", "Transmission Type"},
            {"engineModel", "Engine Model"},
            {"coolingType", "Cooling Type"},
            {"curtainAirbagLocations", "Curtain Airbag Location"},
            {"engineBrakeHpFrom", "Engine Brake Hp From"},
            {"engineBrakeHpTo", "Engine Brake Hp To"},
            {"engineConfiguration", "Engine Configuration"},
            {"engineManufacturer", "Engine Manufacturer"},
            {"enginePowerKw", "Engine Power KW"},
            {"seatBeltType", "Seat Belt Type"},
            {"tpmsType", "TPMS Type"},
            {"tpms", "TPMS"},
            {"valveTrainDesign", "Valve Train Design"},
        };
        // Built as an object, not an array, so a label is found by key in one lookup.
        Json map = Json::object();
        for (const auto &[key, label] : kLabels)
            map[std::string(key)] = std::string(label);
        return map;
    }();
    return table;
}

// Returns an array rather than a map, so the alphabetical order by name survives wherever the list
// is shown.
const Json &usaStates()
{
    static const Json table = [] {
        static constexpr std::pair<std::string_view, std::string_view> kStates[] = {
            {"Alabama", "AL"},        {"Alaska", "AK"},         {"Arizona", "AZ"},       {"Arkansas", "AR"},
            {"California", "CA"},     {"Colorado", "CO"},       {"Connecticut", "CT"},   {"Delaware", "DE"},
            {"Florida", "FL"},        {"Georgia", "GA"},        {"Hawaii", "HI"},        {"Idaho", "ID"},
            {"Illinois", "IL"},       {"Indiana", "IN"},        {"Iowa", "IA"},          {"Kansas", "KS"},
            {"Kentucky", "KY"},       {"Louisiana", "LA"},      {"Maine", "ME"},         {"Maryland", "MD"},
            {"Massachusetts", "MA"},  {"Michigan", "MI"},       {"Minnesota", "MN"},     {"Mississippi", "MS"},
            {"Missouri", "MO"},       {"Montana", "MT"},        {"Nebraska", "NE"},      {"Nevada", "NV"},
            {"New Hampshire", "NH"},  {"New Jersey", "NJ"},     {"New Mexico", "NM"},    {"New York", "NY"},
            {"North Carolina", "NC"}, {"North Dakota", "ND"},   {"Ohio", "OH"},          {"Oklahoma", "OK"},
            {"Oregon", "OR"},         {"Pennsylvania", "PA"},   {"Rhode Island", "RI"},  {"South Carolina", "SC"},
            {"South Dakota", "SD"},   {"Tennessee", "TN"},      {"Texas", "TX"},         {"Utah", "UT"},
            {"Vermont", "VT"},        {"Virginia", "VA"},       {"Washington", "WA"},    {"West Virginia", "WV"},
            {"Wisconsin", "WI"},      {"Wyoming", "WY"},
        };
        Json list = Json::array();
        for (const auto &[name, abbreviation] : kStates) {
            // Each entry is an object with "name" first and "abbreviation" second.
            Json state = Json::object();
            state["name"] = std::string(name);
            state["abbreviation"] = std::string(abbreviation);
            list.push_back(std::move(state));
        }
        return list;
    }();
    return table;
}

// Builds the review list in kRows order, adding the same star count and status to every entry and
// deriving each address from the row's id.
const Json &reviews()
{
    static const Json table = [] {
        // The fields are string_views over literals, which lets kRows be constexpr; each is copied
        // into a std::string when the JSON is built.
        struct Row
        {
            std::string_view title;
            std::string_view name;
            std::string_view message;
            std::string_view date;
            std::string_view location;
            std::string_view id;
        };
        static constexpr Row kRows[] = {
            {"Saved me from a bad purchase", "Marcus T.",
             "The seller swore the car had never been in an accident. The report listed a front-end collision two "
             "years ago and a salvage auction. I walked away and found a cleaner one the next week.",
             "Apr 17, 2021", "US", "6079a3e1f2c84b0a9d15e3c7"},
            {"Quick and easy", "Rosa Jimenez",
             "I typed in the VIN and had the whole history in a couple of minutes. Clear layout, nothing hidden "
             "behind extra payments.\n",
             "Apr 02, 2022", "DO", "6247f0c8a1b2d3e4f5061728"},
            {"Worth every cent", "Kevin Arnold",
             "Bought two reports for cars I was comparing. The mileage records on one of them did not add up, "
             "which made the choice easy.",
             "Apr 17, 2021", "BZ", "6079a41b5c6d7e8f90a1b2c3"},
            {"Very detailed report", "Chinedu Okafor",
             "More information than I expected: previous owners, service visits, even the auction photos. I "
             "will use it again before my next purchase.\n",
             "Apr 17, 2021", "NG", "6079a45ad4e5f60718293a4b"},
            {"Helpful support team", "Eleanor Price",
             "I entered the wrong VIN by mistake and the support team sorted it out the same afternoon. Friendly "
             "and patient.",
             "Apr 17, 2021", "GB", "6079a48f1a2b3c4d5e6f7081"},
            {"Great tool for dealers", "Jason Whitfield",
             "We check every trade-in with it now. The reports are easy to share with customers and they trust "
             "what they see.",
             "Apr 17, 2021", "US", "6079a4c392a3b4c5d6e7f809"},
            {"Honest information", "Adaeze Nwosu",
             "The odometer reading in the report matched the service book exactly, so I bought the car with "
             "confidence. Thank you.\n",
             "Apr 17, 2021", "NG", "6079a4f7b8c9dae0f1021324"},
            {"Found a hidden title problem", "Emeka Chukwu",
             "The car looked perfect, but the report showed a rebuilt title from another state. That alone saved "
             "me a lot of money.",
             "Apr 17, 2021", "NG", "6079a52c3d4e5f60718293a5"},
            {"Simple to use", "Fahad Al-Sabah",
             "Clean app, clear report, and the price is fair. Recommended to anyone buying a used vehicle "
             "abroad.",
             "Apr 17, 2021", "KW", "6079a560c1d2e3f405162738"},
            {"Reliable every time", "Sanne de Vries",
             "I import cars from the US and check each one here first. It has never let me down.\n",
             "Apr 17, 2021", "NL", "6079a5954a5b6c7d8e9fa0b1"},
            {"Exactly what I needed", "Lukas Brenner",
             "Accident history, recalls and specifications in one place. The report was ready almost "
             "immediately.",
             "Apr 17, 2021", "DE", "6079a5c9e2f30415263748a9"},
        };
        // The review site address is read once per run; with no setting, each url is just
        // "reviews/" followed by the id.
        const std::string site = deploymentText("review_site_url");
        Json list = Json::array();
        for (const Row &row : kRows) {
            Json review = Json::object();
            review["title"] = std::string(row.title);
            review["name"] = std::string(row.name);
            review["message"] = std::string(row.message);
            review["date"] = std::string(row.date);
            review["location"] = std::string(row.location);
            // The star count and the status are constants for every row, not fields of Row.
            review["stars"] = 5;
            review["status"] = "Excellent";
            // joinAddress supplies the single "/" between the site and "reviews/", whether or not
            // the site ends with a slash.
            review["url"] = joinAddress(site, "reviews/" + std::string(row.id));
            list.push_back(std::move(review));
        }
        return list;
    }();
    // Like the other tables, the same built list is returned on every call.
    return table;
}

} // namespace korvo
