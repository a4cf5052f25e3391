#pragma once
// The one record of a decoded vehicle. Every lookup path ends in one: the middleware's
// decode (through the flat decode map), the offline decoder, the two licence-plate
// sources, the classic decode, the built-in sample, the classic picker and the
// upcoming-services banner. It is also stored (record type 2, 43 fields).
//
// Using it from another builder (the offline decoder, the classic picker, the banner):
// default-construct a Vehicle and assign the public fields; every field is "none"
// (std::nullopt / nullptr) until set. Example:
//
//     korvo::Vehicle vehicle;
//     vehicle.vin = vin;
//     vehicle.year = "2017";
//     vehicle.make = "Buick";
//     vehicle.logoUrl = korvo::Vehicle::logoUrlFor("Buick", '-');
//     vehicle.decodeMap = map;            // shared: the caller keeps the same map object
//
// Nothing in the record is validated; only the JSON builders check kinds and throw
// korvo::RecordError (models/record_error.h) on a value of the wrong kind.

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace korvo {

// The back end's address ("base_url", ending with "/") for building logo addresses.
// When the deployment file lacks it the logo addresses are built on an empty base,
// which gives a relative path that no picture loader fetches: the screens then show
// their placeholder picture instead of failing the whole lookup.
std::string logoBaseUrl();

// A logo's address: logoBaseUrl(), `folder` (such as "public/logos/"), `name` as
// one path segment, and ".png". Names come from answers, so everything in them
// but letters, digits and "-._~" is percent-encoded: a "/", "?", "#" or "%" never
// leaves its segment. An empty name gives the empty text, which loads nothing and
// leaves the placeholder logo in place.
std::string logoAddress(std::string_view folder, const std::string &name);

class Vehicle
{
public:
    using Text = std::optional<std::string>;
    using Map = nlohmann::ordered_json;
    using SharedMap = std::shared_ptr<nlohmann::ordered_json>;

    static constexpr int kTypeId = 2;
    static constexpr int kFieldCount = 43;

    // The 43 fields in stored order (field index in the comment). A text field is
    // none (std::nullopt) or a text; the three map fields are none or a JSON object.
    Text vin;                 // 1
    Text spare2;              // 2
    Text curbWeight;          // 3
    Text drivenWheels;        // 4
    Text cylinders;           // 5
    Text fuelCapacity;        // 6
    Text fuelTypePrimary;     // 7
    Text spare8;              // 8
    Text spare9;              // 9
    Text spare10;             // 10
    Text spare11;             // 11
    Text trimText12;          // 12
    Text standardSeating;     // 13
    Text steeringType;        // 14
    Text transmissionGears;   // 15
    Text transmissionStyle;   // 16
    Text trim;                // 17
    Text trimText18;          // 18
    Text make;                // 19
    Text year;                // 20
    Text engine;              // 21
    Text engineSize;          // 22
    Text vehicleType;         // 23
    Text vehicleSize;         // 24
    Text bodyClass;           // 25
    Text plantCountry;        // 26
    Text doors;               // 27
    Text manufacturer;        // 28
    Text model;               // 29
    std::optional<Map> spareMap30; // 30
    Text logoUrl;             // 31
    Text spare32;             // 32
    Text spare33;             // 33
    Text spare34;             // 34
    Text spare35;             // 35
    Text spare36;             // 36
    Text spare37;             // 37
    Text spare38;             // 38
    Text spare39;             // 39
    Text spare40;             // 40
    Text spare41;             // 41
    // 42: the vehicle's specifications (its decode map). Shared, never copied: the builders that keep the
    // caller's map keep the very object, so a key the caller removes later is gone
    // from the vehicle too. Copying a Vehicle shares it as well.
    SharedMap decodeMap;
    std::optional<Map> spareMap43; // 43

    // The text field of a stored index (1 to 43); nullptr for the map fields 30, 42,
    // 43 and for indexes outside 1 to 43. For the store adapter.
    Text *textField(int index);
    const Text *textField(int index) const;

    // From the flat decode map of the middleware's answer. Absent (or null) keys leave
    // their fields none; "year" is taken in its text form whatever its kind; every
    // other value read must be a text. Keeps `map` itself as decodeMap.
    // logoUrl = base_url + "public/logos/" + make lower-cased, " " -> "-", + ".png".
    static Vehicle fromUserDecodeR(SharedMap map);
    // The same from a map the caller does not keep (moved into a new shared map).
    static Vehicle fromUserDecodeR(Map map);

    // From a licence-plate decode's "data" object, source "Zulu" / "Mossvale". Fields
    // other than vin, make, year and model default to "N/A"; vin, make and model
    // default to the empty text, year to empty (Zulu) or "N/A" (Mossvale).
    // logoUrl = base_url + "public/logos/" + make lower-cased, spaces kept, + ".png".
    static Vehicle fromZuluLD(const Map &map);
    static Vehicle fromMossvaleLD(const Map &map);

    // From the classic decode's details: vin, make, year (text form) and model, each
    // the empty text when absent; keeps the map as decodeMap; logoUrl stays none.
    static Vehicle fromClassicDecode(SharedMap map);
    static Vehicle fromClassicDecode(Map map);

    // logoAddress("public/logos/", slug); slug = make lower-cased with every " "
    // replaced by `spaceWith` (pass ' ' to keep spaces).
    static std::string logoUrlFor(const std::string &make, char spaceWith = '-');

    // The logo address by model year: year read as a whole number (2000 when empty or
    // not one); above 1981 "public/logos/", 1981 and below
    // "public/logos/classicVehicle/"; slug = make lower-cased, " " -> "-".
    std::string logo() const;

    // {"vin", "make", "year", "model", "trim", "engineSize", "vehicleType",
    //  "vehicleSize", "drivenWheels", "logoUrl"}; a none field is null.
    Map toJson() const;

    // "Vehicle(vin: …, make: …, year: …, model: …)"; a none field reads "null".
    std::string toString() const;

    // Equal when the VIN texts are equal (two none VINs are equal).
    friend bool operator==(const Vehicle &a, const Vehicle &b) { return a.vin == b.vin; }
};

} // namespace korvo

template <>
struct std::hash<korvo::Vehicle>
{
    std::size_t operator()(const korvo::Vehicle &vehicle) const noexcept
    {
        return std::hash<std::optional<std::string>>()(vehicle.vin);
    }
};
