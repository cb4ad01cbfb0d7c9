#pragma once
// The "New Group Report" sheet: heading block in column F, headings in rows 6
// and 7, the rows from row 8 with a sub-total under each hotel (or one list in
// the "Account Only" layout) and a closing total row.

#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/groups/new_group_rows.h"

namespace reports::groups {

void writeNewGroupsSheet(wb::Worksheet& s, const std::vector<NewGroupRow>& rows, const NewGroupsOptions& o);

}  // namespace reports::groups
