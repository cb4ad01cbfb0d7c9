#pragma once
// The month-to-date pace report, RoomPace4: the twelve calendar months of the
// report year from every hotel's xBase folder; nights before "Actuals Prior To:"
// count with their actuals; the same time last year from the snapshot of the
// begin month of Y-1, or calculated from booking dates when the hotel has none.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/frame/reports_forms.h"
#include "reports/pace/pace_run.h"
#include "reports/pace/pace_tab.h"
#include "reports/pace/pace_sheet.h"

namespace reports::pace {

struct MonthToDateOptions : TwelveMonthTab {
    std::string beginMonthText;
    int beginMonth = 1;
    core::Date cutoff;        // "Actuals Prior To:" (null: none)
    bool snapshotNet = true;  // the snapshot row and the company page (TabSheet11 "Net Rooms:")
};

// The report's sheet: style, option lines, notes and month headings.
PaceSheet monthToDateSheet(const MonthToDateOptions& o);

std::optional<MonthToDateOptions> readMonthToDateOptions(TReports& form);

// The cut-off's day one year earlier (29 February becomes the 28th).
core::Date lastYearCutoff(core::Date cutoff);

std::vector<core::Date> readMonthToDateHotel(PaceSource& source, const MonthToDateOptions& o, HotelPace& row);
PaceRun gatherMonthToDatePace(UnitState& unit, const MonthToDateOptions& o);
void runMonthToDatePace(UnitState& unit, const MonthToDateOptions& o, wb::Application& app);

void RoomPace4(TReports& form);

}  // namespace reports::pace
