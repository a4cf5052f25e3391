// Replays models trained by the training library and checks every prediction
// against the library's own answers recorded beside them (tools/quillon_fixture).

#include "predictors/model_reader.h"
#include "predictors/neighbors.h"
#include "predictors/tree.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <tuple>

namespace {

using json = nlohmann::ordered_json;

// Loads each trained model named in the fixture manifest in two ways and checks its prediction for
// every recorded feature vector against the answer stored beside it. The model is built either
// from the parsed JSON map or by readModel from the file's raw text. The parameterized test runs
// once per pair of model name and path, and modelNames draws those names from the same manifest.
std::string readText(const std::string &relative)
{
    const std::string path = std::string(QUILLON_FIXTURE_DIR) + "/" + relative;
    std::ifstream in(path);
    if (!in)
        throw std::runtime_error("cannot open " + path);
    std::ostringstream text;
    text << in.rdbuf();
    // Moving the stream out hands over its buffer without copying the text a second time; a file
    // that could not be opened has already thrown with its full path.
    return std::move(text).str();
}

json readJson(const std::string &relative)
{
    return json::parse(readText(relative));
}

// From the parsed map, or read straight from the file's text as the decoder does.
enum class Path { fromMap, readModel };

std::unique_ptr<quillon::Classifier> load(const json &entry, Path path)
{
    const std::string file = entry.at("model").get<std::string>();
    // Any kind other than "tree" is loaded as a neighbours model.
    const bool tree = entry.at("kind") == "tree";
    // The key mapping given to readModel returns each key unchanged, so the decoder sees the
    // file's own names.
    if (path == Path::readModel)
        return quillon::readModel(readText(file), tree ? quillon::ModelKind::tree : quillon::ModelKind::neighbors,
                                  [](const std::string &key) { return key; });
    const json map = readJson(file);
    if (tree)
        return std::make_unique<quillon::DecisionTreeClassifier>(quillon::DecisionTreeClassifier::fromMap(map));
    return std::make_unique<quillon::KNeighborsClassifier>(quillon::KNeighborsClassifier::fromMap(map));
}

class Differential : public testing::TestWithParam<std::tuple<std::string, Path>>
{
};

TEST_P(Differential, AgreesWithTheTrainingLibraryOnEveryVector)
{
    const json manifest = readJson("manifest.json");
    const json *entry = nullptr;
    const auto &[name, path] = GetParam();
    // The loop has no break, so the last entry with a matching name wins; if no entry matches,
    // entry stays null and the assert ends the test.
    for (const auto &model : manifest.at("models"))
        if (model.at("name") == name)
            entry = &model;
    ASSERT_NE(entry, nullptr);

    const auto classifier = load(*entry, path);
    const json vectors = readJson(entry->at("vectors").get<std::string>());
    const json &expected = entry->at("expected");
    // Vectors and expected answers pair up by index, so their counts must agree.
    ASSERT_EQ(vectors.size(), expected.size());

    std::size_t compared = 0;
    std::size_t mismatches = 0;
    for (std::size_t i = 0; i < vectors.size(); ++i) {
        // Null marks a vector whose neighbours tie at the k-th place: any answer is right.
        if (expected[i].is_null())
            continue;
        ++compared;
        const auto features = vectors[i].get<std::vector<double>>();
        const auto got = classifier->predict(features);
        if (got != expected[i].get<std::int64_t>()) {
            // Only the first five mismatches are reported one by one; the count goes on, so the
            // final check still sees every one.
            if (++mismatches <= 5)
                ADD_FAILURE() << name << " vector " << i << ": got " << got << ", expected " << expected[i];
        }
    }
    EXPECT_EQ(mismatches, 0u) << "of " << compared;
    // The fixture is meant to hold thousands of vectors per model.
    EXPECT_GE(compared, 1000u);
}

std::vector<std::string> modelNames()
{
    std::vector<std::string> names;
    const json manifest = readJson("manifest.json");
    for (const auto &model : manifest.at("models"))
        names.push_back(model.at("name").get<std::string>());
    return names;
}

INSTANTIATE_TEST_SUITE_P(Fixture, Differential,
                         testing::Combine(testing::ValuesIn(modelNames()), testing::Values(Path::fromMap, Path::readModel)),
                         [](const testing::TestParamInfo<std::tuple<std::string, Path>> &info) {
                             // The path becomes a suffix of the instance name: a model named
                             // small_tree gives small_tree_fromMap and small_tree_readModel.
                             return std::get<0>(info.param)
                                    + (std::get<1>(info.param) == Path::fromMap ? "_fromMap" : "_readModel");
                         });

} // namespace
