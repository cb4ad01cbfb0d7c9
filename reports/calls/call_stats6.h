#pragma once
// The call counts of the "Sales Call Report" tab (code "26" with "Print Stats
// Only"): one sheet row per hotel and sales person with the number of calls of
// every type in the date range. "VA1" hotels are read; an xBase hotel shows an
// empty row only when its folder lacks the call table.

#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "reports/calls/call_stat_rows.h"
#include "reports/calls/list_reading.h"
#include "reports/calls/sales_call_options.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::calls {

// The rows of the selected hotels, sorted by region, hotel, sales id and call
// type (equal keys in gathering order), under the hourglass.
std::vector<CallStatRow> gatherCallStats6(UnitState& unit, const SalesCallOptions& o,
                                          const HotelProgress& progress = {});

void writeCallStats6Sheet(wb::Worksheet& s, const std::vector<CallStatRow>& rows, const SalesCallOptions& o);

// Gather and write into a new workbook of `app`, handed over at the end; no message.
void runCallStats6(UnitState& unit, const SalesCallOptions& o, wb::Application& app,
                   const HotelProgress& progress = {});
void CallStats6(TReports& form);

}  // namespace reports::calls
