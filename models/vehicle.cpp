/*
 * Builds Vehicle records from the several decode answers, maps stored field indexes to text
 * members, and derives logo addresses. Each builder first checks that its source is an object. It
 * then fills only the fields that source provides, with source-specific defaults, and most
 * builders set logoUrl through logoUrlFor. logo() derives an address afresh from year and make.
 * Every logo address goes through logoAddress, which percent-encodes the name and prefixes
 * logoBaseUrl(); that base is read from the configuration on every call.
 */
#include "models/vehicle.h"

#include "config/config.h"
#include "models/record_error.h"

#include <array>

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
using Text = Vehicle::Text;

namespace KORVO_UNIT {
constexpr std::string_view kRecord = "Vehicle";
} // namespace KORVO_UNIT
// The default for plate-data fields that the source omits.
const std::string kNotAvailable = "N/A";

// Stored index to text member; null for the map fields.
constexpr std::array<Text Vehicle::*, Vehicle::kFieldCount + 1> kTextFields = {
    nullptr,
    &Vehicle::vin,               &Vehicle::spare2,          &Vehicle::curbWeight,       &Vehicle::drivenWheels,
    &Vehicle::cylinders,         &Vehicle::fuelCapacity,    &Vehicle::fuelTypePrimary,  &Vehicle::spare8,
    &Vehicle::spare9,            &Vehicle::spare10,         &Vehicle::spare11,          &Vehicle::trimText12,
    &Vehicle::standardSeating,   &Vehicle::steeringType,    &Vehicle::transmissionGears, &Vehicle::transmissionStyle,
    &Vehicle::trim,              &Vehicle::trimText18,      &Vehicle::make,             &Vehicle::year,
    &Vehicle::engine,            &Vehicle::engineSize,      &Vehicle::vehicleType,      &Vehicle::vehicleSize,
    &Vehicle::bodyClass,         &Vehicle::plantCountry,    &Vehicle::doors,            &Vehicle::manufacturer,
    &Vehicle::model,             nullptr /* 30 */,          &Vehicle::logoUrl,          &Vehicle::spare32,
    &Vehicle::spare33,           &Vehicle::spare34,         &Vehicle::spare35,          &Vehicle::spare36,
    &Vehicle::spare37,           &Vehicle::spare38,         &Vehicle::spare39,          &Vehicle::spare40,
    &Vehicle::spare41,           nullptr /* 42 */,          nullptr /* 43 */,
};

const std::string &orEmpty(const Text &text)
{
    static const std::string empty;
    // A none text yields a reference to a function-static empty string, so the result stays valid
    // after the call returns.
    return text ? *text : empty;
}

Json textOrNull(const Text &text)
{
    return text ? Json(*text) : Json();
}

} // namespace

std::string logoBaseUrl()
{
    try {
        // Read on every call. A missing setting (SettingError) gives an empty base instead of
        // propagating out of the logo builders.
        return configValue("base_url");
    } catch (const SettingError &) {
        return {};
    }
}

Text *Vehicle::textField(int index)
{
    // kTextFields has kFieldCount + 1 entries with a null slot 0, so the stored index is the array
    // index. For example 31 gives &logoUrl, while 30, 42 and 43 hit null slots, and 0 or 44 fail
    // the range check before any indexing.
    if (index < 1 || index > kFieldCount || !kTextFields[static_cast<std::size_t>(index)])
        return nullptr;
    return &(this->*kTextFields[static_cast<std::size_t>(index)]);
}

const Text *Vehicle::textField(int index) const
{
    // Reuses the non-const overload, which only takes a member's address and writes nothing.
    return const_cast<Vehicle *>(this)->textField(index);
}

std::string logoAddress(std::string_view folder, const std::string &name)
{
    if (name.empty())
        return {};
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string segment;
    segment.reserve(name.size());
    for (const char byte : name) {
        // The byte is taken as unsigned so bytes above 127 index kHex with a nibble from 8 to F
        // rather than a negative value.
        const auto c = static_cast<unsigned char>(byte);
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-'
                                || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            segment += byte;
        } else {
            // Every other byte becomes "%" and two upper-case hex digits, high nibble first: a
            // space (0x20) gives "%20" and a "/" (0x2F) gives "%2F".
            segment += '%';
            segment += kHex[c >> 4];
            segment += kHex[c & 0xF];
        }
    }
    return logoBaseUrl() + std::string(folder) + segment + ".png";
}

std::string Vehicle::logoUrlFor(const std::string &make, char spaceWith)
{
    // Lower-cases before replacing spaces. With '-' the make "Land Rover" becomes "land-rover";
    // with ' ' it stays "land rover", which logoAddress encodes to "land%20rover".
    return logoAddress("public/logos/", record::replaceSpaces(record::lowerText(make), spaceWith));
}

