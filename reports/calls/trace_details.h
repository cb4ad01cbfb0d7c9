#pragma once
// The trace detail report (code "5.5"): one line per trace dated in the range,
// with sales person, trace code, account, status, dates and who completed it.

#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "reports/calls/trace_reading.h"

namespace reports {
class TReports;
}

namespace reports::calls {

// Every value as its field's text.
struct TraceDetailLine {
    std::string hotel, salesId, salesPerson, traceCode, description, account, status, traceDate, completionDate,
        completedBy;
    std::string hotelCode;  // orders hotels of one name apart
};

// The traces of the selected hotels, ordered by hotel + code + sales person (traces of
// one sales person in the order the query returned them); a hotel without traces
// gives a "No Traces" line.
std::vector<TraceDetailLine> gatherTraceDetails(UnitState& unit, const TraceOptions& o);

// "Open", "Closed", "CXL" for "O", "C", "X"; empty for any other status.
std::string traceStatusWord(const std::string& status);

void writeTraceDetailsSheet(wb::Worksheet& s, const std::vector<TraceDetailLine>& lines, const TraceOptions& o);

// Gather and write into a new workbook of `app`, handed over at the end, all
// under the hourglass.
void runTraceDetails(UnitState& unit, const TraceOptions& o, wb::Application& app);
void TraceDetails(TReports& form);

}  // namespace reports::calls
