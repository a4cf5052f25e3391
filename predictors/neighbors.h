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

class KNeighborsClassifier final : public Classifier
{
public:
    // Reads "_fit_X", "_y", "n_neighbors", "p" and "classes_"; ModelError when one
    // is missing or of the wrong kind.
    static KNeighborsClassifier fromMap(const ModelMap &map);

    std::int64_t predict(const Features &features) const override;

    // Minkowski distance of power p between a training row and the query; the
    // query must be at least as long as the row.
    static double distance(const std::vector<double> &row, const Features &query, std::int64_t p);

    const std::vector<std::vector<double>> &fitX() const { return m_fitX; }
    const std::vector<std::int64_t> &y() const { return m_y; }
    std::int64_t nNeighbors() const { return m_nNeighbors; }
    std::int64_t p() const { return m_p; }
    const std::vector<std::int64_t> &classes() const { return m_classes; }

private:
    std::vector<std::vector<double>> m_fitX;
    std::vector<std::int64_t> m_y;
    std::int64_t m_nNeighbors = 1;
    std::int64_t m_p = 2;
    std::vector<std::int64_t> m_classes;
};

} // namespace quillon
