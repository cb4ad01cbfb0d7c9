#pragma once
// The new groups report (code "9"): the groups of every ticked hotel booked,
// turned definite or arriving in a date range, in the order chosen, written to
// the "New Group Report" sheet. Every hotel is read through SQL.

#include <vector>

#include "platform/workbook/application.h"
#include "reports/frame/unit_state.h"
#include "reports/groups/group_reading.h"
#include "reports/groups/new_group_rows.h"

namespace reports {
class TReports;
}

namespace reports::groups {

// The ordered rows of the ticked hotels (the options already checked).
NewGroupList gatherNewGroups(UnitState& unit, const NewGroupsOptions& o,
                             const HotelProgress& progress = {});

// Checks the dates and the memo, gathers under the hourglass and writes a new
// workbook of `app`. A refusal is a notice; nothing is sent then.
void runNewGroups(UnitState& unit, const NewGroupsOptions& o, wb::Application& app,
                  const HotelProgress& progress = {});
void NewGroups(TReports& form);

}  // namespace reports::groups
