#pragma once
// The forecast report of the first report form (code "31"): per ticked hotel
// its forecast and business on the books for three months against budget, as
// a summary line and / or six detail lines, in one new workbook.

#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/forecast/forecast_options.h"
#include "reports/forecast/forecast_rows.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::forecast {

using Progress = std::function<void(const std::string& code)>;

// One row per "VA1" hotel and per xBase hotel without SALES.DBF (zeros); an
// xBase hotel with it is passed over. Throws, before any hotel, for a begin
// month that is not a month, and names the hotel whose tables fail.
ForecastRows gatherForecast(UnitState& unit, const ForecastMonths& months, const Progress& progress = {});

void runDeroSummary(UnitState& unit, const ForecastOptions& o, wb::Application& app, const Progress& progress = {});

void DEROSummary(TReports& form);

}  // namespace reports::forecast
