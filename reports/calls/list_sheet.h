#pragma once
// Writing the lines of the list reports: each line one sheet row, one blank
// row between hotels (the frame's HotelRows).

#include <cstdint>
#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/frame/excel/hotel_rows.h"

namespace reports::calls {

// One value for one column of a row: a text as a typed entry, or a number.
struct LineCell {
    LineCell(int c, std::string t) : column(c), text(std::move(t)) {}
    LineCell(int c, int64_t n) : column(c), isNumber(true), number(n) {}
    int column;
    std::string text;
    bool isNumber = false;
    int64_t number = 0;
};
void writeRowCells(wb::Worksheet& s, int row, const std::vector<LineCell>& cells);

// Each line (with a `hotel` member) into its row by the row rule; `cellsOf`
// gives a line's cells.
template <class Line, class CellsOf>
void writeHotelLines(wb::Worksheet& s, int before, const std::vector<Line>& lines, CellsOf cellsOf) {
    if (lines.empty()) return;
    HotelRows rows(before, lines.front().hotel);
    for (const Line& l : lines) writeRowCells(s, rows.next(l.hotel), cellsOf(l));
}

}  // namespace reports::calls
