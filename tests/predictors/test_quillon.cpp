/*
 * Tests for the quillon classifiers: argmax and its NaN rules, the IndexError message format,
 * Minkowski distances and votes in KNeighborsClassifier, the threshold walk of
 * DecisionTreeClassifier, and the checks both models make on their map when built with fromMap.
 * readModel builds the same models from JSON text, passing each key through a KeyDecoder and
 * enforcing Limits and an optional stop token; the ReadModel tests check that it answers and
 * refuses exactly as fromMap does. knn and stump build small model maps, read and readText call
 * readModel with a decoder that returns each key unchanged, and indexFailureOf checks that an
 * IndexError's message ends with its index.
 */
#include "predictors/base.h"
#include "predictors/model_reader.h"
#include "predictors/neighbors.h"
#include "predictors/tree.h"
#include "predictors/utils/mathutils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

using namespace quillon;
using json = nlohmann::ordered_json;

namespace {

// Quiet NaN, used to check how distances, thresholds and weights order a NaN.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The number after the last ": " of a failure's message.
std::string trailingIndex(const std::exception &error)
{
    const std::string what = error.what();
    // rfind takes the last ": ", so a message that itself contains ": " still yields only the
    // index after it.
    const auto at = what.rfind(": ");
    return at == std::string::npos ? std::string() : what.substr(at + 2);
}

template <typename F>
std::string indexFailureOf(F &&call)
{
    // Only IndexError is caught; any other exception escapes and fails the test on its own, and a
    // call that does not throw is reported and gives an empty string.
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
    // Builds a neighbours map: _fit_X holds the training rows, _y holds each row's index into
    // classes_, n_neighbors is k and p is the Minkowski power.
    return json{{"_fit_X", std::move(fitX)}, {"_y", std::move(y)}, {"n_neighbors", k}, {"p", p}, {"classes_", std::move(classes)}};
}

// root: feature 0 <= 0.5 ? leaf 1 : leaf 2
json stump(json leftValues = {1.0, 0.0}, json rightValues = {0.0, 1.0})
{
    // A child of -1 marks a leaf, and leaves carry -2 as their threshold and feature; the root's
    // value is never read, so it stays empty, and each leaf answers with classes_ at the index of
    // its largest weight (7 on the left, 9 on the right).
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
    // An empty list still gives index 0, and callers then look up their first class.
    EXPECT_EQ(argmax({}), 0);
    EXPECT_EQ(argmax({3.0}), 0);
    EXPECT_EQ(argmax({1.0, 5.0, 5.0, 2.0}), 1);
    EXPECT_EQ(argmax({-1.0, -0.5}), 1);
}

TEST(Argmax, NanRules)
{
    // A NaN is never larger than anything: a NaN after the first element is skipped, and a NaN in
    // first place keeps index 0 even when larger values follow.
    EXPECT_EQ(argmax({1.0, kNaN, 0.5}), 0);
    EXPECT_EQ(argmax({kNaN, 9.0, 10.0}), 0);
    EXPECT_EQ(argmax({1.0, kNaN, 3.0}), 2);
}

TEST(IndexErrorText, EndsWithColonBlankAndIndex)
{
    const IndexError error("out of range", 7);
    const std::string what = error.what();
    ASSERT_GE(what.size(), 3u);
    // The message is the text, then ": ", then the index, with negative indices written as they
    // are.
    EXPECT_EQ(what.substr(what.size() - 3), ": 7");
    EXPECT_EQ(std::string(IndexError("x", -1).what()), "x: -1");
}

TEST(KNeighbors, MinkowskiPowers)
{
    // (|3|^p + |4|^p)^(1/p): p = 1 gives 7, p = 2 gives sqrt(25) = 5, and p = 3 gives the cube
    // root of 27 + 64 = 91.
    EXPECT_DOUBLE_EQ(KNeighborsClassifier::distance({3, 4}, {0, 0}, 1), 7.0);
    EXPECT_DOUBLE_EQ(KNeighborsClassifier::distance({3, 4}, {0, 0}, 2), 5.0);
    EXPECT_NEAR(KNeighborsClassifier::distance({3, 4}, {0, 0}, 3), std::cbrt(91.0), 1e-12);
    // Extra query features are ignored; a shorter query fails at its first missing index.
    EXPECT_DOUBLE_EQ(KNeighborsClassifier::distance({3, 4}, {0, 0, 100}, 1), 7.0);
    // The loop runs over the first argument's length, so the query {0} has no index 1.
    EXPECT_EQ(indexFailureOf([] { KNeighborsClassifier::distance({3, 4, 5}, {0}, 2); }), "1");
}

TEST(KNeighbors, PowerDecidesTheNearestRow)
{
    // Row A (3, 4): p1 7, p2 5. Row B (6, 0): p1 6, p2 6.
    const json rows = {{3, 4}, {6, 0}};
    // With p = 1 row B is nearer (6 against 7), so class index 1 gives 200; with p = 2 row A is
    // nearer (5 against 6), giving 100.
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {0, 1}, 1, 1, {100, 200})).predict({0, 0}), 200);
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {0, 1}, 1, 2, {100, 200})).predict({0, 0}), 100);
}

