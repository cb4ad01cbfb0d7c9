#pragma once
// The account and trace statistics list (code "28"): per ticked hotel the
// accounts, those with a trace date on or after the chosen date, and the
// inactive ones.

#include <vector>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/accounts/stats_sheet.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::accounts {

std::vector<HotelLine> gatherAccountStats(UnitState& unit, core::Date traceDate);
void writeAccountStatsSheet(wb::Worksheet& s, const std::vector<HotelLine>& lines, core::Date traceDate);
void runAccountStats(UnitState& unit, core::Date traceDate, wb::Application& app);
void AccountStats(TReports& form);  // DateTimePicker1

}  // namespace reports::accounts
