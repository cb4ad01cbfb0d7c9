#pragma once
// The sales call statistics worksheet: one row per sales person and hotel,
// hotels of a region parted by a thin grey row, every further region opened
// by a header block; per row the points (or the count of all calls), the
// totals over the selected call types and one column group per call type.

#include "platform/workbook/worksheet.h"
#include "reports/calls/call_stat_rows.h"
#include "reports/calls/call_stats_options.h"
#include "reports/frame/unit_state.h"

namespace reports::calls {

// Writes the sorted rows; the selected call types come from the unit.
void writeCallStatsSheet(wb::Worksheet& s, const CallStatsResult& result, const CallStatsOptions& options,
                         const UnitState& unit);

}  // namespace reports::calls
