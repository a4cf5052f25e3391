#pragma once
// Rows of the offline decoder's three lookup tables: trim, make and model, and
// engine displacement by VIN pattern. Every cell is text.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <vector>

namespace korvo {

using CsvRow = std::vector<std::string>;
using CsvRows = std::vector<CsvRow>;

// A decode that cannot be completed: an asset that cannot be read, deciphered or
// parsed, a short table row, or a fall-back class outside its label list.
class DecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Throws DecodeError when `row` has fewer than `cells` cells.
void requireCells(const CsvRow &row, std::size_t cells, const char *record);

// Trim table row: label, vdi (the 4th to 8th VIN characters).
struct Trim
{
    std::string label;
    std::string vdi;

    static Trim fromList(const CsvRow &row);
};

// Make-and-model table row: VIN prefix, make, model.
struct MakeModel
{
    std::string vinPrefix;
    std::string make;
    std::string model;

    static MakeModel fromList(const CsvRow &row);
    nlohmann::ordered_json toJson() const;
};

// Engine table row: displacement (litres), VDS key (the 4th to 8th VIN characters).
struct EngineDisplacement
{
    std::string displacement;
    std::string vds;

    static EngineDisplacement fromList(const CsvRow &row);
};

} // namespace korvo
