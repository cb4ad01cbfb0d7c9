#pragma once
// The sheet frame the new account report and the account list share: title
// and date line, column widths over a base of 5, landscape with rows 1 to 5 as
// print titles, Arial 8 with a 12-point title, and the header row's bold.

#include <string>
#include <utility>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/frame/excel/hotel_rows.h"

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

}  // namespace reports::accounts