TEST(KNeighbors, OneNeighbourTieGoesToTheLaterRow)
{
    // Both rows are at distance 1 from the origin; the later row's class index 1 gives 20.
    const auto model = KNeighborsClassifier::fromMap(knn({{1.0, 0.0}, {-1.0, 0.0}}, {0, 1}, 1, 2, {10, 20}));
    EXPECT_EQ(model.predict({0.0, 0.0}), 20);
}

TEST(KNeighbors, OneNeighbourWithOnlyNanDistancesGivesTheFirstClass)
{
    // Every distance is NaN, and although both rows carry class index 1, the answer is
    // classes_[0].
    const auto model = KNeighborsClassifier::fromMap(knn({{1.0}, {2.0}}, {1, 1}, 1, 2, {10, 20}));
    EXPECT_EQ(model.predict({kNaN}), 10);
}

TEST(KNeighbors, VotesAndTies)
{
    // Nearest rows have class indices 1, 0, 1: votes [1, 2], result 20.
    const json rows = {{1}, {2}, {3}, {50}};
    // With p = 2 the distances are 1, 2, 3 and 50, so k = 3 takes the first three rows.
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {1, 0, 1, 0}, 3, 2, {10, 20})).predict({0}), 20);
    // Two votes each: the lower class index wins.
    EXPECT_EQ(KNeighborsClassifier::fromMap(knn(rows, {1, 0, 1, 0}, 4, 1, {10, 20})).predict({0}), 10);
}

TEST(KNeighbors, NanDistancesSortLast)
{
    // The first row gives a NaN distance; the two real ones vote.
    const auto model =
        KNeighborsClassifier::fromMap(knn({{kNaN}, {1.0}, {2.0}}, {0, 1, 1}, 2, 2, {10, 20}));
    // Distances NaN, 1 and 2: k = 2 takes the rows at 1 and 2, both class index 1, so 20.
    EXPECT_EQ(model.predict({0.0}), 20);
}

TEST(KNeighbors, IndexFailures)
{
    // More neighbours than rows: the first missing neighbour's index.
    EXPECT_EQ(indexFailureOf([] {
                  // Only rows 0 and 1 exist, so the third neighbour asks for row 2.
                  KNeighborsClassifier::fromMap(knn({{1}, {2}}, {0, 0}, 3, 2, {5})).predict({0});
              }),
              "2");
    // A row class outside the class list.
    EXPECT_EQ(indexFailureOf([] {
                  KNeighborsClassifier::fromMap(knn({{1}, {2}}, {0, 4}, 2, 2, {5})).predict({0});
              }),
              "4");
    EXPECT_EQ(indexFailureOf([] {
                  // The query {2} sits on the second row, whose class index 4 is beyond the
                  // one-entry class list.
                  KNeighborsClassifier::fromMap(knn({{1}, {2}}, {0, 4}, 1, 2, {5})).predict({2});
              }),
              "4");
}

