/*
 * Writes the parts of a trace sheet that precede its lines: title, date and code headings, column
 * widths and font.
 */
#include "reports/calls/trace_sheet.h"

#include "reports/calls/call_sheet_columns.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::calls {

void writeTraceSheetFrame(wb::Worksheet& s, const std::string& title, const std::string& boldBlock,
                          const TraceOptions& o, const std::vector<double>& widths) {
    writeTitle(s, title, 12);
    SetBold(s.range(boldBlock));
    SetText(s.range("A3"), DateRangeHeading(o.from, o.to));
    SetText(s.range("A4"), traceCodeHeading(o));
    s.range("A1", "BD500").entireColumn().setColumnWidth(5);
    // Set after the blanket width 5, so widths[0] goes to column A, widths[1] to B, and later
    // columns keep 5.
    for (size_t i = 0; i < widths.size(); ++i)
        s.cells(1, static_cast<int>(i) + 1).entireColumn().setColumnWidth(widths[i]);
    s.range("A1", "BD1000").font().setName("Arial");
    s.range("A2", "BD1000").font().setSize(8);
}

}  // namespace reports::calls
