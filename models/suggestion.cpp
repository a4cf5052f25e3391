#include "models/suggestion.h"

#include "models/record_error.h"

namespace korvo {

namespace {
constexpr std::string_view kSuggestionRecord = "Suggestion";
}

Suggestion Suggestion::fromJson(const nlohmann::ordered_json &json)
{
    record::requireObject(json, kSuggestionRecord);
    Suggestion suggestion;
    suggestion.vin = record::textOr(json, "suggestedVin", kSuggestionRecord, {});
    suggestion.description = record::textOr(json, "description", kSuggestionRecord, {});
    suggestion.year = record::textOr(json, "modelYear", kSuggestionRecord, {});
    suggestion.make = record::textOr(json, "makeName", kSuggestionRecord, {});
    suggestion.series = record::textOr(json, "seriesName", kSuggestionRecord, {});
    suggestion.historyRecords = record::textOr(json, "numOfHistoryRecords", kSuggestionRecord, {});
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
    json["num"] = historyRecords;
    json["vehicleName"] = vehicleName;
    return json;
}

} // namespace korvo
