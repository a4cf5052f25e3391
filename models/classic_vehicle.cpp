#include "models/classic_vehicle.h"

#include "models/record_error.h"
#include "models/vehicle.h"

namespace korvo {

namespace {
constexpr std::string_view kClassicRecord = "ClassicVehicle";
}

ClassicVehicle ClassicVehicle::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, kClassicRecord);
    ClassicVehicle vehicle;
    vehicle.vin = record::requireText(json, "vin", kClassicRecord);
    vehicle.year = record::requireText(json, "year", kClassicRecord);
    vehicle.make = record::requireText(json, "make", kClassicRecord);
    vehicle.model = record::requireText(json, "model", kClassicRecord);
    vehicle.modelId = record::textOr(json, "model_id", kClassicRecord, {});
    vehicle.series = record::requireText(json, "series", kClassicRecord);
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
    return logoAddress("public/logos/classicVehicle/", record::replaceSpaces(record::lowerText(make), '-'));
}

} // namespace korvo