TEST(KNeighbors, ModelMapTyping)
{
    // Rows may mix integers and reals, but _y, classes_ and n_neighbors must be integers, a string
    // in a row is refused, and p must be present.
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
    // 0.5 is equal to the threshold and goes left; a NaN feature fails the <= test and goes right.
    EXPECT_EQ(model.predict({0.5}), 7);
    EXPECT_EQ(model.predict({0.4}), 7);
    EXPECT_EQ(model.predict({0.6}), 9);
    EXPECT_EQ(model.predict({kNaN}), 9);

    json nanThreshold = stump();
    nanThreshold["threshold"][0] = kNaN;
    // Any comparison with a NaN threshold is false, so even -100 goes right.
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
    // Feature 1 is 3, which is at most 10, so leaf 1 with weights {5, 1, 0} gives index 0, which
    // is 100.
    EXPECT_EQ(model.predict({0, 3}), 100);
    // Feature 1 is 11, so node 2 tests feature 0: -5 <= -1 goes to leaf 3, {0, 3}, giving index 1,
    // which is 200.
    EXPECT_EQ(model.predict({-5, 11}), 200);
    EXPECT_EQ(model.predict({-1, 11}), 200);
    // Feature 0 is 0, above -1, so leaf 4, {0, 0, 2}, gives index 2, which is 300; leafOf returns
    // that node number.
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
    // The left leaf's empty weights make argmax give 0, so a feature of 0.0 gets class 7.
    EXPECT_EQ(DecisionTreeClassifier::fromMap(stump(json::array())).predict({0.0}), 7);
}

TEST(DecisionTree, WithoutClassesTheFailureCarriesTheWinningIndex)
{
    // The left weights {0, 1, 3, 3} have their first largest at index 2; the right leaf {2.0}
    // gives index 0.
    json map = stump({0.0, 1.0, 3.0, 3.0}, {2.0});
    map.erase("classes_");
    const auto model = DecisionTreeClassifier::fromMap(map);
    EXPECT_TRUE(model.classes().empty());
    // With no class list there is nothing to look up, so predict throws an IndexError that carries
    // the winning index.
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
    // The root reads feature 4 from a two-element vector.
    EXPECT_EQ(indexFailureOf([&] { DecisionTreeClassifier::fromMap(map).predict({0.0, 1.0}); }), "4");
}

TEST(DecisionTree, ModelMapTyping)
{
    json integerThreshold = stump();
    integerThreshold["threshold"] = {1, -2.0, -2.0};
    // Thresholds must be reals and features integers, even where an integer could stand for a
    // real.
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
    // The right leaf's integer weights {0, 1} are refused only when a walk reaches that leaf.
    EXPECT_THROW(lazily.predict({1.0}), ModelError);
}

TEST(DecisionTree, CycleFailsInsteadOfHanging)
{
    json map = stump();
    map["children_left"] = {0, -1, -1};
    // The root's left child is the root itself, so 0.0 would loop forever without a guard.
    EXPECT_THROW(DecisionTreeClassifier::fromMap(map).predict({0.0}), ModelError);
}

TEST(Classifier, PredictThroughTheBase)
{
    std::unique_ptr<Classifier> tree = std::make_unique<DecisionTreeClassifier>(DecisionTreeClassifier::fromMap(stump()));
    std::unique_ptr<Classifier> neighbours =
        std::make_unique<KNeighborsClassifier>(KNeighborsClassifier::fromMap(knn({{0}, {10}}, {0, 1}, 1, 2, {4, 5})));
    // The calls go through the base class: 1.0 > 0.5 goes right to 9, and 9.0 is nearer to the row
    // at 10, giving class index 1, which is 5.
    EXPECT_EQ(tree->predict({1.0}), 9);
    EXPECT_EQ(neighbours->predict({9.0}), 5);
}

