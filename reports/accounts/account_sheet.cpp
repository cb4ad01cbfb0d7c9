/*
 * Lays out the sheet frame shared by the account reports. It sets the title and date line, column
 * widths over a base width of 5, print titles, fonts and alignment. Later steps deliberately
 * overwrite earlier ones in the same ranges.
 */
#include "reports/accounts/account_sheet.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::accounts {

void setColumnWidths(wb::Worksheet& s, const ColumnWidths& widths) {
    // Each width is set through that letter's row-1 cell, for example "G1" for G.
    for (const auto& [letter, width] : widths) SetColumnWidth(s, std::string(letter) + "1", width);
}

void writeAccountSheetFrame(wb::Worksheet& s, const AccountSheetFrame& f) {
    const std::string last = std::to_string(f.lastRow);
    s.range("A2").setValue(f.title);
    SetSize(s.range("A2"), 12);
    SetBold(s.range("A2"));
    SetBold(s.range("A3"));
    SetBold(s.range("A5", "BD5"));
    if (!f.dateLine.empty()) s.range("A3").setValue(f.dateLine);
    // The base width comes first so that the listed widths override it.
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    setColumnWidths(s, f.widths);
    s.pageSetup().setPrintTitleRows("$1:$5");
    s.pageSetup().setOrientation(wb::xl::Landscape);
    s.range("A1", "BD1000").font().setName("Arial");
    SetSize(s.range("A2", "BD" + last), 8);
    s.range("A2", "BD3").setHorizontalAlignment(wb::xl::Center);
    s.range("A4", "BD4").setHorizontalAlignment(wb::xl::Right);
    s.range("A5", "BD5").setHorizontalAlignment(wb::xl::Right);
    SetSize(s.range("A2"), 12);
    SetSize(s.range("A3"), 10);
    // Left alignment is applied last, so it overrides the center and right alignments above within
    // its range.
    if (f.leftThroughColumnM) s.range("A2", "M" + last).setHorizontalAlignment(wb::xl::Left);
    else s.range("A2", "A3").setHorizontalAlignment(wb::xl::Left);
}

}  // namespace reports::accounts
