#include "utils/user_decode_r_parser.h"

#include "models/record_error.h"

#include <string>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

namespace KORVO_UNIT {
constexpr std::string_view kRecord = "decode answer";
} // namespace KORVO_UNIT

// Copied whole into the flat map, in this order; "intro" and "fuel" give single facts only.
constexpr const char *kCopiedSections[] = {
    "basic",      "engine",  "manufacturer", "transmission", "restraint", "dimensions",
    "drivetrain", "braking", "suspension",   "market_value", "colors",    "seating",
    "weight",     "wheels_and_tires",        "feature",      "comfort",   "warranty",
};

constexpr const char *kOthersSections[] = {
    "restraint", "drivetrain", "braking", "seating", "wheels_and_tires", "feature", "comfort",
};

Json fact(const Json &section, const char *key)
{
    const auto it = section.find(key);
    return it == section.end() ? Json() : *it;
}

} // namespace

Json UserDecodeRParser::makeStructure(Json &answer)
{
    record::requireObject(answer, KORVO_UNIT::kRecord);
    // Every section is checked before anything is removed, so a failed call leaves
    // the caller's answer as it was.
    for (const char *name : kSections) {
        const auto it = answer.find(name);
        if (it == answer.end())
            record::fail(KORVO_UNIT::kRecord, std::string("section ") + record::keyText(name) + " is missing");
        if (!it->is_object())
            record::fail(KORVO_UNIT::kRecord, std::string("section ") + record::keyText(name) + " is not an object");
    }

    Json &transmission = answer["transmission"];
    const Json transmissionStyle = fact(transmission, "transmission_style");

    answer["engine"].erase("other");
    for (const char *name : kOthersSections)
        answer[name].erase("others");
    transmission.erase("transmission_style");

    const Json &intro = answer["intro"];
    const Json &basic = answer["basic"];
    const Json &fuel = answer["fuel"];

    Json flat = Json::object();
    flat["vin"] = fact(intro, "vin");
    flat["year"] = fact(basic, "year");
    flat["make"] = fact(basic, "make");
    flat["model"] = fact(basic, "model");
    flat["trim"] = fact(basic, "trim");
    flat["engine_size"] = fact(answer["engine"], "engine_size");
    flat["transmission_style"] = transmissionStyle;
    flat["drive_type"] = fact(answer["drivetrain"], "drive_type");
    flat["vehicle_type"] = fact(basic, "vehicle_type");
    flat["body_type"] = fact(basic, "body_type");
    flat["fuel_type"] = fact(fuel, "fuel_type");
    flat["fuel_capacity"] = fact(fuel, "fuel_capacity");
    flat["city_mileage"] = fact(fuel, "city_mileage");
    flat["highway_mileage"] = fact(fuel, "highway_mileage");

    for (const char *name : kCopiedSections)
        for (const auto &[key, value] : answer[name].items())
            flat[key] = value; // an existing key keeps its place

    flat["error_code"] = fact(intro, "error_code");
    return flat;
}

} // namespace korvo
