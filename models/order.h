#pragma once
// A past order from the orders answer, as the order history shows it.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <string>

namespace korvo {

class Order
{
public:
    // Turns a translation key into the current language's text; the logo of a
    // prepaid-credit order is the translation of "CREDIT".
    using Translate = std::function<std::string(const std::string &key)>;

    std::string vin;          // "vin" (required text)
    std::string vehicleName;  // see fromJson
    std::string orderStatus;  // "order_status" (required text)
    std::string orderDate;    // "cdt" (required text)
    std::string name;         // "name" (required text)
    std::string price;        // "price" (required text)
    std::int64_t remaining = 0; // "nos" minus "used"
    std::int64_t used = 0;      // "used"
    std::string logo;         // see fromJson

    // One value of the orders answer.
    // vehicleName: "Classic Vehicle" when the VIN counts as classic; else without
    // "decode" "Prepaid Credit" for the VIN "CREDIT" and empty otherwise; else decode
    // "year" + " " + "make" + " " + "model" (a year that is absent or "N/A" and an
    // absent make or model give empty parts).
    // logo: without "decode" translate("CREDIT"); else base_url + "public/logos/" +
    // decode "make" lower-cased (spaces kept), or, without it, decode "Make" with
    // every " " -> "-", lower-cased, + ".png".
    // "nos" and "used" are required texts holding whole numbers. Throws RecordError.
    static Order fromJson(const nlohmann::ordered_json &json, const Translate &translate = {});

    // 5 to 14 characters and not "credit" in any mix of cases.
    static bool isClassicVin(const std::string &vin);
};

} // namespace korvo
