#pragma once
// The column check (report code "32"): lists in a new sheet the ticked "VA1"
// hotels whose GROUPS table has the column BEO_COMPLETE.

#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/tools/tool_run.h"

namespace reports {
class TReports;
}

namespace reports::tools {

std::vector<std::string> HotelsWithBeoComplete(const ToolRun& run);
void WriteColumnCheck(wb::Worksheet& s, const std::vector<std::string>& codes);

void CheckColumn(TReports& form);

}  // namespace reports::tools
