/*
 * Reads one suggestion element of a JSON answer into a Suggestion and writes it back out as JSON.
 * fromJson checks that the element is an object and reads six keys as texts, each with an empty
 * default. It then derives vehicleName from three of them. toJson writes every member under a
 * shorter key of its own.
 */
#include "models/suggestion.h"

#include "models/record_error.h"

namespace korvo {

namespace {
namespace KORVO_UNIT {
// The record label handed to every record:: call in this file.
constexpr std::string_view kRecord = "Suggestion";
} // namespace KORVO_UNIT
}

Suggestion Suggestion::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, KORVO_UNIT::kRecord);
    Suggestion suggestion;
    suggestion.vin = record::textOr(json, "suggestedVin", KORVO_UNIT::kRecord, {});
    suggestion.description = record::textOr(json, "description", KORVO_UNIT::kRecord, {});
    suggestion.year = record::textOr(json, "modelYear", KORVO_UNIT::kRecord, {});
    suggestion.make = record::textOr(json, "makeName", KORVO_UNIT::kRecord, {});
    suggestion.series = record::textOr(json, "seriesName", KORVO_UNIT::kRecord, {});
    suggestion.historyRecords = record::textOr(json, "numOfHistoryRecords", KORVO_UNIT::kRecord, {});
    // Built only after the three parts are read, so the separators stay even when parts are empty:
    // with no year, make or series the name is two spaces.
    suggestion.vehicleName = suggestion.year + " " + suggestion.make + " " + suggestion.series;
    return suggestion;
}

nlohmann::ordered_json Suggestion::toJson() const
{
    nlohmann::ordered_json json = nlohmann::ordered_json::object();
    json["vin"] = vin;
    json["description"] = description;
    json["year"] = year;
    json["make"] = make;
    json["series"] = series;
    // historyRecords goes out under "num", not under its source key or its member name.
    json["num"] = historyRecords;
    json["vehicleName"] = vehicleName;
    return json;
}

} // namespace korvo
