/*
 * Gives the three reports their shared sheet look. FormatTitleBlock sizes, bolds and centres the
 * title cells. FormatColumns sets widths, the Arial font and the size over A1-style areas taken
 * from a ColumnLook, then right-aligns rows 4 and 5.
 */
#include "reports/annual/sheet_look.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::annual {

namespace {

// Splits an area such as "A1:AM4000" at its colon into two corners. Without a colon, npos + 1
// wraps to 0, so both corners are the whole string.
wb::Range area(wb::Worksheet& s, const std::string& a1) {
    const auto colon = a1.find(':');
    return s.range(a1.substr(0, colon), a1.substr(colon + 1));
}

}  // namespace

void FormatTitleBlock(wb::Worksheet& s) {
    SetSize(s.range("G1"), 14);
    SetBold(s.range("G1"));
    SetSize(s.range("G2", "G3"), 10);
    SetBold(s.range("G2", "G3"));
    s.range("G1", "G3").setHorizontalAlignment(wb::xl::Center);
    SetBold(s.range("A5", "Z5"));
}

void FormatColumns(wb::Worksheet& s, const ColumnLook& look) {
    area(s, look.widthArea).entireColumn().setColumnWidth(look.width);
    SetColumnWidth(s, "A1", look.widthA);
    SetColumnWidth(s, "B1", look.widthB);
    SetColumnWidth(s, "C1", look.widthC);
    area(s, look.fontArea).font().setName("Arial");
    SetSize(area(s, look.sizeArea), look.size);
    s.range("A4", "AZ5").setHorizontalAlignment(wb::xl::Right);
}

}  // namespace reports::annual
