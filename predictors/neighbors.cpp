#include "predictors/neighbors.h"

#include "predictors/utils/mathutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

KNeighborsClassifier KNeighborsClassifier::fromMap(const ModelMap &map)
{
    KNeighborsClassifier model;
    const ModelMap &rows = detail::require(map, "_fit_X");
    if (!rows.is_array())
        throw ModelError("\"_fit_X\" is not a list");
    model.m_fitX.reserve(rows.size());
    for (const auto &row : rows)
        model.m_fitX.push_back(detail::readNumbers(row, "a row of \"_fit_X\""));
    model.m_y = detail::readIntegers(map, "_y");
    model.m_nNeighbors = detail::readInteger(map, "n_neighbors");
    model.m_p = detail::readInteger(map, "p");
    model.m_classes = detail::readIntegers(map, "classes_");
    return model;
}

double KNeighborsClassifier::distance(const std::vector<double> &row, const Features &query, std::int64_t p)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < row.size(); ++i) {
        const double d = std::abs(row[i] - detail::at(query, static_cast<std::int64_t>(i), "the features"));
        if (p == 1)
            sum += d;
        else if (p == 2)
            sum += d * d;
        else
            sum += std::pow(d, static_cast<double>(p));
    }
    if (p == 1)
        return sum;
    if (p == 2)
        return std::sqrt(sum);
    return std::pow(sum, 1.0 / static_cast<double>(p));
}

std::int64_t KNeighborsClassifier::predict(const Features &features) const
{
    if (m_nNeighbors == 1) {
        // One pass; the last row at the smallest distance wins, a NaN never does.
        double best = std::numeric_limits<double>::infinity();
        std::int64_t winner = 0;
        for (std::size_t i = 0; i < m_fitX.size(); ++i) {
            const double dist = distance(m_fitX[i], features, m_p);
            if (dist <= best) {
                best = dist;
                winner = detail::at(m_y, static_cast<std::int64_t>(i), "the row classes");
            }
        }
        return detail::at(m_classes, winner, "the class list");
    }

    std::vector<Neighbor> neighbors;
    neighbors.reserve(m_fitX.size());
    for (std::size_t i = 0; i < m_fitX.size(); ++i)
        neighbors.push_back({detail::at(m_y, static_cast<std::int64_t>(i), "the row classes"),
                             distance(m_fitX[i], features, m_p)});
    // Ascending, NaN after every number.
    const auto closer = [](const Neighbor &a, const Neighbor &b) {
        if (std::isnan(a.dist))
            return false;
        return std::isnan(b.dist) || a.dist < b.dist;
    };
    const auto count = m_nNeighbors < 0 ? std::size_t(0) : static_cast<std::size_t>(m_nNeighbors);
    if (count < neighbors.size())
        std::partial_sort(neighbors.begin(), neighbors.begin() + static_cast<std::ptrdiff_t>(count), neighbors.end(),
                          closer);
    else
        std::sort(neighbors.begin(), neighbors.end(), closer);

    std::vector<double> votes(m_classes.size(), 0.0);
    for (std::size_t i = 0; i < count; ++i) {
        const Neighbor &neighbor = detail::at(neighbors, static_cast<std::int64_t>(i), "the neighbours");
        if (neighbor.cls < 0 || static_cast<std::size_t>(neighbor.cls) >= votes.size())
            throw IndexError("class index outside the class list", neighbor.cls);
        votes[static_cast<std::size_t>(neighbor.cls)] += 1.0;
    }
    return detail::at(m_classes, argmax(votes), "the class list");
}

} // namespace quillon