Vehicle Vehicle::fromUserDecodeR(SharedMap map)
{
    // A null pointer fails as a RecordError here instead of being dereferenced below.
    if (!map)
        record::fail(KORVO_UNIT::kRecord, "no decode map");
    // m refers into the shared object, which stays alive after the pointer is moved into
    // decodeMap.
    const Json &m = record::requireObject(*map, KORVO_UNIT::kRecord, "the decode map");
    Vehicle v;
    v.vin = record::optionalText(m, "vin", KORVO_UNIT::kRecord);
    v.drivenWheels = record::optionalText(m, "drive_type", KORVO_UNIT::kRecord);
    v.transmissionStyle = record::optionalText(m, "transmission_style", KORVO_UNIT::kRecord);
    v.trim = record::optionalText(m, "trim", KORVO_UNIT::kRecord);
    v.make = record::optionalText(m, "make", KORVO_UNIT::kRecord);
    // year is read through optionalTextForm, so a numeric year is accepted where every other key
    // here must be a text.
    v.year = record::optionalTextForm(m, "year");
    v.engineSize = record::optionalText(m, "engine_size", KORVO_UNIT::kRecord);
    v.vehicleType = record::optionalText(m, "vehicle_type", KORVO_UNIT::kRecord);
    v.model = record::optionalText(m, "model", KORVO_UNIT::kRecord);
    // An absent make gives an empty name, and so an empty logo address.
    v.logoUrl = logoUrlFor(orEmpty(v.make), '-');
    // The pointer itself is kept, not a copy of the object, so the caller's map and the vehicle's
    // decodeMap are one object.
    v.decodeMap = std::move(map);
    return v;
}

Vehicle Vehicle::fromUserDecodeR(Map map)
{
    // Wraps the caller's map in a new shared object so that both overloads share one body.
    return fromUserDecodeR(std::make_shared<Map>(std::move(map)));
}

Vehicle Vehicle::fromZuluLD(const Map &map)
{
    record::requireObject(map, KORVO_UNIT::kRecord, "the plate data");
    Vehicle v;
    v.vin = record::textOr(map, "VIN", KORVO_UNIT::kRecord, {});
    v.curbWeight = record::textOr(map, "Curb Weight", KORVO_UNIT::kRecord, kNotAvailable);
    v.drivenWheels = record::textOr(map, "Drivetrain", KORVO_UNIT::kRecord, kNotAvailable);
    v.cylinders = record::textOr(map, "Engine Number of Cylinders", KORVO_UNIT::kRecord, kNotAvailable);
    v.fuelCapacity = record::textOr(map, "Fuel Capacity", KORVO_UNIT::kRecord, kNotAvailable);
    v.fuelTypePrimary = record::textOr(map, "Fuel Type - Primary", KORVO_UNIT::kRecord, kNotAvailable);
    // "Trim" is read three times, into trimText12, trim and trimText18, each with the same
    // default. "Body Class" likewise fills both vehicleSize and bodyClass.
    v.trimText12 = record::textOr(map, "Trim", KORVO_UNIT::kRecord, kNotAvailable);
    v.standardSeating = record::textOr(map, "Standard Seating", KORVO_UNIT::kRecord, kNotAvailable);
    v.steeringType = record::textOr(map, "Steering Type", KORVO_UNIT::kRecord, kNotAvailable);
    v.transmissionGears = record::textOr(map, "Transmission Gears", KORVO_UNIT::kRecord, kNotAvailable);
    v.transmissionStyle = record::textOr(map, "Transmission", KORVO_UNIT::kRecord, kNotAvailable);
    v.trim = record::textOr(map, "Trim", KORVO_UNIT::kRecord, kNotAvailable);
    v.trimText18 = record::textOr(map, "Trim", KORVO_UNIT::kRecord, kNotAvailable);
    v.make = record::textOr(map, "Make", KORVO_UNIT::kRecord, {});
    v.year = record::textOr(map, "Model Year", KORVO_UNIT::kRecord, {});
    v.engineSize = record::textOr(map, "Displacement (CC)", KORVO_UNIT::kRecord, kNotAvailable);
    v.vehicleType = record::textOr(map, "Vehicle Type", KORVO_UNIT::kRecord, kNotAvailable);
    v.vehicleSize = record::textOr(map, "Body Class", KORVO_UNIT::kRecord, kNotAvailable);
    v.bodyClass = record::textOr(map, "Body Class", KORVO_UNIT::kRecord, kNotAvailable);
    v.plantCountry = record::textOr(map, "Plant Country", KORVO_UNIT::kRecord, kNotAvailable);
    v.doors = record::textOr(map, "Doors", KORVO_UNIT::kRecord, kNotAvailable);
    v.manufacturer = record::textOr(map, "Manufacturer Name", KORVO_UNIT::kRecord, kNotAvailable);
    v.model = record::textOr(map, "Model", KORVO_UNIT::kRecord, {});
    // Passing ' ' keeps spaces in the slug, so logoAddress percent-encodes them as "%20" instead
    // of turning them into "-".
    v.logoUrl = logoUrlFor(*v.make, ' ');
    return v;
}

