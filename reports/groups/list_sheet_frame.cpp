/*
 * Lays out the heading and page frame shared by the list sheets: the title and date range in
 * column E, bold and sized heading rows, print title rows, column widths and the sheet font.
 */
#include "reports/groups/list_sheet_frame.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::groups {

void writeListFrame(wb::Worksheet& s, const std::string& title, core::Date from, core::Date to,
                    std::initializer_list<double> widthsFromA, const std::string& printTitleRows) {
    s.range("E2").setValue(title);
    SetSize(s.range("E2"), 12);
    SetSize(s.range("E3", "E5"), 10);
    SetBold(s.range("E2", "E5"));
    SetBold(s.range("A5", "BD6"));
    PageLayout page;
    page.printTitleRows = printTitleRows;
    ApplyPageLayout(s, page);
    SetText(s.range("E3"), DateRangeHeading(from, to));
    // Every column from A to BD gets width 5 first, so the widths given afterwards override only
    // the leading columns; for example, 20 widths reach column T and the rest stay 5.
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    int column = 1;
    // Row 1 serves only to pick whole columns, counted from 1, which is column A.
    for (double width : widthsFromA) s.cells(1, column++).entireColumn().setColumnWidth(width);
    s.range("A1", "BD1000").font().setName("Arial");
    SetSize(s.range("A5", "BD1000"), 8);
    s.range("A2", "BD5").setHorizontalAlignment(wb::xl::Center);
    s.range("A6", "BD6").setHorizontalAlignment(wb::xl::Right);
}

}  // namespace reports::groups
