#pragma once
// Decision-tree classifier: a walk from the root to a leaf, whose weights pick the class.

#include "predictors/base.h"

namespace quillon {

class DecisionTreeClassifier final : public Classifier
{
public:
    // Exactly this threshold marks a leaf.
    static constexpr double kLeafThreshold = -2.0;

    // Reads "children_left", "children_right", "threshold" (reals only), "feature",
    // "value" and the optional "classes_". A leaf's weights are read when a
    // prediction reaches it.
    static DecisionTreeClassifier fromMap(const ModelMap &map);

    // Goes right when the feature is above the threshold or either is NaN. When the
    // class list lacks the winning weight's index k (no "classes_" at all, say), the
    // IndexError carries k.
    std::int64_t predict(const Features &features) const override;

    // The leaf that `features` reaches.
    std::int64_t leafOf(const Features &features) const;
    // The weights of one node, read from the model map.
    std::vector<double> nodeValues(std::int64_t node) const;

    std::size_t nodeCount() const { return m_threshold.size(); }
    const std::vector<std::int64_t> &classes() const { return m_classes; }

private:
    std::vector<std::int64_t> m_childrenLeft;
    std::vector<std::int64_t> m_childrenRight;
    std::vector<double> m_threshold;
    std::vector<std::int64_t> m_feature;
    ModelMap m_value;
    std::vector<std::int64_t> m_classes;
};

} // namespace quillon
