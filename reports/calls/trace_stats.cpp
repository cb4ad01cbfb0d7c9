/*
 * Writes the two trace statistics sheets from counted lines. runTraceStats counts per person and
 * code, and writeTraceStatsSheet shows code and description columns; runTraceStats2 counts per
 * person only, and writeTraceStats2Sheet leaves columns E and F empty. Both share countCells for
 * each line's cells and writeCountHeadings for the two heading rows, which are written after the
 * lines.
 */
#include "reports/calls/trace_stats.h"

#include "reports/calls/list_sheet.h"
#include "reports/calls/trace_sheet.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

// Column 2 is never written; with byCode false columns 5 and 6 are left out too, so the three
// counts sit in columns 7 to 9 on both sheets.
std::vector<LineCell> countCells(const TraceCountLine& l, bool byCode) {
    std::vector<LineCell> cells{{1, l.hotel}, {3, l.salesId}, {4, l.salesPerson}};
    if (byCode) {
        cells.push_back({5, l.traceCode});
        cells.push_back({6, l.description});
    }
    cells.push_back({7, l.open});
    cells.push_back({8, l.closed});
    cells.push_back({9, l.closedDuring});
    return cells;
}

void writeCountHeadings(wb::Worksheet& s, bool byCode) {
    // Each count heading spans two rows: row 4 gives OPEN, CLOSED, CLOSED and row 5 completes them
    // as TRACES, TRACES, DURING.
    writeTexts(s, 4, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "OPEN", "CLOSED", "CLOSED"});
    writeTexts(s, 5, {"Hotel", nullptr, nullptr, "Sales Person", byCode ? "Code" : nullptr,
                      byCode ? "Trace Description" : nullptr, "TRACES", "TRACES", "DURING"});
}

}  // namespace

void writeTraceStatsSheet(wb::Worksheet& s, const std::vector<TraceCountLine>& lines, const TraceOptions& o) {
    // Width 5 for column E and 18 for F, which hold the code and description on this sheet.
    writeTraceSheetFrame(s, "Trace Statistics Report", "A4:I5", o, {25, 2, 4, 14, 5, 18, 8, 8, 8});
    s.range("A2", "A5").setHorizontalAlignment(wb::xl::Center);
    s.range("G4", "I5").setHorizontalAlignment(wb::xl::Right);
    s.range("A5", "F5").setHorizontalAlignment(wb::xl::Left);
    writeHotelLines(s, 5, lines, [](const TraceCountLine& l) { return countCells(l, true); });
    writeCountHeadings(s, true);
}

void writeTraceStats2Sheet(wb::Worksheet& s, const std::vector<TraceCountLine>& lines, const TraceOptions& o) {
    // Only 4 for E and F, which this sheet leaves empty.
    writeTraceSheetFrame(s, "Trace Statistics Report", "A4:I5", o, {25, 2, 4, 14, 4, 4, 8, 8, 8});
    s.range("A2", "BD4").setHorizontalAlignment(wb::xl::Center);
    s.range("A5", "D5").setHorizontalAlignment(wb::xl::Left);
    s.range("G4", "BD5").setHorizontalAlignment(wb::xl::Right);
    writeHotelLines(s, 5, lines, [](const TraceCountLine& l) { return countCells(l, false); });
    writeCountHeadings(s, false);
}

void runTraceStats(UnitState& unit, const TraceOptions& o, wb::Application& app) {
    Hourglass busy;  // until the sheet is written; the session gives back the cursor
    // PersonAndCode gives one line per hotel, sales person and trace code, matching the code
    // columns of this sheet.
    const std::vector<TraceCountLine> lines = gatherTraceCounts(unit, o, TraceLineKey::PersonAndCode);
    ExcelOutput out(app);
    writeTraceStatsSheet(out.sheet(), lines, o);
}

void runTraceStats2(UnitState& unit, const TraceOptions& o, wb::Application& app) {
    Hourglass busy;  // until the sheet is written; the session gives back the cursor
    // Person gives one line per hotel and sales person, so the lines carry no code or description.
    const std::vector<TraceCountLine> lines = gatherTraceCounts(unit, o, TraceLineKey::Person);
    ExcelOutput out(app);
    writeTraceStats2Sheet(out.sheet(), lines, o);
}

void TraceStats(TReports& form) { runTraceStats(form.unit(), readTraceOptions(form), wb::Application::shared()); }
void TraceStats2(TReports& form) { runTraceStats2(form.unit(), readTraceOptions(form), wb::Application::shared()); }

}  // namespace reports::calls
