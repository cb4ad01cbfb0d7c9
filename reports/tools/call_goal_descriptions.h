#pragma once
// Call-goal descriptions (report code "21"): each call goal of every ticked
// "VA1" hotel gets the description of its call type from SALECODE, or
// "Unknown Call Type". One post per hotel: all of CALLGOAL or nothing.

#include "reports/tools/tool_run.h"

namespace reports {
class TReports;
}

namespace reports::tools {

inline constexpr const char* kUnknownCallType = "Unknown Call Type";

void DescribeCallGoals(const ToolRun& run);

void SetCallGoalDescription(TReports& form);

}  // namespace reports::tools
