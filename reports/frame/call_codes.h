#pragma once
// Whether a call type was chosen on the form and its column among the chosen
// ones. The chosen types are the unit's SelectedCallCodes (trimmed at OK);
// matching is exact, case counts, and the last matching position wins.
// The forms offer these as members (TReports::Check_CallCode, ...), which pass
// the state of CheckBox26 ("Total Goals For All Call Types").

#include <string>
#include <vector>

#include "reports/frame/unit_state.h"

namespace reports {

class Screen;

// 1-based position of the last entry equal to `code`; 0 when none is.
int lastCallCodePosition(const std::vector<std::string>& selected, const std::string& code);

bool Check_CallCode(const UnitState& unit, bool allCallTypes, const std::string& code);
// The position; 1 when none, after the message "Bad Result" unless all call types count.
int Calc_Column(const UnitState& unit, bool allCallTypes, const std::string& code, Screen& screen);
// The position; 17 when none.
int Calc_Column2(const UnitState& unit, const std::string& code);
// The position; 1 when none, after the message "Bad Result".
int Calc_Column3(const UnitState& unit, const std::string& code, Screen& screen);

}  // namespace reports
