// Feeds arbitrary JSON, read as every answer is read, into every record reader
// and the decode-answer flattener.
// A reader may refuse its input only with korvo::RecordError; any other exception,
// a crash or a sanitizer report is a finding.

#include "models/classic_vehicle.h"
#include "models/credit.h"
#include "models/decode_report.h"
#include "models/glowmoth_report.h"
#include "models/order.h"
#include "models/record_error.h"
#include "models/report.h"
#include "models/suggestion.h"
#include "models/user.h"
#include "models/vehicle.h"
#include "utils/bounded_json.h"
#include "utils/data_and_patterns.h"
#include "utils/user_decode_r_parser.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using Json = nlohmann::ordered_json;

namespace {

volatile std::size_t g_sink = 0;

void consume(const std::string &text)
{
    g_sink = g_sink + text.size();
}

void consume(const Json &json)
{
    consume(json.dump(-1, ' ', false, Json::error_handler_t::replace));
}

template <typename Read>
void attempt(Read read)
{
    try {
        read();
    } catch (const korvo::RecordError &) {
        // the one clean way to refuse
    }
}

void useVehicle(const korvo::Vehicle &vehicle)
{
    consume(vehicle.toJson());
    consume(vehicle.toString());
    consume(vehicle.logo());
    g_sink = g_sink + std::hash<korvo::Vehicle>()(vehicle);
    for (int index = 0; index <= korvo::Vehicle::kFieldCount + 1; ++index)
        if (const auto *field = vehicle.textField(index))
            g_sink = g_sink + (field->has_value() ? field->value().size() : 0);
}

void readEverything(const Json &json)
{
    attempt([&] { useVehicle(korvo::Vehicle::fromUserDecodeR(json)); });
    attempt([&] { useVehicle(korvo::Vehicle::fromZuluLD(json)); });
    attempt([&] { useVehicle(korvo::Vehicle::fromMossvaleLD(json)); });
    attempt([&] { useVehicle(korvo::Vehicle::fromClassicDecode(json)); });
    attempt([&] {
        const auto report = korvo::Report::fromJson(json);
        consume(report.toJson());
        consume(report.toString());
    });
    attempt([&] {
        const auto user = korvo::User::fromJson(json);
        consume(user.toJson());
    });
    attempt([&] {
        const auto plan = korvo::Credit::fromJson(json);
        consume(plan.toString());
        g_sink = g_sink + std::hash<korvo::Credit>()(plan) + (plan == plan);
    });
    attempt([&] {
        const auto order = korvo::Order::fromJson(json);
        consume(order.vehicleName + order.logo);
    });
    attempt([&] {
        const auto classic = korvo::ClassicVehicle::fromJson(json);
        consume(classic.toJson());
        consume(classic.logoUrl());
    });
    attempt([&] { consume(korvo::Suggestion::fromJson(json).toJson()); });
    attempt([&] { consume(korvo::Recall::fromJson(json).recallNumber); });
    attempt([&] {
        const auto issue = korvo::Issue::fromJson(json);
        consume(issue.name);
        consume(issue.getRepairDifficulty());
    });
    attempt([&] {
        const auto warranty = korvo::WarrantyStatus::fromJson(json);
        consume(warranty.items);
    });
    attempt([&] {
        const auto report = korvo::GlowmothReport::fromJson({}, json, {}, korvo::WarrantyStatus());
        consume(report.serviceItems);
        consume(report.mileage);
    });
    attempt([&] {
        Json answer = json;
        const Json flat = korvo::UserDecodeRParser::makeStructure(answer);
        consume(flat);
        const auto vehicle = korvo::Vehicle::fromUserDecodeR(flat);
        useVehicle(vehicle);
        consume(korvo::DecodeReport::create("fuzz@test", vehicle.vin.value_or(""), "", vehicle).toJson());
    });
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // A deployment file of our own, so logo addresses are built on a base URL.
    const auto path = std::filesystem::temp_directory_path() / "korvo-fuzz-records-deployment.json";
    std::ofstream(path, std::ios::trunc) << R"({"config": {"base_url": "https://b.test/"}})";
    setenv("KORVO_DEPLOYMENT", path.c_str(), 1);
    // The built-in tables must build and read back through the readers.
    readEverything(korvo::sampleReport().at("decode"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // Read as every answer is, within the bounds on its shape; a small input
    // keeps the runs quick and still nests past the bound.
    if (size > 65536)
        return 0;
    const auto parsed = korvo::parseBoundedJson(std::string_view(reinterpret_cast<const char *>(data), size));
    if (!parsed)
        return 0;
    const Json &json = *parsed;
    readEverything(json);
    // Nested values reach the readers too, as they would as list elements or sections.
    if (json.is_structured())
        for (const auto &element : json)
            if (element.is_structured())
                readEverything(element);
    return 0;
}
