/*
 * Builds a decision-tree classifier from a model map and predicts with it. fromMap reads the node
 * lists and reduces each leaf's weight row to the index of its winning weight. It then hands
 * everything to fromLists, which checks lengths and narrows child numbers to 32 bits and feature
 * indices to a byte. leafOf walks from node 0 to the first node holding the leaf threshold, and
 * predict maps that leaf's winner through the class list.
 */
#include "predictors/tree.h"

#include "predictors/utils/mathutils.h"

#include <cmath>

namespace quillon {

DecisionTreeClassifier DecisionTreeClassifier::fromMap(const ModelMap &map)
{
    TreeLists lists;
    lists.childrenLeft = detail::readIntegers(map, "children_left");
    lists.childrenRight = detail::readIntegers(map, "children_right");
    lists.threshold = detail::readReals(map, "threshold");
    lists.feature = detail::readIntegers(map, "feature");
    const ModelMap &values = detail::require(map, "value");
    if (!values.is_array())
        throw ModelError("\"value\" is not a list");
    // The length is checked before the reserve below sizes the winner list by it.
    detail::checkLength(values.size(), Limits{}, "\"value\"");
    lists.winner.reserve(values.size());
    for (const auto &row : values) {
        std::int32_t winner = TreeLists::kUnreadableRow;
        if (row.is_array()) {
            detail::RunningArgmax best;
            bool reals = true;
            for (const auto &weight : row) {
                // Any weight that is not a float, an integer such as 1 included, marks the whole
                // row unreadable, and the rest of the row is not read.
                if (!weight.is_number_float()) {
                    reals = false;
                    break;
                }
                best.add(weight.get<double>());
            }
            if (reals)
                winner = detail::narrow32(best.index(), "the winning weight of a leaf");
        }
        lists.winner.push_back(winner);
    }
    // Without "classes_" the class list stays empty, and every prediction then fails at the class
    // lookup.
    if (map.contains("classes_"))
        lists.classes = detail::readIntegers(map, "classes_");
    return fromLists(std::move(lists));
}

DecisionTreeClassifier DecisionTreeClassifier::fromLists(TreeLists lists, const Limits &limits)
{
    // Lengths are checked here again because callers may pass lists that fromMap never saw.
    for (const auto *list : {&lists.childrenLeft, &lists.childrenRight, &lists.feature})
        detail::checkLength(list->size(), limits, "a list of the tree");
    detail::checkLength(lists.threshold.size(), limits, "\"threshold\"");
    detail::checkLength(lists.winner.size(), limits, "\"value\"");

    DecisionTreeClassifier model;
    const auto children = [](const std::vector<std::int64_t> &from, std::vector<std::int32_t> &to) {
        to.reserve(from.size());
        for (const std::int64_t child : from)
            to.push_back(detail::narrow32(child, "a child node number"));
    };
    children(lists.childrenLeft, model.m_childrenLeft);
    children(lists.childrenRight, model.m_childrenRight);
    model.m_feature.reserve(lists.feature.size());
    for (std::size_t node = 0; node < lists.feature.size(); ++node) {
        // A leaf's feature is never read; an inner node's is an index into the
        // features, which a byte holds for every model a VIN can feed.
        const bool leaf = node < lists.threshold.size() && lists.threshold[node] == kLeafThreshold;
        const std::int64_t feature = lists.feature[node];
        if (!leaf && (feature < INT8_MIN || feature > INT8_MAX))
            throw ModelError("a node's feature index lies beyond what a model needs: " + std::to_string(feature));
        // A leaf keeps -2 whatever its feature was: a leaf's feature 300 is accepted, while an
        // inner node's 300 is refused above.
        model.m_feature.push_back(leaf ? std::int8_t(-2) : static_cast<std::int8_t>(feature));
    }
    model.m_threshold = std::move(lists.threshold);
    model.m_threshold.shrink();
    model.m_winner = std::move(lists.winner);
    model.m_winner.shrink_to_fit();
    if (lists.classes)
        model.m_classes = std::move(*lists.classes);
    return model;
}

std::size_t DecisionTreeClassifier::memoryBytes() const
{
    // The model's size is the sum of its lists' byte sizes, with the thresholds counted by their
    // own storage.
    return detail::bytesOf(m_childrenLeft) + detail::bytesOf(m_childrenRight) + m_threshold.memoryBytes()
           + detail::bytesOf(m_feature) + detail::bytesOf(m_winner) + detail::bytesOf(m_classes);
}

std::int64_t DecisionTreeClassifier::leafOf(const Features &features) const
{
    return m_threshold.visit([&](const auto &thresholds) -> std::int64_t {
        std::int64_t node = 0;
        // A well-formed tree reaches a leaf within as many steps as it has nodes; a
        // damaged model with a cycle must not hang the caller.
        for (std::size_t steps = 0; steps <= thresholds.size(); ++steps) {
            const double threshold = detail::at(thresholds, node, "the thresholds");
            if (threshold == kLeafThreshold)
                return node;
            const std::int64_t feature = detail::at(m_feature, node, "the features of the nodes");
            const double x = detail::at(features, feature, "the features");
            // A value equal to the threshold goes left: x = 2.5 with threshold 2.5 takes the left
            // child.
            const bool right = x > threshold || std::isnan(x) || std::isnan(threshold);
            node = right ? detail::at(m_childrenRight, node, "the right children")
                         : detail::at(m_childrenLeft, node, "the left children");
        }
        throw ModelError("the tree walk does not reach a leaf");
    });
}

std::int64_t DecisionTreeClassifier::predict(const Features &features) const
{
    // Leaf weights [0.2, 0.7, 0.1] give winner 1; with classes [3, 5, 9] the prediction is 5.
    const std::int32_t k = detail::at(m_winner, leafOf(features), "the node values");
    if (k == TreeLists::kUnreadableRow)
        throw ModelError("the weights of a leaf are not a list of reals");
    return detail::at(m_classes, k, "the class list");
}

} // namespace quillon
