#include "models/classic_vehicle.h"

#include "models/record_error.h"
#include "models/vehicle.h"

namespace korvo {

namespace {
constexpr std::string_view kRecord = "ClassicVehicle";
}

ClassicVehicle ClassicVehicle::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, kRecord);
    ClassicVehicle vehicle;
    vehicle.vin = record::requireText(json, "vin", kRecord);
    vehicle.year = record::requireText(json, "year", kRecord);
    vehicle.make = record::requireText(json, "make", kRecord);
    vehicle.model = record::requireText(json, "model", kRecord);
    vehicle.modelId = record::textOr(json, "model_id", kRecord, {});
    vehicle.series = record::requireText(json, "series", kRecord);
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
    return logoBaseUrl() + "public/logos/classicVehicle/" + record::replaceSpaces(record::lowerText(make), '-') + ".png";
}

} // namespace korvo