namespace {

std::unique_ptr<Classifier> read(const json &map, ModelKind kind = ModelKind::tree, const Limits &limits = {})
{
    // Dumps the map to text so that the readModel path can be compared with fromMap on the same
    // data.
    return readModel(map.dump(), kind, [](const std::string &key) { return key; }, limits);
}

std::unique_ptr<Classifier> readText(const std::string &text, ModelKind kind = ModelKind::tree,
                                     const Limits &limits = {})
{
    return readModel(text, kind, [](const std::string &key) { return key; }, limits);
}

} // namespace

TEST(DecisionTree, ThresholdsKeepTheirDoublePrecision)
{
    // 0.1 is no float: a value just above it must still go right.
    json map = stump();
    map["threshold"][0] = 0.1;
    const double above = std::nextafter(0.1, 1.0);
    // Both build paths must keep the double threshold, so the next double above 0.1 goes right and
    // 0.1 itself goes left.
    EXPECT_EQ(DecisionTreeClassifier::fromMap(map).predict({above}), 9);
    EXPECT_EQ(DecisionTreeClassifier::fromMap(map).predict({0.1}), 7);
    EXPECT_EQ(read(map)->predict({above}), 9);
    EXPECT_EQ(read(map)->predict({0.1}), 7);
}

TEST(KNeighbors, TrainingRowsKeepTheirDoublePrecision)
{
    // Rows at 0.1 and 0.1 + 2^-50: only doubles tell which one is nearer.
    const double near = 0.1 + std::ldexp(1.0, -50);
    const json map = knn({{0.1}, {near}}, {0, 1}, 1, 1, {10, 20});
    EXPECT_EQ(KNeighborsClassifier::fromMap(map).predict({near}), 20);
    // With p = 1 each query is at distance 0 from its own row.
    EXPECT_EQ(read(map, ModelKind::neighbors)->predict({near}), 20);
    EXPECT_EQ(read(map, ModelKind::neighbors)->predict({0.1}), 10);
}

TEST(ReadModel, AnswersAsTheParsedMapDoes)
{
    // Leaf rows of every kind: a later largest weight, not a list, ties, not all reals.
    json map = {{"children_left", {1, -1, 3, -1, -1}},
                {"children_right", {2, -1, 4, -1, -1}},
                {"threshold", {10.0, -2.0, -1.0, -2.0, -2.0}},
                {"feature", {1, -2, 0, -2, -2}},
                {"value", {json::array(), {2.0, 5.0}, "x", {1.0, 3.0, 3.0}, {1.0, 2}}},
                {"classes_", {100, 200, 300}},
                {"unused", {{"nested", {1, 2}}}}};
    const auto fromMap = DecisionTreeClassifier::fromMap(map);
    const auto read1 = read(map);
    for (const Features &f : {Features{0, 3}, Features{-5, 11}, Features{0, 11}, Features{-1, 11}}) {
        std::string expected, got;
        try {
            // Results and failure messages alike are turned into text, so the two paths must agree
            // on both.
            expected = std::to_string(fromMap.predict(f));
        } catch (const std::exception &e) {
            expected = std::string("fails: ") + e.what();
        }
        try {
            got = std::to_string(read1->predict(f));
        } catch (const std::exception &e) {
            got = std::string("fails: ") + e.what();
        }
        EXPECT_EQ(got, expected) << f[0] << "," << f[1];
    }
    // Leaf 1, {2, 5}, has its largest weight second, giving 200.
    EXPECT_EQ(read1->predict({0, 3}), 200);
    EXPECT_EQ(read1->predict({-1, 11}), 200); // the first of two equal weights
    // Leaf 4, {1.0, 2}, mixes a real and an integer and is refused once it is reached.
    EXPECT_THROW(read1->predict({0, 11}), ModelError);
}

