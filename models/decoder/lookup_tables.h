#pragma once
// The three lookup tables (trim, make and model, engine displacement), each
// indexed by the cell a decode matches.

#include "models/encode/lookup_records.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <unordered_map>

namespace korvo::decoder {

// A parsed table with what its scans need, found once when it is parsed: the
// first row of each key and the first row too short to be a record. A decode then
// gets the scan's answer without visiting the rows.
struct LookupTable
{
    LookupTable(CsvRows parsed, std::size_t keyCell)
        : rows(std::move(parsed))
    {
        firstOf.reserve(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            shortest = std::min(shortest, rows[i].size());
            if (keyCell < rows[i].size())
                firstOf.try_emplace(rows[i][keyCell], i);
        }
    }

    // Fails where a scan of every row would: on a row short of `cells`, wherever it stands.
    void requireCells(std::size_t cells, const char *record) const
    {
        if (shortest >= cells)
            return;
        for (const CsvRow &row : rows)
            korvo::requireCells(row, cells, record);
    }

    const CsvRow *first(const std::string &key) const
    {
        const auto found = firstOf.find(key);
        return found == firstOf.end() ? nullptr : &rows[found->second];
    }

    CsvRows rows;
    std::size_t shortest = std::numeric_limits<std::size_t>::max();
    std::unordered_map<std::string, std::size_t> firstOf;
};

// The table of a third_dataset asset, read again only when the file changed.
std::shared_ptr<const LookupTable> cachedTable(const std::string &assetName);
void clearTableCache();

// The answers of matchTrim, matchEngineDisplacement and matchMakeModel, from the index.
std::string indexedTrim(const std::string &vds, const LookupTable &table);
std::string indexedEngineDisplacement(const std::string &vds, const LookupTable &table);
nlohmann::ordered_json indexedMakeModel(const std::string &vinPrefix, const LookupTable &table);

} // namespace korvo::decoder
