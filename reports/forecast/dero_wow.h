#pragma once
// The sales activity workbook of the second report form (code "2"): per
// ticked "VA1" hotel its calls by type, top accounts, groups in house and
// booked, new agreements and, on request, key-account production against last
// year, written into one workbook of seven sheets.

#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/forecast/wow_options.h"
#include "reports/forecast/wow_rows.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports2;
}

namespace reports::forecast {

using WowProgress = std::function<void(const std::string& code)>;

// Reads every ticked "VA1" hotel; other dialects are passed over. Throws,
// naming the hotel, when a statement fails.
WowData gatherWow(UnitState& unit, const WowOptions& o, const WowProgress& progress = {});

// The seven sheets in tab order on a new workbook of `app`.
void writeWowWorkbook(wb::Workbook& book, const WowData& data, const WowOptions& o);

// Gathers under the hourglass, writes the workbook, hands it over and ends
// with "All Finished!".
void runDeroWow(UnitState& unit, const WowOptions& o, wb::Application& app, const WowProgress& progress = {});

void DERO_Wow(TReports2& form);

}  // namespace reports::forecast
