#include "utils/user_decode_r_parser.h"

#include "models/record_error.h"

#include <string>
#include <string_view>
#include <unordered_map>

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

// The flat map being built, with its keys' places at hand: the map's own
// look-up walks every key, which for a section of many facts would cost the
// square of its size. The keys viewed are the answer's own or literals, which
// outlive the build.
class FlatMap
{
public:
    void set(std::string_view key, const Json &value)
    {
        auto &entries = m_map.get_ref<Json::object_t &>();
        const auto [at, added] = m_places.try_emplace(key, entries.size());
        if (added)
            entries.emplace_back(std::string(key), value);
        else
            entries.data()[at->second].second = value;
    }
    Json take() { return std::move(m_map); }

private:
    Json m_map = Json::object();
    std::unordered_map<std::string_view, std::size_t> m_places;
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

    FlatMap flat;
    flat.set("vin", fact(intro, "vin"));
    flat.set("year", fact(basic, "year"));
    flat.set("make", fact(basic, "make"));
    flat.set("model", fact(basic, "model"));
    flat.set("trim", fact(basic, "trim"));
    flat.set("engine_size", fact(answer["engine"], "engine_size"));
    flat.set("transmission_style", transmissionStyle);
    flat.set("drive_type", fact(answer["drivetrain"], "drive_type"));
    flat.set("vehicle_type", fact(basic, "vehicle_type"));
    flat.set("body_type", fact(basic, "body_type"));
    flat.set("fuel_type", fact(fuel, "fuel_type"));
    flat.set("fuel_capacity", fact(fuel, "fuel_capacity"));
    flat.set("city_mileage", fact(fuel, "city_mileage"));
    flat.set("highway_mileage", fact(fuel, "highway_mileage"));

    for (const char *name : kCopiedSections)
        for (const auto &[key, value] : answer[name].items())
            flat.set(key, value); // an existing key keeps its place

    flat.set("error_code", fact(intro, "error_code"));
    return flat.take();
}

} // namespace korvo
