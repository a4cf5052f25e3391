#include "models/decoder/lookup_tables.h"

#include "models/decode_brain.h"
#include "models/decoder/asset_files.h"

#include <optional>

namespace korvo {

namespace {

decoder::AssetCache<decoder::LookupTable> &tableCache()
{
    static decoder::AssetCache<decoder::LookupTable> cache;
    return cache;
}

// The first row that `matches`, once every row was found to hold `cells` cells: a
// short row anywhere fails, even past the match; one pass over the rows.
template <typename Rows, typename Match>
std::optional<CsvRow> firstMatch(Rows &&forEachRow, std::size_t cells, const char *record, Match &&matches)
{
    std::optional<CsvRow> found;
    forEachRow([&](const CsvRow &row) {
        requireCells(row, cells, record);
        if (!found && matches(row))
            found = row;
    });
    return found;
}

auto rowsOf(const CsvRows &rows)
{
    return [&rows](auto &&visit) {
        for (const CsvRow &row : rows)
            visit(row);
    };
}

template <typename Rows>
std::string trimIn(const std::string &vds, Rows &&rows)
{
    const auto row = firstMatch(rows, 2, "trim", [&vds](const CsvRow &r) { return r[1] == vds; });
    return row ? Trim::fromList(*row).label : std::string();
}

template <typename Rows>
std::string engineDisplacementIn(const std::string &vds, Rows &&rows)
{
    const auto row = firstMatch(rows, 2, "engine displacement", [&vds](const CsvRow &r) { return r[1] == vds; });
    return row ? EngineDisplacement::fromList(*row).displacement + " L" : std::string();
}

template <typename Rows>
nlohmann::ordered_json makeModelIn(const std::string &vinPrefix, Rows &&rows)
{
    const auto row =
        firstMatch(rows, 3, "make and model", [&vinPrefix](const CsvRow &r) { return vinPrefix.starts_with(r[0]); });
    return row ? MakeModel::fromList(*row).toJson() : nlohmann::ordered_json{{"make", ""}, {"model", ""}};
}

} // namespace

namespace decoder {

std::shared_ptr<const LookupTable> cachedTable(const std::string &assetName)
{
    // The cell a decode matches: the VIN prefix of the make/model table, the VDS of the others.
    const std::size_t keyCell = assetName == datasetName("third_dataset", 2) ? 0 : 1;
    return tableCache().get(assetName, [keyCell](const AssetCipher &cipher, const std::string &content) {
        return LookupTable(parseCsv(decipher(cipher, content)), keyCell);
    });
}

std::string indexedTrim(const std::string &vds, const LookupTable &table)
{
    table.requireCells(2, "trim");
    const CsvRow *row = table.first(vds);
    return row ? Trim::fromList(*row).label : std::string();
}

std::string indexedEngineDisplacement(const std::string &vds, const LookupTable &table)
{
    table.requireCells(2, "engine displacement");
    const CsvRow *row = table.first(vds);
    return row ? EngineDisplacement::fromList(*row).displacement + " L" : std::string();
}

nlohmann::ordered_json indexedMakeModel(const std::string &vinPrefix, const LookupTable &table)
{
    table.requireCells(3, "make and model");
    // The first row whose prefix begins the VIN: the earliest of the rows keyed
    // by each of the VIN's own prefixes, the empty one included.
    const CsvRow *best = nullptr;
    for (std::size_t length = 0; length <= vinPrefix.size(); ++length) {
        const CsvRow *row = table.first(vinPrefix.substr(0, length));
        if (row && (!best || row < best))
            best = row;
    }
    return best ? MakeModel::fromList(*best).toJson() : nlohmann::ordered_json{{"make", ""}, {"model", ""}};
}

void clearTableCache()
{
    tableCache().clear();
}

} // namespace decoder

QCoro::Task<CsvRows> fromAssetCsv(std::string assetName)
{
    co_return decoder::cachedTable(assetName)->rows;
}

std::string matchTrim(const std::string &vds, const CsvRows &rows)
{
    return trimIn(vds, rowsOf(rows));
}

std::string matchEngineDisplacement(const std::string &vds, const CsvRows &rows)
{
    return engineDisplacementIn(vds, rowsOf(rows));
}

nlohmann::ordered_json matchMakeModel(const std::string &vinPrefix, const CsvRows &rows)
{
    return makeModelIn(vinPrefix, rowsOf(rows));
}

} // namespace korvo
