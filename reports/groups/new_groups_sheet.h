#pragma once
// The "New Group Report" sheet: heading block in column F, headings in rows 6
// and 7, the rows from row 8 with a sub-total under each hotel (or one list in
// the "Account Only" layout) and a closing total row.

#include <span>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/groups/new_group_rows.h"

namespace reports::groups {

// A text of the heading rows, or a column's own width (text null), by column number.
struct SheetColumnEntry {
    int column;
    const char* text;
    double width = 0;
};
// The column headings of row 6 and of row 7, and the widths given always (AF
// to AJ get theirs only with the contact information).
std::span<const SheetColumnEntry> newGroupsRow6Headings();
std::span<const SheetColumnEntry> newGroupsRow7Headings();
std::span<const SheetColumnEntry> newGroupsColumnWidths();

void writeNewGroupsSheet(wb::Worksheet& s, const std::vector<NewGroupRow>& rows, const NewGroupsOptions& o);

}  // namespace reports::groups
