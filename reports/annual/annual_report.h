#pragma once
// The annual group report by month (report code "2"): gathering per hotel,
// totals and order, then the worksheet.

#include <functional>
#include <string>

#include "platform/workbook/application.h"
#include "reports/annual/annual_options.h"
#include "reports/annual/annual_rows.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
}

namespace reports::annual {

using Progress = std::function<void(const std::string& code)>;

// Reads every selected hotel (a code missing from the hotel list is skipped with
// a notice and not counted), then completes the figures and orders the rows.
AnnualData gatherAnnual(UnitState& unit, const AnnualOptions& o, const Progress& progress = {});

// Gathers and writes a new workbook.
void runAnnualReport(UnitState& unit, const AnnualOptions& o, wb::Application& app, const Progress& progress = {});

void AnnualRep(TReports& form);

}  // namespace reports::annual
