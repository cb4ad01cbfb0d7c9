#pragma once
// The one-line-per-hotel sheets of the utility tab (contact counts, account and
// trace counts) and the contact list: a title in C2, landscape with narrow
// margins, Arial 8 from row 5, lines from row 7 with a blank row between hotels.

#include <string>
#include <utility>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/accounts/account_sheet.h"

namespace reports::accounts {

struct HotelLine {
    std::string hotel;                             // column A
    std::vector<std::pair<int, std::string>> cells;  // further columns, as texts
    bool red = false;                              // font colour 255 on the red columns
};

struct StatsSheet {
    std::string title;     // C2
    std::string dateLine;  // C3; empty: none
    bool baseWidth = true;  // A1:BD500 at 5 before `widths`
    ColumnWidths widths;
    // Font ranges end here; 0: row 1000.
    int lastRow = 0;
    // Right alignment of the heading rows: "A6:BD6" (counts, list) or "B5:BD6" (account stats).
    bool rightFromB5 = false;
    std::vector<const char*> heads;  // row 5 from column A
    std::vector<int> redColumns;     // columns a red line colours
};

// Sheet row of the last line; 6 when there is none.
int lastLineRow(const std::vector<HotelLine>& lines);

void writeStatsSheet(wb::Worksheet& s, const StatsSheet& sheet, const std::vector<HotelLine>& lines);

}  // namespace reports::accounts
