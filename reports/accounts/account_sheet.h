#pragma once
// The sheet frame the new account report and the account list share: title
// and date line, column widths over a base of 5, landscape with rows 1 to 5 as
// print titles, Arial 8 with a 12-point title, and the header row's bold.

#include <string>
#include <utility>
#include <vector>

#include "platform/workbook/worksheet.h"

namespace reports::accounts {

using ColumnWidths = std::vector<std::pair<const char*, double>>;

struct AccountSheetFrame {
    std::string title;     // A2
    std::string dateLine;  // A3; empty: none
    ColumnWidths widths;   // after A1:BD500 at 5
    int lastRow = 1000;    // font size and left alignment reach this row
    // Left alignment: A2:A3 (new accounts) or A2 to column M of lastRow (account list).
    bool leftThroughColumnM = false;
};

void writeAccountSheetFrame(wb::Worksheet& s, const AccountSheetFrame& f);

// Whole columns: each letter's column gets its width.
void setColumnWidths(wb::Worksheet& s, const ColumnWidths& widths);

// A sheet row's texts from column A on; an empty pointer leaves the cell alone.
void writeHeaderTexts(wb::Worksheet& s, int row, const std::vector<const char*>& texts);

// The row rule of the hotel lists: the first row lands on before + 1, a row of
// the same hotel one lower, a row of another hotel two lower.
class HotelRows {
public:
    HotelRows(int before, std::string firstHotel) : row_(before), hotel_(std::move(firstHotel)) {}
    int next(const std::string& hotel);

private:
    int row_;
    std::string hotel_;
};

}  // namespace reports::accounts
