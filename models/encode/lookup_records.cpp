/*
 * Turns parsed table rows into trim, make-and-model and engine records. Each fromList calls
 * requireCells first, which throws DecodeError naming the record and both cell counts. It then
 * copies the leading cells in order, and later cells are ignored.
 */
#include "models/encode/lookup_records.h"

namespace korvo {

void requireCells(const CsvRow &row, std::size_t cells, const char *record)
{
    if (row.size() < cells)
        throw DecodeError(std::string("a ") + record + " row has " + std::to_string(row.size()) + " cells, needs "
                          + std::to_string(cells));
}

Trim Trim::fromList(const CsvRow &row)
{
    requireCells(row, 2, "trim");
    return {row[0], row[1]};
}

MakeModel MakeModel::fromList(const CsvRow &row)
{
    requireCells(row, 3, "make and model");
    return {row[0], row[1], row[2]};
}

nlohmann::ordered_json MakeModel::toJson() const
{
    return {{"make", make}, {"model", model}};
}

EngineDisplacement EngineDisplacement::fromList(const CsvRow &row)
{
    requireCells(row, 2, "engine displacement");
    return {row[0], row[1]};
}

} // namespace korvo
