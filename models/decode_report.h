#pragma once
// A decoded VIN the user saved on this computer; stored (record type 12, 13 fields,
// indexes 0 to 12). It has no JSON reader: its creators fill it (create() does it the
// way both of them do) and the store gives it back.
//
// It deliberately has no equality: two saved entries are the same only when they
// are the same object, which the local store relies on when it replaces or removes one.

#include "models/vehicle.h"
#include "sardel/ui/clock.h"

#include <nlohmann/json.hpp>

#include <QDateTime>

#include <optional>
#include <string>

namespace korvo {

class DecodeReport
{
public:
    static constexpr int kTypeId = 12;
    static constexpr int kFieldCount = 13;

    // Stored index in the comment.
    std::string userEmail;                                // 0
    std::string vin;                                      // 1
    std::string year;                                     // 2
    std::string make;                                     // 3
    std::string model;                                    // 4
    std::string vname;                                    // 5
    QDateTime date;                                       // 6: local date-time of saving
    std::string source = "maple";                         // 7
    Vehicle vehicle;                                      // 8
    std::optional<nlohmann::ordered_json> auctionImages;  // 9: {"blured", "original", "numberOfAuctionImages"} or none
    std::optional<bool> isEurope = false;                 // 10
    std::optional<bool> isIncorrect = false;              // 11
    nlohmann::ordered_json decodeMap = nlohmann::ordered_json::object(); // 12: a copy of the vehicle's map

    // An entry as the preview's save and the report-generation screen make it:
    // year, make and model from the vehicle (empty when none), source "maple", both
    // flags false and the vehicle's decode map (an empty map when it has none).
    static DecodeReport create(std::string userEmail, std::string vin, std::string vname, Vehicle vehicle,
                               QDateTime date = sardel::Clock::currentDateTime(),
                               std::optional<nlohmann::ordered_json> auctionImages = std::nullopt);

    // "userEmail", "vin", "year", "make", "model", "vname", "date" ("yyyy-MM-dd HH:mm:ss"),
    // "vehicle" (the vehicle's VIN only), "source", "isEurope" and "isIncorrect" (both
    // always "0", whatever the flags say).
    nlohmann::ordered_json toJson() const;
    // "DecodeReport(vin: …, year: …, make: …, model: …)".
    std::string toString() const;
};

} // namespace korvo
