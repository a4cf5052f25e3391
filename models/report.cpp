/*
 * Reads a report answer into a Report and writes it back out in the form the report list shows.
 * The fields vin, cdt, download_url and report_type must be texts, and the answer and any "decode"
 * must be objects. Otherwise the read throws RecordError. Year, make and model come from the
 * optional decode through decodeFact, with fixed fallbacks. toJson adds the derived vehicleName
 * and logo image address.
 */
#include "models/report.h"

#include "models/record_error.h"
#include "models/vehicle.h"

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;
namespace KORVO_UNIT {
constexpr std::string_view kRecord = "Report";
} // namespace KORVO_UNIT

// The text form of the first candidate present, or `fallback`. A decode, "data" or
// "Basic" that is present but no object fails the read once the lookup reaches it.
std::string decodeFact(const Json *decode, const char *lower, const char *upper, const char *basicKey,
                       const char *fallback)
{
    if (!decode)
        return fallback;
    // Lookup order is the lower-case key, then the capitalised one, then data.Basic under
    // basicKey. A non-text value such as 2015 becomes "2015" through textForm.
    if (const Json *value = record::find(*decode, lower))
        return record::textForm(*value);
    if (const Json *value = record::find(*decode, upper))
        return record::textForm(*value);
    const Json *data = record::find(*decode, "data");
    if (!data)
        return fallback;
    record::requireObject(*data, KORVO_UNIT::kRecord, "decode \"data\"");
    const Json *basic = record::find(*data, "Basic");
    if (!basic)
        return fallback;
    record::requireObject(*basic, KORVO_UNIT::kRecord, "decode \"data\" \"Basic\"");
    if (const Json *value = record::find(*basic, basicKey))
        return record::textForm(*value);
    return fallback;
}

} // namespace

Report Report::fromJson(const Json &json)
{
    record::requireObject(json, KORVO_UNIT::kRecord);
    Report report;
    report.vin = record::requireText(json, "vin", KORVO_UNIT::kRecord);

    const Json *decode = record::find(json, "decode");
    // A decode that is present but not an object fails here, so decodeFact only ever sees an
    // object or nullptr.
    if (decode)
        record::requireObject(*decode, KORVO_UNIT::kRecord, "\"decode\"");
    report.year = decodeFact(decode, "year", "Year", "Model Year", "Report generated");
    report.make = decodeFact(decode, "make", "Make", "Make", "ford");
    report.model = decodeFact(decode, "model", "Model", "Model", " ");

    const std::string cdt = record::requireText(json, "cdt", KORVO_UNIT::kRecord);
    // Counts and cuts by code points rather than bytes, so a multi-byte character is never split.
    // Nine code points fail.
    if (record::characterCount(cdt) < 10)
        record::fail(KORVO_UNIT::kRecord, "\"cdt\" is shorter than 10 characters");
    report.date = record::firstCharacters(cdt, 10);

    // A missing address stays empty rather than becoming the word "null", which the
    // report list would otherwise open in the browser.
    report.link = record::optionalTextForm(json, "url").value_or(std::string());
    report.downloadUrl = record::requireText(json, "download_url", KORVO_UNIT::kRecord);
    report.reportType = record::requireText(json, "report_type", KORVO_UNIT::kRecord);
    return report;
}

std::string Report::vehicleName() const
{
    return year + " " + make + " " + model;
}

std::string Report::imageUrl() const
{
    // A year that is not a whole number, such as the fallback "Report generated", counts as 2000.
    // A year of 1980 picks the classic folder.
    const std::int64_t modelYear = record::wholeNumber(std::string_view(year)).value_or(2000);
    const std::string_view folder = modelYear >= 1981 ? "public/logos/" : "public/logos/classicVehicle/";
    // A make of "Land Rover" gives the logo name "land-rover".
    return logoAddress(folder, record::lowerText(record::replaceSpaces(make, '-')));
}

Json Report::toJson() const
{
    Json json = Json::object();
    json["vin"] = vin;
    json["year"] = year;
    json["make"] = make;
    json["model"] = model;
    json["vehicleName"] = vehicleName();
    json["date"] = date;
    json["link"] = link;
    json["downloadUrl"] = downloadUrl;
    json["image"] = imageUrl();
    return json;
}

std::string Report::toString() const
{
    return vin + " " + year + " " + link;
}

} // namespace korvo
