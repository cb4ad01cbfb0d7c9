/*
 * Builds the trace detail report. gatherTraceDetails visits each selected hotel through
 * forEachTraceHotel and reopens that hotel's trace query on the dated statement. appendTraces then
 * turns each returned record into a TraceDetailLine, naming the sales person and trace description
 * through the hotel's look-ups. The lines are stably sorted, and writeTraceDetailsSheet lays them
 * out after the shared frame. runTraceDetails ties gathering and writing together, and
 * TraceDetails reads the options from the form.
 */
#include "reports/calls/trace_details.h"

#include "reports/calls/list_sheet.h"
#include "reports/calls/trace_sheet.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::calls {

namespace {

// FieldReader reads these by position, 0 being SALES_ID through 6 being COMP_BY, and the same list
// names the selected columns, so reordering it changes both the query and what appendTraces reads.
constexpr TraceColumns kDetailColumns = {"SALES_ID", "TRACE_CODE", "ACCT_NAME", "STATUS", "TRACE_DATE", "COMP_DATE", "COMP_BY"};

void appendTraces(TraceHotel& hotel, std::vector<TraceDetailLine>& lines) {
    ds::Dataset& t = hotel.traces;
    if (t.isEmpty()) {
        // An empty result still gives the hotel one line so it shows on the sheet; by field order
        // "No Traces" lands in salesPerson (sheet column 4) and the other fields hold one blank.
        lines.push_back({hotel.step.name, " ", "No Traces", " ", " ", " ", " ", " ", " ", " ", hotel.step.code});
        return;
    }
    FieldReader f(t, kDetailColumns);
    for (t.first(); !t.eof(); t.next()) {
        // salesPerson and description start empty and are filled below, because their look-ups
        // need the salesId and traceCode read into this same line.
        TraceDetailLine l{hotel.step.name, f.text(0), {}, f.text(1), {}, f.text(2), f.text(3), f.text(4), f.text(5),
                          f.text(6), hotel.step.code};
        l.salesPerson = salesPersonOf(hotel.people, l.salesId);
        // A code missing from the hotel's TRACCODE look-up reads "Unknown Trace Code".
        l.description = traceDescriptionOf(hotel.codes, l.traceCode);
        lines.push_back(std::move(l));
    }
}

}  // namespace

std::string traceStatusWord(const std::string& status) {
    if (status == "O") return "Open";
    if (status == "C") return "Closed";
    if (status == "X") return "CXL";
    return {};
}

std::vector<TraceDetailLine> gatherTraceDetails(UnitState& unit, const TraceOptions& o) {
    requireDates(o.from, o.to, "trace detail report");
    std::vector<TraceDetailLine> lines;
    forEachTraceHotel(unit, "TraceDetails", true, [&](TraceHotel& hotel) {
        // The query object is shared by all hotels and reopened for each, with the date range and
        // optional trace code set by the options.
        reopen(hotel.traces, tracesDatedStatement(unit.SqlPrefix, o, kDetailColumns));
        appendTraces(hotel, lines);
    });
    // The key joins the three texts with no separator; lines with equal keys keep the order in
    // which hotels were visited and records returned.
    stableSortByKey(lines, [](const TraceDetailLine& l) { return l.hotel + l.hotelCode + l.salesPerson; });
    return lines;
}

void writeTraceDetailsSheet(wb::Worksheet& s, const std::vector<TraceDetailLine>& lines, const TraceOptions& o) {
    // Bold covers A4:K5, the trace code line and the headings row; the eleven widths apply to
    // columns A through K.
    writeTraceSheetFrame(s, "Trace Detail Report", "A4:K5", o, {25, 2, 4, 14, 4, 18, 20, 8, 9, 9, 8});
    s.range("A2", "BD4").setHorizontalAlignment(wb::xl::Center);
    s.range("A5", "BD5").setHorizontalAlignment(wb::xl::Right);
    writeHotelLines(s, 5, lines, [](const TraceDetailLine& l) {
        // No status word leaves the cell empty.
        return std::vector<LineCell>{{1, l.hotel},         {3, l.salesId},     {4, l.salesPerson},
                                     {5, l.traceCode},     {6, l.description}, {7, l.account},
                                     {8, traceStatusWord(l.status)},           {9, l.traceDate},
                                     {10, l.completionDate}, {11, l.completedBy}};
    });
    // Row 5 is set left after the earlier right alignment of A5:BD5, so the headings written next
    // sit left.
    s.range("A5", "M5").setHorizontalAlignment(wb::xl::Left);
    // nullptr leaves column B without a heading, matching the lines, which put nothing in column
    // 2.
    writeTexts(s, 5, {"Hotel", nullptr, "SID", "Sales Person", "Code", "Trace Description", "Account Name", "Status",
                      "Trace Date", "Comp Date", "Comp By"});
}

void runTraceDetails(UnitState& unit, const TraceOptions& o, wb::Application& app) {
    Hourglass busy;  // until the sheet is written; the session gives back the cursor
    const std::vector<TraceDetailLine> lines = gatherTraceDetails(unit, o);
    ExcelOutput out(app);
    writeTraceDetailsSheet(out.sheet(), lines, o);
}

void TraceDetails(TReports& form) {
    runTraceDetails(form.unit(), readTraceOptions(form), wb::Application::shared());
}

}  // namespace reports::calls
