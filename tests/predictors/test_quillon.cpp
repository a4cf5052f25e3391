#include "predictors/base.h"
#include "predictors/neighbors.h"
#include "predictors/tree.h"
#include "predictors/utils/mathutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>

using namespace quillon;
using json = nlohmann::ordered_json;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The number after the last ": " of a failure's message.
std::string trailingIndex(const std::exception &error)
{
    const std::string what = error.what();
    const auto at = what.rfind(": ");
    return at == std::string::npos ? std::string() : what.substr(at + 2);
}

template <typename F>
std::string indexFailureOf(F &&call)
{
    try {
        call();
    } catch (const IndexError &error) {
        EXPECT_EQ(trailingIndex(error), std::to_string(error.index()));
        return trailingIndex(error);
    }
    ADD_FAILURE() << "no index failure";
    return {};
}

json knn(json fitX, json y, int k, int p, json classes)
{
    return json{{"_fit_X", std::move(fitX)}, {"_y", std::move(y)}, {"n_neighbors", k}, {"p", p}, {"classes_", std::move(classes)}};
}

// root: feature 0 <= 0.5 ? leaf 1 : leaf 2
json stump(json leftValues = {1.0, 0.0}, json rightValues = {0.0, 1.0})
{
    return json{{"children_left", {1, -1, -1}},
                {"children_right", {2, -1, -1}},
                {"threshold", {0.5, -2.0, -2.0}},
                {"feature", {0, -2, -2}},
                {"value", {json::array(), std::move(leftValues), std::move(rightValues)}},
                {"classes_", {7, 9}}};
}

} // namespace

TEST(Argmax, FirstLargestWins)
{
    EXPECT_EQ(argmax({}), 0);
    EXPECT_EQ(argmax({3.0}), 0);
    EXPECT_EQ(argmax({1.0, 5.0, 5.0, 2.0}), 1);
    EXPECT_EQ(argmax({-1.0, -0.5}), 1);
}

TEST(Argmax, NanRules)
{
    EXPECT_EQ(argmax({1.0, kNaN, 0.5}), 0);
    EXPECT_EQ(argmax({kNaN, 9.0, 10.0}), 0);
    EXPECT_EQ(argmax({1.0, kNaN, 3.0}), 2);
}

TEST(IndexErrorText, EndsWithColonBlankAndIndex)
{
    const IndexError error("out of range", 7);
    const std::string what = error.what();
    ASSERT_GE(what.size(), 3u);
    EXPECT_EQ(what.substr(what.size() - 3), ": 7");
    EXPECT_EQ(std::string(IndexError("x", -1).what()), "x: -1");
}

TEST(KNeighbors, MinkowskiPowers)
{
    EXPECT_DOUBLE_EQ(KNeighborsClassifier::distance({3, 4}, {0, 0}, 1), 7.0);
    EXPECT_DOUBLE_EQ(KNeighborsClassifier::distance({3, 4}, {0, 0}, 2), 5.0);
    EXPECT_NEAR(KNeighborsClassifier::distance({3, 4}, {0, 0}, 3), std::cbrt(91.0), 1e-12);
    // Extra query features are ignored; a shorter query fails at its first missing index.
    EXPECT_DOUBLE_EQ(KNeighborsClassifier::distance({3, 4}, {0, 0, 100}, 1), 7.0);
    EXPECT_EQ(indexFailureOf([] { KNeighborsClassifier::distance({3, 4, 5}, {0}, 2); }), "1");
}

TEST(KNeighbors, PowerDecidesTheNearestRow)
{
    // Row A (3, 4): p1 7, p2 5. Row B (6, 0): p1 6, p2 6.
    const json rows = {{3, 4}, {6, 0}};
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {0, 1}, 1, 1, {100, 200})).predict({0, 0}), 200);
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {0, 1}, 1, 2, {100, 200})).predict({0, 0}), 100);
}

TEST(KNeighbors, OneNeighbourTieGoesToTheLaterRow)
{
    const auto model = KNeighborsClassifier::fromMap(knn({{1.0, 0.0}, {-1.0, 0.0}}, {0, 1}, 1, 2, {10, 20}));
    EXPECT_EQ(model.predict({0.0, 0.0}), 20);
}

