#pragma once
// Decision-tree classifier: a walk from the root to a leaf, whose weights pick the class.

#include "predictors/base.h"

#include <optional>

namespace quillon {

// A tree's lists as read from its model map, before they are made compact.
struct TreeLists
{
    // Marks a value row that is not a list of reals: a walk that ends there fails.
    static constexpr std::int32_t kUnreadableRow = -1;

    std::vector<std::int64_t> childrenLeft;
    std::vector<std::int64_t> childrenRight;
    detail::RealList threshold;
    std::vector<std::int64_t> feature;
    // Per value row, the index of its first largest weight (or kUnreadableRow): a
    // prediction reads nothing else of a leaf's weights.
    std::vector<std::int32_t> winner;
    std::optional<std::vector<std::int64_t>> classes;
};

class DecisionTreeClassifier final : public Classifier
{
public:
    // Exactly this threshold marks a leaf.
    static constexpr double kLeafThreshold = -2.0;

    // Reads "children_left", "children_right", "threshold" (reals only), "feature",
    // "value" and the optional "classes_". A leaf's weights that are not a list of
    // reals fail when a prediction reaches that leaf.
    static DecisionTreeClassifier fromMap(const ModelMap &map);
    // From lists read elsewhere (a model file read as it is parsed). ModelError when
    // a node number does not fit 32 bits, an inner node's feature index does not fit
    // a byte, or a list is longer than `limits` allow.
    static DecisionTreeClassifier fromLists(TreeLists lists, const Limits &limits = {});

    // Goes right when the feature is above the threshold or either is NaN. When the
    // class list lacks the winning weight's index k (no "classes_" at all, say), the
    // IndexError carries k.
    std::int64_t predict(const Features &features) const override;
    std::size_t memoryBytes() const override;

    // The leaf that `features` reaches.
    std::int64_t leafOf(const Features &features) const;

    std::size_t nodeCount() const { return m_threshold.size(); }
    const std::vector<std::int64_t> &classes() const { return m_classes; }

private:
    // Each list keeps its own length: in a damaged model whose lists differ in
    // length, a walk fails at the first node one of them lacks, naming that list.
    std::vector<std::int32_t> m_childrenLeft;
    std::vector<std::int32_t> m_childrenRight;
    detail::RealList m_threshold;
    std::vector<std::int8_t> m_feature;
    std::vector<std::int32_t> m_winner;
    std::vector<std::int64_t> m_classes;
};

} // namespace quillon
