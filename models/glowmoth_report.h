#pragma once
// The upcoming-services result with its recalls, upcoming issues and warranty status.
// The lookup reads, in this order: each "Upcoming Issues" entry with Issue::fromJson,
// "Warranty Status" with WarrantyStatus::fromJson, each "Recalls" entry with
// Recall::fromJson, then the report itself with GlowmothReport::fromJson.

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace korvo {

class Recall
{
public:
    std::string consequence;       // "Consequence"
    std::string correctiveAction;  // "Corrective Action"
    std::string date;              // "Date"
    std::string defectDescription; // "Description Defect"
    std::string recallNumber;      // "Recall Number"

    // One element of "Recalls": the five keys above and "Campaign ID Number" (not
    // kept) are required texts. Throws RecordError.
    static Recall fromJson(const nlohmann::ordered_json &json);
};

class Issue
{
public:
    std::string name;       // issues[0] + " " + issues[1]
    std::string partsCost;  // the first word of issues[4]
    std::string labourCost; // the first word of issues[5]
    std::string percent;    // "percent": a whole number followed by "%"
    std::string total;      // issues[2]

    // One entry of "Upcoming Issues": "issues" is a list of at least six elements
    // (2, 4 and 5 texts; 0 and 1 in their text form) and "percent" a required text.
    // Throws RecordError.
    static Issue fromJson(const nlohmann::ordered_json &json);

    // percent without "%" as a whole number: 0-24 "good", 25-49 "normal", 50-74
    // "average", anything else "poor". Throws RecordError when it holds no whole number.
    std::string getRepairDifficulty() const;
};

class WarrantyStatus
{
public:
    std::string status;                                         // "Status", empty when absent
    nlohmann::ordered_json colors = nlohmann::ordered_json::array(); // "color", a list, empty when absent
    nlohmann::ordered_json items = nlohmann::ordered_json::array();  // "items", a list, empty when absent

    // The "Warranty Status" section. Throws RecordError on a value of the wrong kind.
    static WarrantyStatus fromJson(const nlohmann::ordered_json &json);
};

class GlowmothReport
{
public:
    std::vector<Recall> recalls;
    std::vector<Issue> issues;
    nlohmann::ordered_json serviceItems = nlohmann::ordered_json::array(); // "Service Items" (required list)
    WarrantyStatus warrantyStatus;
    std::string title;   // "title", empty when absent
    std::string mileage; // "mileage" in its text form (the caller puts the mileage sent there)
    std::string vin;     // "vin", empty when absent

    // Throws RecordError when "Service Items" is missing or not a list, or a value has
    // the wrong kind.
    static GlowmothReport fromJson(std::vector<Issue> issues, const nlohmann::ordered_json &reportMap,
                                   std::vector<Recall> recalls, WarrantyStatus warrantyStatus);
};

} // namespace korvo