TEST(KNeighbors, OneNeighbourWithOnlyNanDistancesGivesTheFirstClass)
{
    const auto model = KNeighborsClassifier::fromMap(knn({{1.0}, {2.0}}, {1, 1}, 1, 2, {10, 20}));
    EXPECT_EQ(model.predict({kNaN}), 10);
}

TEST(KNeighbors, VotesAndTies)
{
    // Nearest rows have class indices 1, 0, 1: votes [1, 2], result 20.
    const json rows = {{1}, {2}, {3}, {50}};
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {1, 0, 1, 0}, 3, 2, {10, 20})).predict({0}), 20);
    // Two votes each: the lower class index wins.
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {1, 0, 1, 0}, 4, 1, {10, 20})).predict({0}), 10);
}

TEST(KNeighbors, NanDistancesSortLast)
{
    // The first row gives a NaN distance; the two real ones vote.
    const auto model =
        KNeighborsClassifier::fromMap(knn({{kNaN}, {1.0}, {2.0}}, {0, 1, 1}, 2, 2, {10, 20}));
    EXPECT_EQ(model.predict({0.0}), 20);
}

TEST(KNeighbors, IndexFailures)
{
    // More neighbours than rows: the first missing neighbour's index.
    EXPECT_EQ(indexFailureOf([] {
                  KNeighborsClassifier::fromMap(knn({{1}, {2}}, {0, 0}, 3, 2, {5})).predict({0});
              }),
              "2");
    // A row class outside the class list.
    EXPECT_EQ(indexFailureOf([] {
                  KNeighborsClassifier::fromMap(knn({{1}, {2}}, {0, 4}, 2, 2, {5})).predict({0});
              }),
              "4");
    EXPECT_EQ(indexFailureOf([] {
                  KNeighborsClassifier::fromMap(knn({{1}, {2}}, {0, 4}, 1, 2, {5})).predict({2});
              }),
              "4");
}

TEST(KNeighbors, ModelMapTyping)
{
    EXPECT_NO_THROW(KNeighborsClassifier::fromMap(knn({{1, 2.5}}, {0}, 1, 2, {3})));
    EXPECT_THROW(KNeighborsClassifier::fromMap(knn({{1, "a"}}, {0}, 1, 2, {3})), ModelError);
    EXPECT_THROW(KNeighborsClassifier::fromMap(knn({{1}}, {0.0}, 1, 2, {3})), ModelError);
    EXPECT_THROW(KNeighborsClassifier::fromMap(knn({{1}}, {0}, 1, 2, {3.5})), ModelError);
    json noP = knn({{1}}, {0}, 1, 2, {3});
    noP.erase("p");
    EXPECT_THROW(KNeighborsClassifier::fromMap(noP), ModelError);
    json realK = knn({{1}}, {0}, 1, 2, {3});
    realK["n_neighbors"] = 1.0;
    EXPECT_THROW(KNeighborsClassifier::fromMap(realK), ModelError);
}

TEST(DecisionTree, WalkEqualGoesLeftAboveAndNanGoRight)
{
    const auto model = DecisionTreeClassifier::fromMap(stump());
    EXPECT_EQ(model.predict({0.5}), 7);
    EXPECT_EQ(model.predict({0.4}), 7);
    EXPECT_EQ(model.predict({0.6}), 9);
    EXPECT_EQ(model.predict({kNaN}), 9);

    json nanThreshold = stump();
    nanThreshold["threshold"][0] = kNaN;
    EXPECT_EQ(DecisionTreeClassifier::fromMap(nanThreshold).predict({-100.0}), 9);
}

