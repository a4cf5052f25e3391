// The sample VIN through the shipped asset files and the shipped asset cipher.

#include "models/decode_brain.h"

#include "config/config.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace {

using json = nlohmann::ordered_json;

// Root of the source checkout; the deployment file, the asset directory and the prediction fixture
// are all read relative to it.
std::filesystem::path sourceTree()
{
    return korvo::test::sourceDir();
}

// Must run before DecodeBrain::initialize: it writes a deployment file holding only the shipped
// asset_cipher, reloads the config so that cipher is in force, then points DecodeBrain at the
// shipped assets. ASSERT_TRUE in a void helper returns only from the helper, so a missing
// deployment.json fails the test while the caller carries on.
void useShippedAssets()
{
    std::ifstream shipped(sourceTree() / "deploy" / "deployment.json");
    ASSERT_TRUE(shipped);
    const json deployment = json::parse(shipped);
    korvo::test::writeDeploymentFile(json{{"asset_cipher", deployment.at("asset_cipher")}}.dump());
    korvo::reloadConfig();
    korvo::DecodeBrain::setAssetRoot(sourceTree() / "assets");
}

// The task is started and never awaited, so results leave through pointers and the caller polls
// *done. An exception from initialize or decodeVIN is stored in *error, and done is set either way
// so the caller's wait always ends; the pointed-to locals outlive the coroutine because the caller
// waits on done before returning.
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
    useShippedAssets();

    json result;
    std::string error;
    bool done = false;
    // The returned task is dropped; completion is seen only through done, polled for up to 120000
    // ms.
    initializeAndDecode("5GAKRBKD0HJ216562", &result, &error, &done);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return done; }, 120000));
    ASSERT_EQ(error, "");
    // Slots run from 1 to kSlotCount inclusive, and each must hold a classifier once initialize
    // has finished.
    for (int slot = 1; slot <= korvo::DecodeBrain::kSlotCount; ++slot)
        EXPECT_NE(korvo::DecodeBrain::classifier(slot), nullptr) << slot;

    // Exactly 17 keys: year is compared as an integer and valid as a boolean, and every other key
    // must be a string.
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

TEST(DecodeBrainAssets, ShippedModelsAnswerAsTheTrainingLibraryDid)
{
    // tests/fixtures/decoder/predictions.csv: slot,kind,vin,class for every slot.
    useShippedAssets();
    std::ifstream fixture(sourceTree() / "tests" / "fixtures" / "decoder" / "predictions.csv");
    ASSERT_TRUE(fixture);
    std::string line;
    // Skips the header row.
    std::getline(fixture, line);
    // Sized kSlotCount + 1 so that a slot number indexes it directly, leaving index 0 unused; each
    // model is built the first time its slot appears and reused for later rows.
    std::vector<std::unique_ptr<quillon::Classifier>> models(korvo::DecodeBrain::kSlotCount + 1);
    std::size_t compared = 0;
    std::size_t mismatches = 0;
    while (std::getline(fixture, line)) {
        // Splits on the first three commas; the kind column between the first and second is never
        // read. A row with fewer than three commas leaves third at npos and stops the test.
        const auto first = line.find(',');
        const auto second = line.find(',', first + 1);
        const auto third = line.find(',', second + 1);
        ASSERT_NE(third, std::string::npos) << line;
        const int slot = std::stoi(line.substr(0, first));
        const std::string vin = line.substr(second + 1, third - second - 1);
        const std::int64_t expected = std::stoll(line.substr(third + 1));
        ASSERT_TRUE(slot >= 1 && slot <= korvo::DecodeBrain::kSlotCount) << line;
        auto &model = models[std::size_t(slot)];
        if (!model)
            model = korvo::DecodeBrain::buildClassifier(slot);
        // The trim and engine-type slots see only the five characters from index 3, so
        // "5GAKRBKD0HJ216562" becomes "KRBKD"; every other slot sees the whole VIN.
        const bool vds = slot == korvo::DecodeBrain::trimClassifier || slot == korvo::DecodeBrain::engineTypeClassifier;
        const auto features = korvo::stringToAscii(vds ? vin.substr(3, 5) : vin);
        ++compared;
        // ++mismatches runs only when the prediction differs, so every mismatch is counted but
        // only the first five are reported, each with the value predicted again.
        if (korvo::handlePredict(model.get(), features) != expected && ++mismatches <= 5)
            ADD_FAILURE() << line << ": got " << korvo::handlePredict(model.get(), features);
    }
    EXPECT_EQ(mismatches, 0u) << "of " << compared;
    // Guards against an empty fixture passing with zero mismatches.
    EXPECT_GT(compared, 0u);
}

// Heavy trucks and buses, whose WMIs the make tree never sees: their makers'
// names come from the make/model table.
TEST(DecodeBrainAssets, CommercialVinsGetTheirMakersNames)
{
    useShippedAssets();
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1BABHCR8XHS921874", "Blue Bird"},   {"1FU3AEFM8R1773879", "Freightliner"},
        {"1HAHP2L59J6558571", "International"}, {"1M1GRCFB7NB645917", "Mack"},
        {"1NKWCB035T6291148", "Kenworth"},    {"1NPYBNTA1PF223162", "Peterbilt"},
    };
    // One result per case, filled in the same order as cases.
    std::vector<json> results(cases.size());
    std::string error;
    bool done = false;
    // The immediately invoked coroutine takes everything by reference; those references stay valid
    // because the test blocks on done before leaving scope, and errors are caught so done is
    // always set.
    [](const auto &cases, std::vector<json> &results, std::string &error, bool &done) -> QCoro::Task<void> {
        try {
            co_await korvo::DecodeBrain::initialize();
            for (std::size_t i = 0; i < cases.size(); ++i)
                results[i] = co_await korvo::DecodeBrain::decodeVIN(cases[i].first);
        } catch (const std::exception &e) {
            error = e.what();
        }
        done = true;
    }(cases, results, error, done);
    ASSERT_TRUE(korvo::test::waitUntil([&] { return done; }, 120000));
    ASSERT_EQ(error, "");
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Each make comes from the make/model table, checked against the expected name paired with
        // its VIN.
        EXPECT_EQ(results[i]["make"], cases[i].second) << cases[i].first;
        EXPECT_EQ(results[i]["valid"], true) << cases[i].first;
    }
}
