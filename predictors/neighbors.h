#pragma once
// k-nearest-neighbour classifier over stored training rows (Minkowski distance,
// uniform votes).

#include "predictors/base.h"

namespace quillon {

// One training row during a prediction.
struct Neighbor
{
    std::int64_t cls = 0; // the row's index into the class list
    double dist = 0.0;
};

// A k-nearest-neighbour model's lists as read from its model map.
struct NeighborLists
{
    // Every row's numbers one after the other; rowEnds[i] is where row i ends.
    detail::RealList rows;
    std::vector<std::uint32_t> rowEnds;
    std::vector<std::int64_t> y;
    std::int64_t nNeighbors = 1;
    std::int64_t p = 2;
    std::vector<std::int64_t> classes;
};

class KNeighborsClassifier final : public Classifier
{
public:
    // Reads "_fit_X", "_y", "n_neighbors", "p" and "classes_"; ModelError when one
    // is missing or of the wrong kind.
    static KNeighborsClassifier fromMap(const ModelMap &map);
    // From lists read elsewhere (a model file read as it is parsed). ModelError when
    // a row class does not fit 32 bits or a list is longer than `limits` allow.
    static KNeighborsClassifier fromLists(NeighborLists lists, const Limits &limits = {});

    std::int64_t predict(const Features &features) const override;
    std::size_t memoryBytes() const override;

    // Minkowski distance of power p between a training row and the query; the
    // query must be at least as long as the row.
    static double distance(const std::vector<double> &row, const Features &query, std::int64_t p);

    std::size_t rowCount() const { return m_rowEnds.size(); }
    std::int64_t nNeighbors() const { return m_nNeighbors; }
    std::int64_t p() const { return m_p; }
    const std::vector<std::int64_t> &classes() const { return m_classes; }

private:
    detail::RealList m_rows;
    std::vector<std::uint32_t> m_rowEnds;
    std::vector<std::int32_t> m_y;
    std::int64_t m_nNeighbors = 1;
    std::int64_t m_p = 2;
    std::vector<std::int64_t> m_classes;
};

} // namespace quillon
