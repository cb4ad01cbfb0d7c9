/*
 * Formats a list worksheet in steps: startListSheet writes the title block, page and widths,
 * listSheetBody sets the body font and alignment, and the date-corner and closing helpers finish
 * the user and structure lists. Later calls overwrite earlier formats on overlapping ranges, so
 * call order matters.
 */
#include "reports/tools/list_sheet.h"

#include "platform/core/clock.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::tools {

void startListSheet(wb::Worksheet& s, const std::string& title) {
    s.range("C2", "C2").setValue(title);
    s.range("C2", "C2").font().setSize(12);
    s.range("C3", "C5").font().setSize(10);
    s.range("C2", "C5").font().setFontStyle("Bold");
    s.range("A2", "BD6").font().setFontStyle("Bold");
    auto& page = s.pageSetup();
    page.setOrientation(wb::xl::Landscape);
    SetListMargins(page);
    // Every column of A to BD gets width 5 first, so the next call can widen column A alone to 22.
    s.range("A1", "BD1").entireColumn().setColumnWidth(5);
    columnWidth(s, "A1", 22);
}

void columnWidth(wb::Worksheet& s, const char* cellOfColumn, double width) {
    s.range(cellOfColumn, cellOfColumn).entireColumn().setColumnWidth(width);
}

void listSheetBody(wb::Worksheet& s) {
    s.range("A1", "BD1000").font().setName("Arial");
    s.range("A4", "BD1000").font().setSize(8);
    s.range("A2", "BD5").setHorizontalAlignment(wb::xl::Center);
    s.range("A6", "BD6").setHorizontalAlignment(wb::xl::Right);
}

void listSheetHeadingAlignment(wb::Worksheet& s) {
    // The whole band goes left first, then the next lines set chosen cells of row 6 right; the
    // other order would leave them left.
    s.range("A5", "BD6").setHorizontalAlignment(wb::xl::Left);
    s.range("H6", "BD6").setHorizontalAlignment(wb::xl::Right);
    s.range("J6", "J6").setHorizontalAlignment(wb::xl::Right);
    s.range("D6", "F6").setHorizontalAlignment(wb::xl::Right);
}

void listSheetDateCorner(wb::Worksheet& s) {
    s.range("A2", "A2").font().setSize(9);
    s.range("A4", "A4").font().setSize(14);
    s.range("A2", "A2").setValue(core::shortDate(core::today()));
}

void listSheetClosingAlignment(wb::Worksheet& s) {
    s.range("A2", "A2").setHorizontalAlignment(wb::xl::Left);
    s.range("F5", "BD1000").setHorizontalAlignment(wb::xl::Right);
    s.range("C5", "E1000").setHorizontalAlignment(wb::xl::Left);
    // Rows 1 to 5 repeat at the top of every printed page.
    s.pageSetup().setPrintTitleRows("$1:$5");
}

}  // namespace reports::tools
