/*
 * Formatting helpers shared by the list sheets. startListSheet lays out the heading and the page,
 * and setListFonts sets the fonts after it. The date-line builders feed row 2, and writeHotelTotal
 * supplies the per-hotel total lines that the header's writeHotelBlocks places between the rows
 * each sheet writes.
 */
#include "reports/forecast/wow_sheet_layout.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::forecast {

namespace {

// Column letters plus row number: ("C", 4) gives "C4".
std::string cell(const char* column, int row) { return column + std::to_string(row); }

}  // namespace

void startListSheet(wb::Worksheet& s, const char* titleColumn, std::string_view title, std::string_view dateLine,
                    std::initializer_list<double> firstWidths) {
    SetText(s.range(cell(titleColumn, 1)), title);
    wb::Range titles = s.range(cell(titleColumn, 1), cell(titleColumn, 4));
    titles.font().setSize(10);
    SetBold(titles);
    SetListMargins(s.pageSetup());
    s.pageSetup().setPrintTitleRows("$1:$5");
    s.pageSetup().setZoom(80);
    s.range("A6", "CM4000").entireRow().setRowHeight(12.75);
    s.range("A6", "CM4000").setVerticalAlignment(wb::xl::Top);
    SetText(s.range(cell(titleColumn, 2)), dateLine);
    s.range(cell(titleColumn, 1), cell(titleColumn, 3)).setHorizontalAlignment(wb::xl::Center);
    // Width 8 goes on every column first, and firstWidths then override columns A, B, ... in turn;
    // swapping these two steps would lose the custom widths.
    s.range("A1", "BD3000").entireColumn().setColumnWidth(8);
    int column = 1;
    for (double w : firstWidths) s.cells(1, column++).entireColumn().setColumnWidth(w);
    s.range("B5", "E3000").setWrapText(true);
}

// Must follow startListSheet: size 8 from row 3 also covers rows 3 and 4 of the title column,
// leaving only the title and date rows at size 10.
void setListFonts(wb::Worksheet& s, const char* headerEnd) {
    s.range("A1", "CM1000").font().setName("Arial");
    s.range("A5", headerEnd).font().setSize(8);
    s.range("A3", "DL1000").font().setSize(8);
}

void setPrintRows(wb::Worksheet& s, int lastRow) {
    // Two rows of slack below the last row, over columns A to J: a last row of 11 gives "A1:J13".
    s.pageSetup().setPrintArea("A1:J" + std::to_string(lastRow + 2));
}

std::string dateRangeLine(core::Date from, core::Date to) {
    return "Date Range: " + core::shortDate(from) + " - " + core::shortDate(to);
}

std::string yearToDateLine(int year, core::Date to) {
    return "Date Range: 01/01/" + std::to_string(year) + " - " + core::shortDate(to);
}

void writeRowTexts(wb::Worksheet& s, int row, int firstColumn, std::initializer_list<const char*> texts) {
    int c = firstColumn;
    for (const char* t : texts) s.cells(row, c++).setValue(t);
}

void writeDate(wb::Range c, core::Date d) { SetText(c, d ? core::shortDate(d) : std::string()); }

void writeHotelTotal(wb::Worksheet& s, int row, int roomsColumn, int64_t rooms, double revenue) {
    s.cells(row, 2).setValue("Total");
    SetNumber(s.cells(row, roomsColumn), double(rooms));
    SetNumber(s.cells(row, roomsColumn + 1), revenue);
    // The rate goes two columns right of rooms, only with at least one room and positive revenue:
    // 40 rooms and 5000 revenue give 125.
    if (rooms >= 1 && revenue > 0) SetNumber(s.cells(row, roomsColumn + 2), revenue / double(rooms));
}

}  // namespace reports::forecast
