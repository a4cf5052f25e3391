/*
 * Reads one order of the orders answer, checking each required key through the record helpers,
 * which fail with the record name "Order". The vehicle name and the logo both depend on whether a
 * "decode" map is present. The make is read once up front, so both use the same checked value.
 */
#include "models/order.h"

#include "models/record_error.h"
#include "models/vehicle.h"

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
namespace KORVO_UNIT {
constexpr std::string_view kRecord = "Order";
} // namespace KORVO_UNIT

std::int64_t requireWholeText(const Json &json, const char *key)
{
    // The key must hold a text, and that text a whole number; if either check fails, the failure
    // names the key.
    const auto number = record::wholeNumber(std::string_view(record::requireText(json, key, KORVO_UNIT::kRecord)));
    if (!number)
        record::fail(KORVO_UNIT::kRecord, record::keyText(key) + " holds no whole number");
    return *number;
}

} // namespace

bool Order::isClassicVin(const std::string &vin)
{
    // Counts characters, not bytes; "CREDIT" has 6 and would otherwise count as classic, so any
    // casing of "credit" is excluded.
    const std::size_t length = record::characterCount(vin);
    return length >= 5 && length <= 14 && !record::equalsIgnoringCase(vin, "credit");
}

Order Order::fromJson(const Json &json, const Translate &translate)
{
    record::requireObject(json, KORVO_UNIT::kRecord);
    Order order;
    order.vin = record::requireText(json, "vin", KORVO_UNIT::kRecord);

    const Json *decode = record::find(json, "decode");
    if (decode)
        record::requireObject(*decode, KORVO_UNIT::kRecord, "\"decode\"");
    // The logo needs the make as a text, so check it before anything uses it.
    const auto make = decode ? record::optionalText(*decode, "make", KORVO_UNIT::kRecord) : std::nullopt;

    if (isClassicVin(order.vin)) {
        order.vehicleName = "Classic Vehicle";
    } else if (!decode) {
        // Only the exact upper-case "CREDIT" becomes "Prepaid Credit"; "credit" in other casing
        // with no decode gives an empty name.
        order.vehicleName = order.vin == "CREDIT" ? "Prepaid Credit" : "";
    } else {
        std::string year = record::optionalTextForm(*decode, "year").value_or(std::string());
        // Year "N/A", make "Ford" and model "F-150" give " Ford F-150", with the leading space
        // kept.
        if (year == "N/A")
            year.clear();
        order.vehicleName = year + " " + make.value_or(std::string()) + " "
            + record::optionalTextForm(*decode, "model").value_or(std::string());
    }

    order.orderStatus = record::requireText(json, "order_status", KORVO_UNIT::kRecord);
    order.orderDate = record::requireText(json, "cdt", KORVO_UNIT::kRecord);
    order.name = record::requireText(json, "name", KORVO_UNIT::kRecord);
    order.price = record::requireText(json, "price", KORVO_UNIT::kRecord);
    const std::int64_t nos = requireWholeText(json, "nos");
    order.used = requireWholeText(json, "used");
    // Checked before subtracting, since signed overflow is undefined: with used = -1 and nos =
    // INT64_MAX, the first test catches that nos - used would not fit.
    if ((order.used < 0 && nos > INT64_MAX + order.used) || (order.used > 0 && nos < INT64_MIN + order.used))
        record::fail(KORVO_UNIT::kRecord, "\"nos\" minus \"used\" does not fit");
    order.remaining = nos - order.used;

    if (!decode) {
        // Without a translator, the key itself is the logo text.
        order.logo = translate ? translate("CREDIT") : std::string("CREDIT");
    } else {
        // No make at all gives an empty slug rather than the word "null".
        const std::string slug = make ? record::lowerText(*make)
                                      : record::lowerText(record::replaceSpaces(
                                          record::optionalTextForm(*decode, "Make").value_or(std::string()), '-'));
        order.logo = logoAddress("public/logos/", slug);
    }
    return order;
}

} // namespace korvo
