/*
 * Implements the k-nearest-neighbour classifier over training rows stored one after another in a
 * single RealList, with rowEnds marking where each row ends. fromMap reads those lists from a
 * parsed map, readModel builds them while parsing, and both pass them to fromLists, which checks
 * lengths and row offsets. predict measures the query against every row, then either keeps the
 * single nearest row or sorts and takes a uniform vote among the n_neighbors nearest. The winning
 * class index is mapped through the class list.
 */
#include "predictors/neighbors.h"

#include "predictors/utils/mathutils.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quillon {

namespace {

// Templated on float or double so the stored vector is read without conversion. Trace with row
// (0,0) and query (3,4): p=1 gives 7, p=2 gives sqrt(25)=5, and any other p uses pow both ways.
// Query features past the row's length are ignored.
template <typename T>
double distanceOf(const T *row, std::size_t length, const Features &query, std::int64_t p)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < length; ++i) {
        // A query shorter than the row throws IndexError here.
        const double d = std::abs(double(row[i]) - detail::at(query, static_cast<std::int64_t>(i), "the features"));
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

} // namespace

// Uses the default Limits throughout. Row elements may be integers or reals, and the total stored
// is checked after each row.
KNeighborsClassifier KNeighborsClassifier::fromMap(const ModelMap &map)
{
    NeighborLists lists;
    const ModelMap &rows = detail::require(map, "_fit_X");
    if (!rows.is_array())
        throw ModelError("\"_fit_X\" is not a list");
    detail::checkLength(rows.size(), Limits{}, "\"_fit_X\"");
    lists.rowEnds.reserve(rows.size());
    for (const auto &row : rows) {
        for (const double value : detail::readNumbers(row, "a row of \"_fit_X\""))
            lists.rows.push(value);
        if (lists.rows.size() > Limits{}.maxStoredNumbers)
            throw ModelError("\"_fit_X\" holds more numbers than a model needs");
        lists.rowEnds.push_back(static_cast<std::uint32_t>(lists.rows.size()));
    }
    lists.y = detail::readIntegers(map, "_y");
    lists.nNeighbors = detail::readInteger(map, "n_neighbors");
    lists.p = detail::readInteger(map, "p");
    lists.classes = detail::readIntegers(map, "classes_");
    return fromLists(std::move(lists));
}

// Offsets must never decrease and never pass the stored count. For example, rowEnds {2,5} over 5
// numbers gives rows [0,2) and [2,5), while {3,2} is refused.
KNeighborsClassifier KNeighborsClassifier::fromLists(NeighborLists lists, const Limits &limits)
{
    detail::checkLength(lists.rowEnds.size(), limits, "\"_fit_X\"");
    detail::checkLength(lists.y.size(), limits, "\"_y\"");
    detail::checkLength(lists.classes.size(), limits, "\"classes_\"");
    if (lists.rows.size() > limits.maxStoredNumbers)
        throw ModelError("\"_fit_X\" holds more numbers than a model needs");
    std::uint32_t start = 0;
    for (const std::uint32_t end : lists.rowEnds) {
        if (end < start || end > lists.rows.size())
            throw ModelError("the rows of \"_fit_X\" do not follow one another");
        start = end;
    }

    KNeighborsClassifier model;
    model.m_rows = std::move(lists.rows);
    model.m_rows.shrink();
    model.m_rowEnds = std::move(lists.rowEnds);
    model.m_rowEnds.shrink_to_fit();
    model.m_y.reserve(lists.y.size());
    // Row classes are stored in 32 bits to save memory, so any wider value is refused.
    for (const std::int64_t cls : lists.y)
        model.m_y.push_back(detail::narrow32(cls, "a row class"));
    model.m_nNeighbors = lists.nNeighbors;
    model.m_p = lists.p;
    model.m_classes = std::move(lists.classes);
    return model;
}

std::size_t KNeighborsClassifier::memoryBytes() const
{
    return m_rows.memoryBytes() + detail::bytesOf(m_rowEnds) + detail::bytesOf(m_y) + detail::bytesOf(m_classes);
}

double KNeighborsClassifier::distance(const std::vector<double> &row, const Features &query, std::int64_t p)
{
    return distanceOf(row.data(), row.size(), query, p);
}

std::int64_t KNeighborsClassifier::predict(const Features &features) const
{
    // visit hands over either the float or the double vector, so the body is compiled for both.
    return m_rows.visit([&](const auto &values) -> std::int64_t {
        const auto rowDistance = [&](std::size_t i) {
            // Row i starts where row i-1 ended.
            const std::uint32_t start = i == 0 ? 0 : m_rowEnds[i - 1];
            return distanceOf(values.data() + start, m_rowEnds[i] - start, features, m_p);
        };
        const std::size_t rows = m_rowEnds.size();
        // The comparison `<=` lets a later tie replace an earlier one, and NaN fails every
        // comparison. With no rows, or only NaN distances, winner stays 0 and class 0 is returned.
        if (m_nNeighbors == 1) {
            // One pass; the last row at the smallest distance wins, a NaN never does.
            double best = std::numeric_limits<double>::infinity();
            std::int64_t winner = 0;
            for (std::size_t i = 0; i < rows; ++i) {
                const double dist = rowDistance(i);
                if (dist <= best) {
                    best = dist;
                    winner = detail::at(m_y, static_cast<std::int64_t>(i), "the row classes");
                }
            }
            return detail::at(m_classes, winner, "the class list");
        }

        std::vector<Neighbor> neighbors;
        neighbors.reserve(rows);
        for (std::size_t i = 0; i < rows; ++i)
            neighbors.push_back({detail::at(m_y, static_cast<std::int64_t>(i), "the row classes"), rowDistance(i)});
        // Ascending, NaN after every number.
        const auto closer = [](const Neighbor &a, const Neighbor &b) {
            if (std::isnan(a.dist))
                return false;
            return std::isnan(b.dist) || a.dist < b.dist;
        };
        // A negative n_neighbors casts no votes at all.
        const auto count = m_nNeighbors < 0 ? std::size_t(0) : static_cast<std::size_t>(m_nNeighbors);
        // When count is at least the number of rows, all rows are sorted, and the vote loop then
        // throws IndexError once i passes the last row.
        if (count < neighbors.size())
            std::partial_sort(neighbors.begin(), neighbors.begin() + static_cast<std::ptrdiff_t>(count),
                              neighbors.end(), closer);
        else
            std::sort(neighbors.begin(), neighbors.end(), closer);

        // One vote for each of the nearest rows, counted at its class index. argmax picks the
        // index, and the class list turns it into the class.
        std::vector<double> votes(m_classes.size(), 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            const Neighbor &neighbor = detail::at(neighbors, static_cast<std::int64_t>(i), "the neighbours");
            // A class index outside the class list is reported with the offending index.
            if (neighbor.cls < 0 || static_cast<std::size_t>(neighbor.cls) >= votes.size())
                throw IndexError("class index outside the class list", neighbor.cls);
            votes[static_cast<std::size_t>(neighbor.cls)] += 1.0;
        }
        return detail::at(m_classes, argmax(votes), "the class list");
    });
}

} // namespace quillon
