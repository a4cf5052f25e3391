#pragma once
// Flattens the middleware's sectioned VIN decode answer into one map of fact name
// to value, the form the vehicle record and the preview read.

#include <nlohmann/json.hpp>

namespace korvo {

class UserDecodeRParser
{
public:
    // The 19 sections the answer must carry, each a JSON object.
    static constexpr const char *kSections[] = {
        "intro",    "basic",         "engine", "manufacturer", "transmission",     "restraint", "dimensions",
        "drivetrain", "braking",     "suspension", "market_value", "colors",       "seating",   "weight",
        "wheels_and_tires", "feature", "comfort", "warranty",   "fuel",
    };

    // The flat map, keys in the order they were first set:
    //   1. "vin" (intro), "year", "make", "model", "trim" (basic), "engine_size" (engine),
    //      "transmission_style" (transmission), "drive_type" (drivetrain), "vehicle_type",
    //      "body_type" (basic), "fuel_type", "fuel_capacity", "city_mileage",
    //      "highway_mileage" (fuel); a fact its section lacks is null;
    //   2. every entry of basic, engine, manufacturer, transmission, restraint, dimensions,
    //      drivetrain, braking, suspension, market_value, colors, seating, weight,
    //      wheels_and_tires, feature, comfort and warranty, in that order; a key already
    //      present keeps its place and takes the later value;
    //   3. "error_code" (intro), last unless a section already brought it.
    // Before copying, the answer loses in place: "other" of engine, "others" of restraint,
    // drivetrain, braking, seating, wheels_and_tires, feature and comfort, and
    // "transmission_style" of transmission (it already stands in seventh place).
    // Throws RecordError (models/record_error.h) when the answer is not an object or
    // one of the 19 sections is missing or not an object; the answer is then unchanged.
    static nlohmann::ordered_json makeStructure(nlohmann::ordered_json &answer);
};

} // namespace korvo
