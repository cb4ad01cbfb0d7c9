#pragma once
// The sales call statistics reports of the first report form:
//
//   CallStats5  every call counted, sorted by region (code "1")
//   CallStats4  calls with goals only (code "1" with "Only Print Calls With Goals")
//   CallStats3  calls with goals from xBase tables only (no menu item reaches it)
//
// Each reads its options from the form, gathers hotel by hotel and writes a
// new workbook. The run functions do the same without a form.

#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/calls/call_stat_rows.h"
#include "reports/calls/call_stats_gathering.h"
#include "reports/calls/call_stats_options.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::calls {

// Receives each hotel code as its hotel is processed.
using Progress = std::function<void(const std::string& code)>;

// Gathers the selected hotels of `unit` for `routine` ("CallStats5", ...)
// under the hourglass, which is restored before this returns.
CallStatsResult gatherCallStats(UnitState& unit, const CallStatsOptions& options, const GatherRules& rules,
                                const std::string& routine, const Progress& progress = {});

// Gather and write into a new workbook of `app`, handed to the user at the end.
void runCallStats5(UnitState& unit, const CallStatsOptions& options, wb::Application& app,
                   const Progress& progress = {});
void runCallStats4(UnitState& unit, const CallStatsOptions& options, wb::Application& app,
                   const Progress& progress = {});
void runCallStats3(UnitState& unit, const CallStatsOptions& options, wb::Application& app);

void CallStats5(TReports& form);
void CallStats4(TReports& form);
void CallStats3(TReports& form);

}  // namespace reports::calls

namespace reports {
// Registers CallStats5, CallStats4 and CallStats3 with the first report form.
void registerCallStatsRoutines();
}  // namespace reports
