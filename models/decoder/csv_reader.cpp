/*
 * Parses CSV text into rows of cell strings. forEachCsvRow scans one character at a time, ending
 * cells at commas and rows at line feeds. parseCsv copies each row it is given. Unquoted cells
 * that read as numbers are rewritten into one number form; quoted cells keep their text.
 */
#include "models/decode_brain.h"
#include "models/decoder/cell_numbers.h"
#include "models/record_error.h"

namespace korvo {

namespace {

std::string unquotedCell(const std::string &cell)
{
    // Example: "+007" becomes "7", "0x1F" becomes "31", and "abc" stays as it is.
    if (const auto integer = decoder::readInteger(cell))
        return std::to_string(*integer);
    if (const auto real = decoder::readReal(cell))
        return record::realText(*real);
    return cell;
}

// Calls `visit` with each row of CSV text in turn, reusing one row's storage.
template <typename Visit>
void forEachCsvRow(const std::string &text, Visit &&visit)
{
    CsvRow row;
    std::size_t cells = 0;
    std::string cell;
    bool quoted = false;
    std::size_t i = 0;
    const auto endCell = [&] {
        std::string value = quoted ? std::move(cell) : unquotedCell(cell);
        // Slots of the previous row are reused, so the row vector is not rebuilt for each line.
        if (cells < row.size())
            row[cells] = std::move(value);
        else
            row.push_back(std::move(value));
        ++cells;
        cell.clear();
        quoted = false;
    };
    const auto endRow = [&] {
        // Cells left over from a longer previous row are dropped, so each visit sees exactly this
        // row's cells.
        row.resize(cells);
        visit(static_cast<const CsvRow &>(row));
        cells = 0;
    };
    while (i < text.size()) {
        const char c = text[i];
        // A quote opens a quoted cell only at the cell's start. A quote inside unquoted text is
        // kept as a plain character.
        if (c == '"' && cell.empty() && !quoted) {
            quoted = true;
            ++i;
            for (;;) {
                if (i >= text.size())
                    throw DecodeError("a table cell's quote is not closed");
                if (text[i] == '"') {
                    if (i + 1 < text.size() && text[i + 1] == '"') {
                        cell.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                cell.push_back(text[i++]);
            }
        } else if (c == ',') {
            endCell();
            ++i;
        } else if (c == '\n') {
            endCell();
            endRow();
            ++i;
        } else {
            cell.push_back(c);
            ++i;
        }
    }
    // A line end at the very end adds no row.
    if (!text.empty() && text.back() != '\n') {
        endCell();
        endRow();
    }
}

} // namespace

CsvRows parseCsv(const std::string &text)
{
    CsvRows rows;
    forEachCsvRow(text, [&rows](const CsvRow &row) { rows.push_back(row); });
    return rows;
}

} // namespace korvo
