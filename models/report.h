#pragma once
// A history report as the back end lists it; also stored (record type 11, 8 fields,
// indexes 0 to 7).

#include <nlohmann/json.hpp>

#include <string>

namespace korvo {

class Report
{
public:
    static constexpr int kTypeId = 11;
    static constexpr int kFieldCount = 8;

    // Stored index in the comment.
    std::string vin;         // 0
    std::string year;        // 1
    std::string make;        // 2
    std::string model;       // 3
    std::string date;        // 4: the first 10 characters of "cdt"
    std::string link;        // 5
    std::string downloadUrl; // 6
    std::string reportType;  // 7

    // One element of the back end's report list. "vin", "cdt", "download_url" and
    // "report_type" are required texts ("cdt" of at least 10 characters). Year, make
    // and model come from the element's "decode" map: its "year"/"make"/"model", else
    // "Year"/"Make"/"Model", else "data" -> "Basic" -> "Model Year"/"Make"/"Model", in
    // their text form; with none of them "Report generated", "ford" and " ".
    // "url" in its text form is the link (empty when absent).
    // Throws RecordError on a missing required text or a value of the wrong shape.
    static Report fromJson(const nlohmann::ordered_json &json);

    // year + " " + make + " " + model.
    std::string vehicleName() const;
    // The logo by year: 1981 and later (or no whole number, counted as 2000)
    // base_url + "public/logos/", earlier "public/logos/classicVehicle/"; then the make
    // with " " -> "-", lower-cased, and ".png".
    std::string imageUrl() const;

    // "vin", "year", "make", "model", "vehicleName", "date", "link", "downloadUrl", "image".
    nlohmann::ordered_json toJson() const;
    // vin + " " + year + " " + link.
    std::string toString() const;
};

} // namespace korvo
