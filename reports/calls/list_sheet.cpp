/*
 * Writes each cell into its column of one row, as a number or as text according to its flag.
 */
#include "reports/calls/list_sheet.h"

namespace reports::calls {

void writeRowCells(wb::Worksheet& s, int row, const std::vector<LineCell>& cells) {
    for (const LineCell& c : cells) {
        if (c.isNumber) s.cells(row, c.column).setValue(c.number);
        else s.cells(row, c.column).setValue(c.text);
    }
}

}  // namespace reports::calls
