#pragma once
// The built-in tables: the sample report shown instead of a real lookup, the display
// labels of vehicle specifications, the US states and the reviews shown at checkout.
// Each is built on first use and never changes for the rest of the run.
//
// Deployment values read (DeploymentSettings, top-level texts):
//   "sample_report_image_host"  address the sample's two auction pictures live under
//                               (the paths "Report/auction-decode/…" follow it);
//   "review_site_url"           the review site's address; each review's page is it
//                               followed by "/reviews/" and the review's id.
// A missing value counts as the empty text.

#include <nlohmann/json.hpp>

#include <array>
#include <string_view>

namespace korvo {

// The 132 keys of the flat decode map, in the order a complete answer holds them.
extern const std::array<std::string_view, 132> kFlatDecodeKeys;

// The VIN the built-in sample report is made for, and the one "Try a sample
// VIN" enters: a deployment file cannot move it away from its report.
inline constexpr std::string_view kSampleVin = "5GAKRBKD0HJ216562";

// {"auction": {"blured", "original", "totalImages": 0}, "decode": the 132 keys in
// vocabulary order, 29 of them filled and the rest the empty text}.
const nlohmann::ordered_json &sampleReport();

// Specification key (lower camel case) to its display label, 40 entries, labels
// exactly as shown (misspellings included).
const nlohmann::ordered_json &vehicleSpecsMap();

// 50 maps {"name", "abbreviation"}, by name; no District of Columbia, no territories.
const nlohmann::ordered_json &usaStates();

// 11 maps {"title", "name", "message", "date", "location", "stars", "status", "url"}.
const nlohmann::ordered_json &reviews();

} // namespace korvo