TEST(DecisionTree, DeeperWalkUsesEachNodesFeature)
{
    // 0: f1 <= 10 ? 1 : 2;  1: leaf class A;  2: f0 <= -1 ? 3 : 4;  3, 4 leaves.
    const json map = {{"children_left", {1, -1, 3, -1, -1}},
                      {"children_right", {2, -1, 4, -1, -1}},
                      {"threshold", {10.0, -2.0, -1.0, -2.0, -2.0}},
                      {"feature", {1, -2, 0, -2, -2}},
                      {"value", {json::array(), {5.0, 1.0, 0.0}, json::array(), {0.0, 3.0}, {0.0, 0.0, 2.0}}},
                      {"classes_", {100, 200, 300}}};
    const auto model = DecisionTreeClassifier::fromMap(map);
    EXPECT_EQ(model.predict({0, 3}), 100);
    EXPECT_EQ(model.predict({-5, 11}), 200);
    EXPECT_EQ(model.predict({-1, 11}), 200);
    EXPECT_EQ(model.predict({0, 11}), 300);
    EXPECT_EQ(model.leafOf({0, 11}), 4);
}

TEST(DecisionTree, RootLeafAnswersAtOnce)
{
    const json map = {{"children_left", {-1}}, {"children_right", {-1}}, {"threshold", {-2.0}},
                      {"feature", {-2}},       {"value", {{1.0, 4.0}}},  {"classes_", {3, 8}}};
    // No feature is read, so an empty vector is fine.
    EXPECT_EQ(DecisionTreeClassifier::fromMap(map).predict({}), 8);
}

TEST(DecisionTree, EmptyLeafValuesGiveTheFirstClass)
{
    EXPECT_EQ(DecisionTreeClassifier::fromMap(stump(json::array())).predict({0.0}), 7);
}

TEST(DecisionTree, WithoutClassesTheFailureCarriesTheWinningIndex)
{
    json map = stump({0.0, 1.0, 3.0, 3.0}, {2.0});
    map.erase("classes_");
    const auto model = DecisionTreeClassifier::fromMap(map);
    EXPECT_TRUE(model.classes().empty());
    EXPECT_EQ(indexFailureOf([&] { model.predict({0.0}); }), "2");
    EXPECT_EQ(indexFailureOf([&] { model.predict({1.0}); }), "0");
    // A class list too short for the winner fails the same way.
    map["classes_"] = {1};
    EXPECT_EQ(indexFailureOf([&] { DecisionTreeClassifier::fromMap(map).predict({0.0}); }), "2");
}

TEST(DecisionTree, FeatureBeyondTheVectorFailsWithItsIndex)
{
    json map = stump();
    map["feature"][0] = 4;
    EXPECT_EQ(indexFailureOf([&] { DecisionTreeClassifier::fromMap(map).predict({0.0, 1.0}); }), "4");
}

TEST(DecisionTree, ModelMapTyping)
{
    json integerThreshold = stump();
    integerThreshold["threshold"] = {1, -2.0, -2.0};
    EXPECT_THROW(DecisionTreeClassifier::fromMap(integerThreshold), ModelError);

    json realFeature = stump();
    realFeature["feature"] = {0.0, -2, -2};
    EXPECT_THROW(DecisionTreeClassifier::fromMap(realFeature), ModelError);

    json missing = stump();
    missing.erase("children_left");
    EXPECT_THROW(DecisionTreeClassifier::fromMap(missing), ModelError);

    // Leaf weights are checked only when a walk reaches them.
    const auto lazily = DecisionTreeClassifier::fromMap(stump({1.0, 0.0}, {0, 1}));
    EXPECT_EQ(lazily.predict({0.0}), 7);
    EXPECT_THROW(lazily.predict({1.0}), ModelError);
}

TEST(DecisionTree, CycleFailsInsteadOfHanging)
{
    json map = stump();
    map["children_left"] = {0, -1, -1};
    EXPECT_THROW(DecisionTreeClassifier::fromMap(map).predict({0.0}), ModelError);
}

TEST(Classifier, PredictThroughTheBase)
{
    std::unique_ptr<Classifier> tree = std::make_unique<DecisionTreeClassifier>(DecisionTreeClassifier::fromMap(stump()));
    std::unique_ptr<Classifier> neighbours =
        std::make_unique<KNeighborsClassifier>(KNeighborsClassifier::fromMap(knn({{0}, {10}}, {0, 1}, 1, 2, {4, 5})));
    EXPECT_EQ(tree->predict({1.0}), 9);
    EXPECT_EQ(neighbours->predict({9.0}), 5);
}
