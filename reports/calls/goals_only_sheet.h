#pragma once
// The worksheets of the calls-with-goals reports: one sheet row per hotel and
// sales person in gathering order, one column group per selected call type.
// The goals-only statistics carry the sales person's points and part hotels
// by a grey band; the xBase-only report has no points and parts hotels by an
// empty row.

#include "platform/workbook/worksheet.h"
#include "reports/calls/call_stat_rows.h"
#include "reports/calls/call_stats_options.h"
#include "reports/frame/unit_state.h"

namespace reports::calls {

// "Sales Call Stat Report 4": groups L to DL, totals H to K, points in E to G.
void writeGoalsOnlySheet(wb::Worksheet& s, const std::vector<CallStatRow>& rows, const CallStatsOptions& options,
                         const UnitState& unit);
// "Sales Call Stat Report" of the xBase-only report: groups from I, totals E to H.
void writeXbaseGoalsSheet(wb::Worksheet& s, const std::vector<CallStatRow>& rows, const CallStatsOptions& options,
                          const UnitState& unit);

}  // namespace reports::calls
