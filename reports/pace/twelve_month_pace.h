#pragma once
// The twelve-month pace reports with new business: RoomPace3 (code "17") and
// RoomPace5, which adds last year's actual rows ("Include Last Year Numbers").
// January..December of the report year; nights before the begin month count
// with their actuals; the same time last year from the snapshot of the pace
// month of the pace year - 1, with last year's actuals before the begin month.

#include <functional>
#include <optional>
#include <string>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/frame/reports_forms.h"
#include "reports/pace/pace_counting.h"
#include "reports/pace/pace_run.h"
#include "reports/pace/pace_sheet.h"
#include "reports/pace/pace_tab.h"

namespace reports::pace {

struct TwelveMonthOptions : TwelveMonthTab {
    std::string beginMonthText, paceMonthText;  // "01".."12" as the boxes hold them
    int beginMonth = 1, paceMonth = 1;
    int paceYear = 0;
    bool lastYearActuals = false;  // RoomPace5
};

// The options of TabSheet15; nullopt after telling the user when a month box
// holds no month.
// The report's sheet: style, option lines, notes and month headings.
PaceSheet twelveMonthSheet(const TwelveMonthOptions& o);

std::optional<TwelveMonthOptions> readTwelveMonthOptions(TReports& form, bool lastYearActuals);

// Pace month k of the snapshot into report column c: the snapshot of the same
// month and year fills the columns from the pace month on, else January..December
// of the year after the snapshot's.
SnapshotColumns twelveMonthSnapshotColumns(const TwelveMonthOptions& o);

std::vector<core::Date> readTwelveMonthHotel(PaceSource& source, const TwelveMonthOptions& o, HotelPace& row);

PaceRun gatherTwelveMonthPace(UnitState& unit, const TwelveMonthOptions& o,
                              const std::function<void(const std::string&)>& progress = {},
                              const SendLog& onSend = {});
void runTwelveMonthPace(UnitState& unit, const TwelveMonthOptions& o, wb::Application& app,
                        const std::function<void(const std::string&)>& progress = {});

void RoomPace3(TReports& form);
void RoomPace5(TReports& form);

}  // namespace reports::pace