TEST(ReadModel, RefusesWhatFromMapRefuses)
{
    // Each map must be refused both by fromMap and by readModel after a round trip through text.
    const auto refusedBoth = [](const json &map, ModelKind kind) {
        if (kind == ModelKind::tree)
            EXPECT_THROW(DecisionTreeClassifier::fromMap(map), ModelError) << map.dump();
        else
            EXPECT_THROW(KNeighborsClassifier::fromMap(map), ModelError) << map.dump();
        EXPECT_THROW(read(map, kind), ModelError) << map.dump();
    };
    json integerThreshold = stump();
    integerThreshold["threshold"] = {1, -2.0, -2.0};
    refusedBoth(integerThreshold, ModelKind::tree);
    json realFeature = stump();
    realFeature["feature"] = {0.0, -2, -2};
    refusedBoth(realFeature, ModelKind::tree);
    json missing = stump();
    missing.erase("value");
    refusedBoth(missing, ModelKind::tree);
    json valueNotList = stump();
    valueNotList["value"] = 3;
    refusedBoth(valueNotList, ModelKind::tree);
    refusedBoth(knn({{1, "a"}}, {0}, 1, 2, {3}), ModelKind::neighbors);
    // _fit_X is a list of numbers here, not a list of rows.
    refusedBoth(knn({1}, {0}, 1, 2, {3}), ModelKind::neighbors);
    refusedBoth(knn({{1}}, {0}, 1, 2, {3.5}), ModelKind::neighbors);
    json realK = knn({{1}}, {0}, 1, 2, {3});
    realK["n_neighbors"] = 1.0;
    refusedBoth(realK, ModelKind::neighbors);
    json hugeP = knn({{1}}, {0}, 1, 2, {3});
    // 2^63 is one past the largest signed 64-bit value.
    hugeP["p"] = std::uint64_t(1) << 63;
    refusedBoth(hugeP, ModelKind::neighbors);

    // Text whose top level is not an object, and text cut off mid-parse, are both reported as
    // ModelError.
    EXPECT_THROW(readText("[1, 2]"), ModelError);
    EXPECT_THROW(readText("{\"children_left\": [1,"), ModelError);
}

TEST(ReadModel, ALaterDuplicateKeyReplacesTheEarlierValue)
{
    std::string text = stump().dump();
    // Inserted right after the opening brace, the bad threshold comes first, so the real one
    // replaces it and 1.0 still goes right to 9.
    text.insert(1, "\"threshold\": \"bad\", ");
    EXPECT_EQ(readText(text)->predict({1.0}), 9);
    text = stump().dump();
    // Inserted just before the closing brace, the integer thresholds come last, replace the real
    // ones and are refused.
    text.insert(text.size() - 1, ", \"threshold\": [1, 2, 3]");
    EXPECT_THROW(readText(text), ModelError);
}

