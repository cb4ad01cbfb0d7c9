#pragma once
// What the three trace reports share: their options on the "Trace Statistics"
// tab, the two statements on TRACES, and the walk over the selected hotels
// through the middleware (whatever a hotel's dialect) with the sales person
// and trace code look-ups of each hotel.

#include <functional>
#include <initializer_list>
#include <string>

#include "platform/core/date.h"
#include "platform/sql/client_query.h"
#include "reports/calls/list_reading.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/unit_state.h"

namespace reports {
class ReportForm;
}

namespace reports::calls {

using TraceColumns = std::initializer_list<const char*>;

struct TraceOptions {
    core::Date from;        // RzDateTimeEdit3 "Beginning Date:"
    core::Date to;          // RzDateTimeEdit4 "Ending Date:"
    std::string traceCode;  // RzEdit1 "Trace Code:"; empty: every code

    DateRange range() const { return {from, to}; }
};

TraceOptions readTraceOptions(const ReportForm& form);

// The traces dated in the range (on Trace_Date), with the trace code when one
// is given: the columns a report reads of them.
std::string tracesDatedStatement(const std::string& sqlPrefix, const TraceOptions& o, TraceColumns columns);
// The traces completed in the range (on Comp_Date), with the trace code when one is given.
std::string tracesCompletedStatement(const std::string& sqlPrefix, const TraceOptions& o, TraceColumns columns);
// "Trace Code: " + the code, or "Trace Code: All Traces".
std::string traceCodeHeading(const TraceOptions& o);

// A key field's text: a null value reads as three blanks, so the traces whose
// value is null share one line.
std::string traceKeyText(const core::Value& v);

// One hotel as the trace reports read it.
struct TraceHotel {
    const HotelStep& step;
    const TextLookup& people;  // SALES_ID -> name
    const TextLookup& codes;   // TR_CODE -> TR_DESC (empty when not read)
    sql::ClientQuery& traces;  // for the report's statements
};

// For each selected hotel: connect through the middleware, read MASTPER (and
// TRACCODE when asked), then `read`.
void forEachTraceHotel(UnitState& unit, const std::string& routine, bool withTraceCodes,
                       const std::function<void(TraceHotel&)>& read);

// "Unknown Trace Code" when the look-up finds nothing.
std::string traceDescriptionOf(const TextLookup& codes, const std::string& traceCode);

}  // namespace reports::calls
