#include "predictors/tree.h"

#include "predictors/utils/mathutils.h"

#include <cmath>

namespace quillon {

DecisionTreeClassifier DecisionTreeClassifier::fromMap(const ModelMap &map)
{
    DecisionTreeClassifier model;
    model.m_childrenLeft = detail::readIntegers(map, "children_left");
    model.m_childrenRight = detail::readIntegers(map, "children_right");
    model.m_threshold = detail::readReals(map, "threshold");
    model.m_feature = detail::readIntegers(map, "feature");
    model.m_value = detail::require(map, "value");
    if (!model.m_value.is_array())
        throw ModelError("\"value\" is not a list");
    if (map.contains("classes_"))
        model.m_classes = detail::readIntegers(map, "classes_");
    return model;
}

std::vector<double> DecisionTreeClassifier::nodeValues(std::int64_t node) const
{
    const ModelMap &row = detail::at(m_value, node, "the node values");
    if (!row.is_array())
        throw ModelError("the values of a leaf are not a list");
    std::vector<double> out;
    out.reserve(row.size());
    for (const auto &weight : row) {
        if (!weight.is_number_float())
            throw ModelError("a weight of a leaf is not a real");
        out.push_back(weight.get<double>());
    }
    return out;
}

std::int64_t DecisionTreeClassifier::leafOf(const Features &features) const
{
    std::int64_t node = 0;
    // A well-formed tree reaches a leaf within as many steps as it has nodes; a
    // damaged model with a cycle must not hang the caller.
    for (std::size_t steps = 0; steps <= m_threshold.size(); ++steps) {
        const double threshold = detail::at(m_threshold, node, "the thresholds");
        if (threshold == kLeafThreshold)
            return node;
        const std::int64_t feature = detail::at(m_feature, node, "the features of the nodes");
        const double x = detail::at(features, feature, "the features");
        const bool right = x > threshold || std::isnan(x) || std::isnan(threshold);
        node = right ? detail::at(m_childrenRight, node, "the right children")
                     : detail::at(m_childrenLeft, node, "the left children");
    }
    throw ModelError("the tree walk does not reach a leaf");
}

std::int64_t DecisionTreeClassifier::predict(const Features &features) const
{
    const std::int64_t k = argmax(nodeValues(leafOf(features)));
    return detail::at(m_classes, k, "the class list");
}

} // namespace quillon