TEST(ReadModel, RefusesMoreThanAModelNeeds)
{
    struct Case
    {
        const char *what;
        std::string text;
        ModelKind kind;
    };
    // 100000 levels of nesting, tried as a known key's value, as an unknown key's value and as the
    // whole text.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    json manyKeys = stump();
    for (int i = 0; i < 300; ++i)
        manyKeys["k" + std::to_string(i)] = i;
    json wideFeature = stump();
    wideFeature["feature"][0] = 300;
    json hugeChild = stump();
    hugeChild["children_left"][0] = std::int64_t(1) << 40;
    json longList = stump();
    // 1001 entries is one more than small.maxListLength.
    longList["children_right"] = json(std::vector<int>(1001, -1));
    json longRow = knn({std::vector<int>(1001, 0)}, {0}, 1, 2, {3});
    // Each row of 600 is within the list limit, but the two rows together store 1200 numbers,
    // above small.maxStoredNumbers.
    json manyNumbers = knn({std::vector<int>(600, 0), std::vector<int>(600, 0)}, {0, 0}, 1, 2, {3});
    Limits small;
    small.maxListLength = 1000;
    small.maxStoredNumbers = 1000;
    for (const Case &c : {Case{"deep value", "{\"value\": " + deep + "}", ModelKind::tree},
                          Case{"deep unknown key", "{\"x\": " + deep + "}", ModelKind::neighbors},
                          Case{"deep top", deep, ModelKind::tree},
                          Case{"a row inside a row", knn({{{1}}}, {0}, 1, 2, {3}).dump(), ModelKind::neighbors},
                          Case{"keys", manyKeys.dump(), ModelKind::tree},
                          Case{"feature index", wideFeature.dump(), ModelKind::tree},
                          Case{"child number", hugeChild.dump(), ModelKind::tree},
                          Case{"list", longList.dump(), ModelKind::tree},
                          Case{"row", longRow.dump(), ModelKind::neighbors},
                          Case{"numbers", manyNumbers.dump(), ModelKind::neighbors}}) {
        EXPECT_THROW(readText(c.text, c.kind, small), ModelError) << c.what;
    }
    // The same limits hold for a map parsed elsewhere.
    EXPECT_THROW(DecisionTreeClassifier::fromMap(wideFeature), ModelError);
    EXPECT_THROW(DecisionTreeClassifier::fromMap(hugeChild), ModelError);
    // A leaf's feature is never read, so any number is fine there.
    json wideLeafFeature = stump();
    wideLeafFeature["feature"][1] = 300;
    // Default limits are used here, and the walk ends at leaf 1 without reading its feature.
    EXPECT_EQ(read(wideLeafFeature)->predict({0.0}), 7);
}

TEST(ReadModel, AStopRequestedBeforehandBuildsNothing)
{
    std::stop_source stop;
    stop.request_stop();
    const auto identity = [](const std::string &key) { return key; };
    // The stop is already requested, so readModel throws Cancelled and returns no model.
    EXPECT_THROW(readModel(stump().dump(), ModelKind::tree, identity, {}, stop.get_token()), Cancelled);
    // The same text builds as ever without a stop.
    EXPECT_EQ(readModel(stump().dump(), ModelKind::tree, identity, {}, std::stop_source().get_token())->predict({0.0}), 7);
}

TEST(ReadModel, AStopDuringTheParseEndsTheBuildPartWay)
{
    // A long list of training rows, then "_y": the stop comes when the first key is
    // read, so the rows after it must not all be read before the build gives up.
    const int rows = 20000;
    // 20000 rows of three numbers come before any other key, so a parse that ignored the stop
    // would have to read them all.
    std::string text = "{\"_fit_X\": [";
    for (int i = 0; i < rows; ++i)
        text += i ? ",[1,2,3]" : "[1,2,3]";
    text += "], \"_y\": [";
    for (int i = 0; i < rows; ++i)
        text += i ? ",0" : "0";
    text += "], \"n_neighbors\": 1, \"p\": 2, \"classes_\": [0]}";

    std::stop_source stop;
    std::vector<std::string> keysSeen;
    // Records each key it decodes and asks for the stop on the very first one.
    const KeyDecoder stopAtTheFirstKey = [&](const std::string &key) {
        keysSeen.push_back(key);
        stop.request_stop();
        return key;
    };
    EXPECT_THROW(readModel(text, ModelKind::neighbors, stopAtTheFirstKey, {}, stop.get_token()), Cancelled);
    // Only _fit_X may have been decoded; a second key would mean the parse went on past the stop.
    EXPECT_EQ(keysSeen, std::vector<std::string>{"_fit_X"}) << "the parse went on past the stop";

    const auto identity = [](const std::string &key) { return key; };
    // Without a stop the same text builds, and the query equals a row labelled 0, which maps to
    // classes_[0], also 0.
    EXPECT_EQ(readModel(text, ModelKind::neighbors, identity)->predict({1.0, 2.0, 3.0}), 0);
}
