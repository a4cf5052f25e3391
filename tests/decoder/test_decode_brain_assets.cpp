// The sample VIN through the shipped asset files and the shipped asset cipher.

#include "models/decode_brain.h"

#include "config/config.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using json = nlohmann::ordered_json;

std::filesystem::path sourceTree()
{
    return korvo::test::sourceDir();
}

QCoro::Task<void> initializeAndDecode(std::string vin, json *result, std::string *error, bool *done)
{
    try {
        co_await korvo::DecodeBrain::initialize();
        *result = co_await korvo::DecodeBrain::decodeVIN(vin);
    } catch (const std::exception &e) {
        *error = e.what();
    }
    *done = true;
}

} // namespace

TEST(DecodeBrainAssets, SampleVinDecodesThroughTheShippedAssets)
{
    std::ifstream shipped(sourceTree() / "deploy" / "deployment.json");
    ASSERT_TRUE(shipped);
    const json deployment = json::parse(shipped);
    korvo::test::writeDeploymentFile(json{{"asset_cipher", deployment.at("asset_cipher")}}.dump());
    korvo::reloadConfig();
    korvo::DecodeBrain::setAssetRoot(sourceTree() / "assets");

    json result;
    std::string error;
    bool done = false;
    initializeAndDecode("5GAKRBKD0HJ216562", &result, &error, &done);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return done; }, 120000));
    ASSERT_EQ(error, "");
    for (int slot = 1; slot <= korvo::DecodeBrain::kSlotCount; ++slot)
        EXPECT_NE(korvo::DecodeBrain::classifier(slot), nullptr) << slot;

    ASSERT_EQ(result.size(), 17u);
    EXPECT_EQ(result["year"], 2017);
    EXPECT_EQ(result["make"], "Buick");
    EXPECT_EQ(result["manufacturer"], "Buick");
    EXPECT_EQ(result["region"], "north_america");
    EXPECT_EQ(result["valid"], true);
    for (const auto &[key, value] : result.items()) {
        if (key != "year" && key != "valid") {
            EXPECT_TRUE(value.is_string()) << key;
        }
    }
}
