/*
 * Builds the saved decode entries and turns them into the JSON and text forms used elsewhere.
 * create() fills every stored field from one Vehicle, and toJson() and toString() only read those
 * fields.
 */
#include "models/decode_report.h"

namespace korvo {

DecodeReport DecodeReport::create(std::string userEmail, std::string vin, std::string vname, Vehicle vehicle,
                                  QDateTime date, std::optional<nlohmann::ordered_json> auctionImages)
{
    DecodeReport report;
    report.userEmail = std::move(userEmail);
    report.vin = std::move(vin);
    report.year = vehicle.year.value_or(std::string());
    report.make = vehicle.make.value_or(std::string());
    report.model = vehicle.model.value_or(std::string());
    report.vname = std::move(vname);
    report.date = std::move(date);
    report.source = "maple";
    // Only an object map is copied. A missing map or any other JSON kind leaves the default empty
    // object.
    if (vehicle.decodeMap && vehicle.decodeMap->is_object())
        report.decodeMap = *vehicle.decodeMap;
    // The vehicle is moved only after its year, make, model and decode map were read from it.
    report.vehicle = std::move(vehicle);
    report.auctionImages = std::move(auctionImages);
    report.isEurope = false;
    report.isIncorrect = false;
    return report;
}

nlohmann::ordered_json DecodeReport::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["userEmail"] = userEmail;
    json["vin"] = vin;
    json["year"] = year;
    json["make"] = make;
    json["model"] = model;
    json["vname"] = vname;
    json["date"] = date.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
    // A vehicle without a VIN gives JSON null here.
    json["vehicle"] = vehicle.vin ? nlohmann::ordered_json(*vehicle.vin) : nlohmann::ordered_json();
    json["source"] = source;
    json["isEurope"] = "0";
    json["isIncorrect"] = "0";
    return json;
}

std::string DecodeReport::toString() const
{
    return "DecodeReport(vin: " + vin + ", year: " + year + ", make: " + make + ", model: " + model + ")";
}

} // namespace korvo