Vehicle Vehicle::fromMossvaleLD(const Map &map)
{
    record::requireObject(map, KORVO_UNIT::kRecord, "the plate data");
    Vehicle v;
    v.vin = record::textOr(map, "vin", KORVO_UNIT::kRecord, {});
    v.drivenWheels = record::textOr(map, "Drive Type", KORVO_UNIT::kRecord, kNotAvailable);
    v.cylinders = record::textOr(map, "Cylinders", KORVO_UNIT::kRecord, kNotAvailable);
    v.transmissionGears = record::textOr(map, "Transmission Gears", KORVO_UNIT::kRecord, kNotAvailable);
    v.transmissionStyle = record::textOr(map, "Transmission Type", KORVO_UNIT::kRecord, kNotAvailable);
    v.trim = record::textOr(map, "Trim", KORVO_UNIT::kRecord, kNotAvailable);
    v.make = record::textOr(map, "makeName", KORVO_UNIT::kRecord, {});
    // Unlike Zulu's "Model Year", this year is taken in text form whatever its kind, and it
    // defaults to "N/A" rather than to the empty text.
    v.year = record::optionalTextForm(map, "year").value_or(kNotAvailable);
    v.engine = record::textOr(map, "Engine", KORVO_UNIT::kRecord, kNotAvailable);
    v.engineSize = record::textOr(map, "Engine Size", KORVO_UNIT::kRecord, kNotAvailable);
    v.vehicleType = record::textOr(map, "Body Type", KORVO_UNIT::kRecord, kNotAvailable);
    v.doors = record::textOr(map, "Number of doors", KORVO_UNIT::kRecord, kNotAvailable);
    v.manufacturer = record::textOr(map, "Manufacturer", KORVO_UNIT::kRecord, kNotAvailable);
    v.model = record::textOr(map, "modelName", KORVO_UNIT::kRecord, {});
    v.logoUrl = logoUrlFor(*v.make, ' ');
    return v;
}

Vehicle Vehicle::fromClassicDecode(SharedMap map)
{
    if (!map)
        record::fail(KORVO_UNIT::kRecord, "no decode map");
    const Json &m = record::requireObject(*map, KORVO_UNIT::kRecord, "the classic decode");
    Vehicle v;
    v.vin = record::textOr(m, "vin", KORVO_UNIT::kRecord, {});
    v.make = record::textOr(m, "make", KORVO_UNIT::kRecord, {});
    // year falls back to the empty text. No logoUrl is derived for classic decodes.
    v.year = record::optionalTextForm(m, "year").value_or(std::string());
    v.model = record::textOr(m, "model", KORVO_UNIT::kRecord, {});
    v.decodeMap = std::move(map);
    return v;
}

Vehicle Vehicle::fromClassicDecode(Map map)
{
    return fromClassicDecode(std::make_shared<Map>(std::move(map)));
}

std::string Vehicle::logo() const
{
    // A none or non-numeric year gives nullopt here, which counts as 2000 on the next line.
    const auto number = year ? record::wholeNumber(std::string_view(*year)) : std::nullopt;
    const std::int64_t modelYear = number.value_or(2000);
    // Strictly above 1981: "1982" uses the regular folder, "1981" and "1975" use the classic one,
    // and "abc" (counted as 2000) uses the regular one.
    const std::string_view folder = modelYear > 1981 ? "public/logos/" : "public/logos/classicVehicle/";
    // orEmpty lets a none make give an empty slug, which logoAddress turns into an empty address.
    return logoAddress(folder, record::replaceSpaces(record::lowerText(orEmpty(make)), '-'));
}

Vehicle::Map Vehicle::toJson() const
{
    // Only ten of the 43 fields are written; decodeMap and the spare fields never appear in this
    // output.
    Map json = Map::object();
    json["vin"] = textOrNull(vin);
    json["make"] = textOrNull(make);
    json["year"] = textOrNull(year);
    json["model"] = textOrNull(model);
    json["trim"] = textOrNull(trim);
    json["engineSize"] = textOrNull(engineSize);
    json["vehicleType"] = textOrNull(vehicleType);
    json["vehicleSize"] = textOrNull(vehicleSize);
    json["drivenWheels"] = textOrNull(drivenWheels);
    json["logoUrl"] = textOrNull(logoUrl);
    return json;
}

std::string Vehicle::toString() const
{
    // Tells none ("null") apart from an empty text, which leaves nothing between the separators.
    const auto show = [](const Text &text) { return text ? *text : std::string("null"); };
    return "Vehicle(vin: " + show(vin) + ", make: " + show(make) + ", year: " + show(year) + ", model: " + show(model)
        + ")";
}

} // namespace korvo
