#pragma once
// The two trace statistics reports: open, closed and closed-during counts
//   TraceStats   per hotel, sales person and trace code (code "4")
//   TraceStats2  per hotel and sales person, hotels ordered by region (code "5")

#include <vector>

#include "platform/workbook/application.h"
#include "reports/calls/trace_counts.h"

namespace reports {
class TReports;
}

namespace reports::calls {

void writeTraceStatsSheet(wb::Worksheet& s, const std::vector<TraceCountLine>& lines, const TraceOptions& o);
void writeTraceStats2Sheet(wb::Worksheet& s, const std::vector<TraceCountLine>& lines, const TraceOptions& o);

// Gather and write into a new workbook of `app`, handed over at the end, all
// under the hourglass.
void runTraceStats(UnitState& unit, const TraceOptions& o, wb::Application& app);
void runTraceStats2(UnitState& unit, const TraceOptions& o, wb::Application& app);
void TraceStats(TReports& form);
void TraceStats2(TReports& form);

}  // namespace reports::calls
