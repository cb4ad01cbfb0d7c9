#pragma once
// The 24-month pace report (second report form, code "1", "New 24 Month Pace
// Report"): January of the report year to December of the year after, against
// the same months one year earlier. Only "VA1" hotels are read; any other
// ticked hotel gets a block of zeros. It runs on the pace engine; what differs
// from the other pace reports is its calendar, snapshot columns and sheet data.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/frame/reports_forms.h"
#include "reports/pace/pace_counting.h"
#include "reports/pace/pace_run.h"
#include "reports/pace/pace_sheet.h"
#include "reports/pace/pace_tab.h"

namespace reports::pace {

// The switches are those of the twelve-month tab (sortByName unused).
struct RoomPace6Options : TwelveMonthTab {
    std::string beginMonthText;  // "01".."12" as the box holds it
    int beginMonth = 1;
};

// The options of TabSheet1; nullopt after telling the user when the begin
// month box holds no month.
std::optional<RoomPace6Options> readRoomPace6Options(TReports2& form);

// January of `year` to December of `year` + 1, their twins a year earlier, and
// the budget of `year` in months 1..12.
PaceCalendar twentyFourMonths(int year);

// The begin month lies in the past: this year's snapshot of it stands for the books.
bool pastPaceMonth(const RoomPace6Options& o, core::Date today);

// Report column bm - 1 + p takes pace month p of a snapshot stored in the begin month.
SnapshotColumns beginMonthColumns(int beginMonth);

std::vector<core::Date> readRoomPace6Hotel(PaceSource& source, const RoomPace6Options& o, core::Date today,
                                           HotelPace& row);

PaceRun gatherRoomPace6(UnitState& unit, const RoomPace6Options& o,
                        const std::function<void(const std::string&)>& progress = {}, const SendLog& onSend = {});
PaceSheet roomPace6Sheet(const RoomPace6Options& o);
void runRoomPace6(UnitState& unit, const RoomPace6Options& o, wb::Application& app,
                  const std::function<void(const std::string&)>& progress = {});

void RoomPace6(TReports2& form);

}  // namespace reports::pace
