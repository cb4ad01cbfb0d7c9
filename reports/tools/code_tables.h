#pragma once
// The code-table list (report code "16"): one small table of every ticked
// hotel (a code table, the sales persons or the users) in one new sheet, one
// row per record, the hotel's name first.
//
// Each hotel is read from its own database: a "VA1" hotel through the
// middleware, an xBase hotel from its own table file. A hotel that cannot be
// read gets one row saying it is not available, and the list goes on. The
// users' passwords are read only to tell whether one needs changing; no row
// holds them.

#include <array>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/workbook/worksheet.h"
#include "reports/tools/tool_run.h"

namespace reports {
class TReports;
}

namespace reports::tools {

// Cell 0 the hotel name, cells 1..6 the table's values, 8 and 9 two more
// (the users' sales id and proposal user name); cell 7 stays empty.
using CodeRow = std::array<core::Value, 10>;

// The users whose first name is this are service log-ins and stay off the list.
inline constexpr const char* kServiceUserFirstName = "Support";

// Whether the list knows the table (names in upper case: "MASTSEG", "USERS", ...).
bool isListedCodeTable(const std::string& table);

std::vector<CodeRow> GatherCodeTable(const ToolRun& run, const std::string& table);
void WriteCodeTable(wb::Worksheet& s, const std::string& table, const std::vector<CodeRow>& rows);

// The routine of report code "16": the table named in ComboBox7.
void ListCodes(TReports& form, const std::string& table);

}  // namespace reports::tools
