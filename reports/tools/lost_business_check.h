#pragma once
// The lost-business check (report code "22"): strips leading and trailing
// blanks and control characters from the three code columns of every LOSTBUS
// row of each ticked "VA1" hotel. One post per hotel: all of LOSTBUS or nothing.

#include <string>
#include <string_view>

#include "reports/tools/tool_run.h"

namespace reports {
class TReports;
}

namespace reports::tools {

// Leading and trailing characters up to and including the blank removed.
std::string trimControls(std::string_view text);

void TrimLostBusinessCodes(const ToolRun& run);

void CheckLostBusiness(TReports& form);

}  // namespace reports::tools
