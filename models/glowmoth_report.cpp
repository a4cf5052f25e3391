/*
 * Reads the upcoming-services answer into its records, failing through record::fail on a missing
 * key or a value of the wrong kind. Issue takes its fields by position from the "issues" list
 * through listElement and textElement, which check length and kind before indexing. WarrantyStatus
 * treats absent lists as empty. GlowmothReport takes the issues, recalls and warranty already read
 * and adds the report map's own keys.
 */
#include "models/glowmoth_report.h"

#include "models/record_error.h"

namespace korvo {

namespace {

using Json = nlohmann::ordered_json;

std::string firstWord(const std::string &text)
{
    // Everything before the first space, or the whole text when it has none: find gives npos and
    // substr clamps the length, so "120 USD" gives "120" and "120" stays "120".
    return text.substr(0, text.find(' '));
}

const Json &listElement(const Json &list, std::size_t index)
{
    // Checked here because const operator[] on a JSON array does no range check; asking for index
    // 5 of a five-element list reports "fewer than 6 elements".
    if (index >= list.size())
        record::fail("Issue", "\"issues\" has fewer than " + std::to_string(index + 1) + " elements");
    return list[index];
}

std::string textElement(const Json &list, std::size_t index)
{
    const Json &element = listElement(list, index);
    if (!element.is_string())
        record::fail("Issue", "\"issues\" element " + std::to_string(index) + " is not a text");
    return element.get<std::string>();
}

// An absent key reads as an empty list, but a present one must be an array; the value is copied so
// the record owns it.
Json optionalList(const Json &json, const char *key, std::string_view recordName)
{
    const Json *value = record::find(json, key);
    if (!value)
        return Json::array();
    if (!value->is_array())
        record::fail(recordName, record::keyText(key) + " is not a list");
    return *value;
}

} // namespace

Recall Recall::fromJson(const Json &json)
{
    constexpr std::string_view kRecord = "Recall";
    record::requireObject(json, kRecord);
    Recall recall;
    recall.consequence = record::requireText(json, "Consequence", kRecord);
    recall.correctiveAction = record::requireText(json, "Corrective Action", kRecord);
    recall.date = record::requireText(json, "Date", kRecord);
    recall.defectDescription = record::requireText(json, "Description Defect", kRecord);
    recall.recallNumber = record::requireText(json, "Recall Number", kRecord);
    // Checked only: a recall without a text "Campaign ID Number" fails, though the value is not
    // kept.
    record::requireText(json, "Campaign ID Number", kRecord);
    return recall;
}

Issue Issue::fromJson(const Json &json)
{
    constexpr std::string_view kRecord = "Issue";
    record::requireObject(json, kRecord);
    const Json *list = record::find(json, "issues");
    if (!list)
        record::fail(kRecord, "\"issues\" is missing");
    if (!list->is_array())
        record::fail(kRecord, "\"issues\" is not a list");
    Issue issue;
    // Elements 0 and 1 may be any kind record::textForm accepts; reading index 5 below makes the
    // list need at least six elements.
    issue.name = record::textForm(listElement(*list, 0)) + " " + record::textForm(listElement(*list, 1));
    issue.partsCost = firstWord(textElement(*list, 4));
    issue.labourCost = firstWord(textElement(*list, 5));
    issue.percent = record::requireText(json, "percent", kRecord);
    issue.total = textElement(*list, 2);
    return issue;
}

std::string Issue::getRepairDifficulty() const
{
    // Drops every "%" wherever it stands, so "35%" gives "35".
    std::string digits;
    for (const char c : percent)
        if (c != '%')
            digits += c;
    const auto number = record::wholeNumber(std::string_view(digits));
    if (!number)
        record::fail("Issue", "\"percent\" holds no whole number");
    // The ranges are tried in order, and a negative number or one above 74 falls through to
    // "poor"; "80%" gives 80 and so "poor".
    if (*number >= 0 && *number <= 24)
        return "good";
    if (*number >= 25 && *number <= 49)
        return "normal";
    if (*number >= 50 && *number <= 74)
        return "average";
    return "poor";
}

WarrantyStatus WarrantyStatus::fromJson(const Json &json)
{
    constexpr std::string_view kRecord = "WarrantyStatus";
    record::requireObject(json, kRecord);
    WarrantyStatus warranty;
    warranty.status = record::textOr(json, "Status", kRecord, {});
    warranty.colors = optionalList(json, "color", kRecord);
    warranty.items = optionalList(json, "items", kRecord);
    return warranty;
}

GlowmothReport GlowmothReport::fromJson(std::vector<Issue> issues, const Json &reportMap, std::vector<Recall> recalls,
                                        WarrantyStatus warrantyStatus)
{
    constexpr std::string_view kRecord = "GlowmothReport";
    record::requireObject(reportMap, kRecord);
    GlowmothReport report;
    report.recalls = std::move(recalls);
    report.issues = std::move(issues);
    const Json *items = record::find(reportMap, "Service Items");
    if (!items)
        record::fail(kRecord, "\"Service Items\" is missing");
    if (!items->is_array())
        record::fail(kRecord, "\"Service Items\" is not a list");
    // The list is copied as it is; its elements are not checked.
    report.serviceItems = *items;
    report.warrantyStatus = std::move(warrantyStatus);
    report.title = record::textOr(reportMap, "title", kRecord, {});
    // Mileage may be any kind optionalTextForm turns into text; absent gives an empty text.
    report.mileage = record::optionalTextForm(reportMap, "mileage").value_or(std::string());
    report.vin = record::textOr(reportMap, "vin", kRecord, {});
    return report;
}

} // namespace korvo
