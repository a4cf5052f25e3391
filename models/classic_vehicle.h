#pragma once
// The classic vehicle under work (a VIN of 5 to 14 characters): built by the classic
// decode and by the classic picker, and sent as the classic report request.

#include <nlohmann/json.hpp>

#include <string>

namespace korvo {

class ClassicVehicle
{
public:
    std::string vin;
    std::string year;
    std::string make;
    std::string model;   // the model's name
    std::string modelId; // the model's id, sent in place of the name
    std::string series;

    // "vin", "year", "make", "model", "series" (required texts) and "model_id" (empty
    // when absent). Throws RecordError.
    static ClassicVehicle fromJson(const nlohmann::ordered_json &json);

    // The classic report request body: "vin", "year", "make" lower-cased, "model" = the
    // model id, "series".
    nlohmann::ordered_json toJson() const;

    // base_url + "public/logos/classicVehicle/" + make lower-cased, " " -> "-", + ".png".
    std::string logoUrl() const;
};

} // namespace korvo
