/*
 * Lays out a one-line-per-hotel sheet: title, fonts, page setup and widths first, then a row per
 * HotelLine whose position HotelRows picks starting from row 6, then the row 5 headings.
 * lastLineRow replays the same HotelRows walk without writing, so a caller can learn the last row
 * in advance, for example to set StatsSheet::lastRow before writing.
 */
#include "reports/accounts/stats_sheet.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::accounts {

int lastLineRow(const std::vector<HotelLine>& lines) {
    // With no lines the answer is the heading row 6.
    if (lines.empty()) return 6;
    HotelRows rows(6, lines.front().hotel);
    int last = 6;
    // This walk must match the one in writeStatsSheet: same start row 6 and same first hotel, or
    // the two disagree.
    for (const HotelLine& l : lines) last = rows.next(l.hotel);
    return last;
}

void writeStatsSheet(wb::Worksheet& s, const StatsSheet& sheet, const std::vector<HotelLine>& lines) {
    // A lastRow of 0 or less bounds the font ranges at row 1000.
    const std::string last = std::to_string(sheet.lastRow > 0 ? sheet.lastRow : 1000);
    s.range("C2").setValue(sheet.title);
    if (!sheet.dateLine.empty()) s.range("C3").setValue(sheet.dateLine);
    SetSize(s.range("C2"), 12);
    SetSize(s.range("C3", "C5"), 10);
    SetBold(s.range("C2", "C5"));
    SetBold(s.range("A2", "BD6"));
    s.pageSetup().setOrientation(wb::xl::Landscape);
    SetListMargins(s.pageSetup());
    // The base width of 5 goes first so the explicit widths override it.
    if (sheet.baseWidth) s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    setColumnWidths(s, sheet.widths);
    s.range("A1", "BD" + last).font().setName("Arial");
    SetSize(s.range("A5", "BD" + last), 8);
    s.range("A2", "BD5").setHorizontalAlignment(wb::xl::Center);
    if (sheet.rightFromB5) s.range("B5", "BD6").setHorizontalAlignment(wb::xl::Right);
    else s.range("A6", "BD6").setHorizontalAlignment(wb::xl::Right);

    if (!lines.empty()) {
        HotelRows rows(6, lines.front().hotel);
        for (const HotelLine& l : lines) {
            const int row = rows.next(l.hotel);
            s.cells(row, 1).setValue(l.hotel);
            for (const auto& [column, text] : l.cells) s.cells(row, column).setValue(text);
            // Only lines marked red are coloured, and only in the sheet's red columns.
            if (l.red)
                for (int column : sheet.redColumns) s.cells(row, column).font().setColor(wb::xl::Red);
        }
    }

    // Alignment of rows 5 and 6 is set again after the lines: left first, then the right-aligned
    // heading cells, the last ones in this order win.
    s.range("A5", "BD6").setHorizontalAlignment(wb::xl::Left);
    if (sheet.rightFromB5) s.range("B5", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("H6", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("J6").setHorizontalAlignment(wb::xl::Right);
    s.range("D6", "F6").setHorizontalAlignment(wb::xl::Right);
    // Headings go in row 5, starting at column A.
    writeTexts(s, 5, sheet.heads);
}

}  // namespace reports::accounts
