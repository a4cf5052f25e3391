#pragma once
// A corrected VIN the middleware proposes for a VIN that failed validation.

#include <nlohmann/json.hpp>

#include <string>

namespace korvo {

class Suggestion
{
public:
    std::string vin;            // "suggestedVin"
    std::string description;    // "description"
    std::string year;           // "modelYear"
    std::string make;           // "makeName"
    std::string series;         // "seriesName"
    std::string historyRecords; // "numOfHistoryRecords"
    std::string vehicleName;    // year + " " + make + " " + series

    // One element of "suggestions": every key is a text, empty when absent.
    // Throws RecordError on a value of another kind.
    static Suggestion fromJson(const nlohmann::ordered_json &json);

    // "vin", "description", "year", "make", "series", "num", "vehicleName".
    nlohmann::ordered_json toJson() const;
};

} // namespace korvo
