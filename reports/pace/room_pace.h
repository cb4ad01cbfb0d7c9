#pragma once
// The 18-month rooms pace reports: RoomPace (code "3") and RoomPace2 with new
// business booked (codes "12" and "13"). Both read accounting months from
// ACCTCAL; they differ in their tab's controls, what they read and the sheet.

#include <optional>
#include <string>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "reports/frame/reports_forms.h"
#include "reports/pace/pace_run.h"
#include "reports/pace/pace_sheet.h"

namespace reports::pace {

struct RoomPaceOptions {
    std::string monthText;  // the "Month:" text, also the snapshot month
    int startPeriod = 0;
    int year = 0;
    bool net = true;
    bool definitesOnly = false;
    bool showBudget = false;
    bool sortByName = false;
    core::Date newFrom, newTo;  // RoomPace2's new-business range
    bool newBusinessRange() const { return !newFrom.isNull() && !newTo.isNull(); }
};

enum class RoomPaceKind { RoomPace, WithNewBusiness };

// The options of the report's tab; nullopt after telling the user when the
// month is empty or not one of 1..12.
std::optional<RoomPaceOptions> readRoomPaceOptions(TReports& form, RoomPaceKind kind);

// One hotel's 18 months (the reader of the hotel loop).
std::vector<core::Date> readAccountingHotel(PaceSource& source, const RoomPaceOptions& o, HotelPace& row);

// The report's sheet: its style, option lines and the month headings of the run.
PaceSheet roomPaceSheet(const RoomPaceOptions& o, RoomPaceKind kind, const PaceRun& run);

PaceRun gatherRoomPace(UnitState& unit, const RoomPaceOptions& o, RoomPaceKind kind,
                       const std::function<void(const std::string&)>& progress = {}, const SendLog& onSend = {});
void runRoomPace(UnitState& unit, const RoomPaceOptions& o, RoomPaceKind kind, wb::Application& app,
                 const std::function<void(const std::string&)>& progress = {});

void RoomPace(TReports& form);
void RoomPace2(TReports& form);

}  // namespace reports::pace
