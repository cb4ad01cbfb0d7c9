#pragma once
// The room allotment variance report (code "14"): for each ticked hotel's
// xBase folder, the rooms authorised for groups on each date of a range beside
// the rooms booked, gross and net, and their variance; optionally after
// rebuilding the folder's calendar. One sheet, or tabs named after the hotels.

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/workbook/application.h"
#include "platform/workbook/worksheet.h"
#include "reports/frame/unit_state.h"
#include "reports/groups/auth_calendar.h"

namespace reports {
class TReports;
}

namespace reports::groups {

struct VarianceOptions {
    core::Date from, to;
    bool gross = false;          // compare against gross booked rooms, else net
    bool tabs = false;           // "User Tab Interface"
    bool variancesOnly = false;  // only dates booked beyond the authorisation
    bool rebuild = true;         // "Rebuild Authorization Calendar"
};

struct VarianceRow {
    std::string hotel;
    std::string date;     // short date, or "No Dates"
    std::string weekday;  // "Sun".."Sat", or " "
    int64_t authorised = 0, gross = 0, net = 0;
    int64_t variance(bool grossBasis) const { return authorised - (grossBasis ? gross : net); }
};

std::vector<VarianceRow> gatherVariances(UnitState& unit, const VarianceOptions& o,
                                         const RebuildProgress& rebuildProgress = {});
void writeVarianceSheet(wb::Worksheet& s, const std::vector<VarianceRow>& rows, const VarianceOptions& o);

// A sheet name the workbook accepts: without : \ / ? * [ ], at most 31
// characters, and unlike every other sheet's name (ignoring case).
std::string validSheetName(const wb::Workbook& book, const std::string& wanted, const std::string& fallback);

void runCheckAllotment(UnitState& unit, const VarianceOptions& o, wb::Application& app,
                       const RebuildProgress& rebuildProgress = {});
void CheckAllotment(TReports& form);

}  // namespace reports::groups
