/*
 * Reads a classic vehicle from a JSON object and writes it back as the classic report request. In
 * that request the model id takes the place of the model name and the make is lower-cased. The
 * make also yields the vehicle's logo address.
 */
#include "models/classic_vehicle.h"

#include "models/record_error.h"
#include "models/vehicle.h"

namespace korvo {

namespace {
namespace KORVO_UNIT {
constexpr std::string_view kRecord = "ClassicVehicle";
} // namespace KORVO_UNIT
}

ClassicVehicle ClassicVehicle::fromJson(const nlohmann::ordered_json &json)
{
    // Every field must be text except model_id, which may be absent and then stays empty; anything
    // else throws, naming ClassicVehicle.
    record::requireObject(json, KORVO_UNIT::kRecord);
    ClassicVehicle vehicle;
    vehicle.vin = record::requireText(json, "vin", KORVO_UNIT::kRecord);
    vehicle.year = record::requireText(json, "year", KORVO_UNIT::kRecord);
    vehicle.make = record::requireText(json, "make", KORVO_UNIT::kRecord);
    vehicle.model = record::requireText(json, "model", KORVO_UNIT::kRecord);
    vehicle.modelId = record::textOr(json, "model_id", KORVO_UNIT::kRecord, {});
    vehicle.series = record::requireText(json, "series", KORVO_UNIT::kRecord);
    return vehicle;
}

nlohmann::ordered_json ClassicVehicle::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["vin"] = vin;
    json["year"] = year;
    json["make"] = record::lowerText(make);
    json["model"] = modelId;
    json["series"] = series;
    return json;
}

std::string ClassicVehicle::logoUrl() const
{
    // The make is lower-cased before spaces become '-', so "Alfa Romeo" gives "alfa-romeo".
    return logoAddress("public/logos/classicVehicle/", record::replaceSpaces(record::lowerText(make), '-'));
}

} // namespace korvo
