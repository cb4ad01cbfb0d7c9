#pragma once
// What the sheets of the sales activity workbook share: the heading block,
// the fonts, values written one cell at a time, hotel totals and print areas.

#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/workbook/worksheet.h"

namespace reports::forecast {

// Title in row 1 and `dateLine` in row 2 of the title column ("E" or "C"),
// both bold at size 10; page set-up; row heights from row 6; column width 8
// with `firstWidths` for A, B, ...
void startListSheet(wb::Worksheet& s, const char* titleColumn, std::string_view title, std::string_view dateLine,
                    std::initializer_list<double> firstWidths);
// Arial throughout, size 8 from row 3 and on the header row 5 up to `headerEnd`.
void setListFonts(wb::Worksheet& s, const char* headerEnd);
// "A1:J" and the last row plus 2.
void setPrintRows(wb::Worksheet& s, int lastRow);

// "Date Range: " + both dates.
std::string dateRangeLine(core::Date from, core::Date to);
// "Date Range: 01/01/" + year + " - " + the end date.
std::string yearToDateLine(int year, core::Date to);

// Texts left to right from a cell.
void writeRowTexts(wb::Worksheet& s, int row, int firstColumn, std::initializer_list<const char*> texts);
// A date as its short text; an empty date as an empty text.
void writeDate(wb::Range cell, core::Date d);

// A hotel's total line: "Total" in B, rooms, revenue and, over positive
// figures, the rate, from the rooms column on.
void writeHotelTotal(wb::Worksheet& s, int row, int roomsColumn, int64_t rooms, double revenue);

// The rows of hotel blocks with a total after each hotel and one empty row
// between hotels; `row` is the line above the first. Returns the last row used.
template <class Row, class WriteRow>
int writeHotelBlocks(wb::Worksheet& s, const std::vector<Row>& rows, int row, int roomsColumn, WriteRow writeRow) {
    int64_t rooms = 0;
    double revenue = 0;
    const std::string* hotel = rows.empty() ? nullptr : &rows.front().hotelCode;
    for (const Row& r : rows) {
        if (r.hotelCode != *hotel) {
            writeHotelTotal(s, ++row, roomsColumn, rooms, revenue);
            rooms = 0;
            revenue = 0;
            hotel = &r.hotelCode;
            ++row;
        }
        writeRow(++row, r);
        rooms += r.rooms;
        revenue += r.revenue;
    }
    ++row;
    if (!rows.empty()) writeHotelTotal(s, row, roomsColumn, rooms, revenue);
    return row;
}

}  // namespace reports::forecast
