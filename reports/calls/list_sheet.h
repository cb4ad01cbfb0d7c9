#pragma once
// Writing the lines of the list reports: each line one sheet row, one blank
// row between hotels.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"

namespace reports::calls {

// The row rule: the first line lands on the row after `before`, each line of
// the same hotel one row lower, a line of another hotel two rows lower.
class HotelRows {
public:
    HotelRows(int before, std::string firstHotel) : row_(before), hotel_(std::move(firstHotel)) {}
    int next(const std::string& hotel);

private:
    int row_;
    std::string hotel_;
};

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

// Fixed texts into one row from column A on; an empty pointer leaves the cell alone.
void writeTexts(wb::Worksheet& s, int row, const std::vector<const char*>& texts);

}  // namespace reports::calls
