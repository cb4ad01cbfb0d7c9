#pragma once
// `UpdateGUID`: the older xBase form of the GUID key fill, for the one table
// APPT2.DBF of each ticked hotel. No menu item or report code runs it.
//
// The table is opened exclusively and its files are copied aside before the
// first write; when a write fails the copies are put back, so the table is
// either filled or left as it was.

#include "reports/tools/guid_fill.h"

namespace reports::tools {

void FillAppointmentGuids(const ToolRun& run, const GuidFillOptions& options = {});

void UpdateGUID(TReports& form);

}  // namespace reports::tools
