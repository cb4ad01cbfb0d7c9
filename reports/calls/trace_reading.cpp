/*
 * Holds what the trace reports share: reading their options from the form, building the SELECT on
 * Traces filtered by a date column and an optional trace code, and walking the selected hotels.
 * forEachTraceHotel connects each hotel with three queries, loads the sales person names and, when
 * asked, the trace code descriptions, then hands the caller a TraceHotel built on those look-ups.
 * The three queries stay open across hotels and are closed once after the loop.
 */
#include "reports/calls/trace_reading.h"

#include "reports/calls/read_hotel_calls.h"
#include "reports/frame/report_form.h"

namespace reports::calls {

namespace {

std::string tracesStatement(const std::string& sqlPrefix, const char* dateColumn, const TraceOptions& o,
                            TraceColumns columns) {
    std::string where = SqlDateRange(dateColumn, o.range());
    // An empty code leaves only the date range, so every code is read; a given code is added as a
    // quoted literal.
    if (!o.traceCode.empty()) where = SqlAnd(where, "trace_code = " + SqlLiteral(o.traceCode));
    return sqlPrefix + "select " + SqlColumnList(columns) + " From Traces " + where;
}

constexpr const char* kTraceCode = "TR_CODE";
constexpr const char* kTraceDescription = "TR_DESC";

}  // namespace

TraceOptions readTraceOptions(const ReportForm& form) {
    // The control names tie the options to the form: edits 3 and 4 give the range, edit 1 the
    // code.
    return {form.date("RzDateTimeEdit3"), form.date("RzDateTimeEdit4"), form.text("RzEdit1")};
}

std::string tracesDatedStatement(const std::string& sqlPrefix, const TraceOptions& o, TraceColumns columns) {
    return tracesStatement(sqlPrefix, "Trace_Date", o, columns);
}

std::string tracesCompletedStatement(const std::string& sqlPrefix, const TraceOptions& o, TraceColumns columns) {
    return tracesStatement(sqlPrefix, "Comp_Date", o, columns);
}

std::string traceCodeHeading(const TraceOptions& o) {
    // For code "ABC" this gives "Trace Code: ABC"; an empty code gives "Trace Code: All Traces".
    return "Trace Code: " + (o.traceCode.empty() ? std::string("All Traces") : o.traceCode);
}

std::string traceKeyText(const core::Value& v) { return v.isNull() ? std::string("   ") : v.toString(); }

void forEachTraceHotel(UnitState& unit, const std::string& routine, bool withTraceCodes,
                       const std::function<void(TraceHotel&)>& read) {
    HotelSession session;
    sql::ClientQuery qTraces, qMastPer, qTracCode;
    // Hotels are visited in SelectedLocCodes order; a hotel whose step says not to process it is
    // skipped without any reads.
    for (const std::string& code : unit.SelectedLocCodes) {
        const HotelStep hotel = ConnectToHotel(unit, session, routine, code, {&qTraces, &qMastPer, &qTracCode});
        if (!hotel.process) continue;
        readingHotel(hotel, "the traces", [&] {
            // The design statements, sent without the prefix.
            reopen(qMastPer, "Select " + SqlColumnList(kSalesPersonColumns) + " From Mastper");
            const TextLookup people = salesPersonNames(qMastPer);
            TextLookup codes;
            if (withTraceCodes) {
                reopen(qTracCode, "Select " + SqlColumnList({kTraceCode, kTraceDescription}) + " From Traccode");
                codes = codeDescriptions(qTracCode, kTraceCode, kTraceDescription);
            }
            // people and codes are locals of this lambda, so the TraceHotel and its references
            // hold only while read runs.
            TraceHotel h{hotel, people, codes, qTraces};
            read(h);
        });
    }
    // Closed once after every hotel, so each hotel's reopen reuses the same query objects.
    qTraces.close();
    qTracCode.close();
    qMastPer.close();
}

std::string traceDescriptionOf(const TextLookup& codes, const std::string& traceCode) {
    const std::string* description = codes.find(traceCode);
    // For a code with no entry, or when codes were not read, the description is "Unknown Trace
    // Code".
    return description ? *description : std::string("Unknown Trace Code");
}

}  // namespace reports::calls
