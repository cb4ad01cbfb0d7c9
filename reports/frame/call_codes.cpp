/*
 * Answers questions about the call codes the user ticked, each through the last matching position
 * found by lastCallCodePosition. The callers differ only in what they return for an absent code
 * and whether they show "Bad Result" first.
 */
#include "reports/frame/call_codes.h"

#include "reports/frame/screen.h"

namespace reports {

namespace {
constexpr const char* kBadResult = "Bad Result";
constexpr int kNoColumn2 = 17;
}  // namespace

// Keeps scanning past a match: for {"AP","PH","AP"}, "AP" gives 3 and "XX" gives 0.
int lastCallCodePosition(const std::vector<std::string>& selected, const std::string& code) {
    int found = 0;
    for (size_t i = 0; i < selected.size(); ++i)
        if (selected[i] == code) found = static_cast<int>(i) + 1;
    return found;
}

bool Check_CallCode(const UnitState& unit, bool allCallTypes, const std::string& code) {
    return allCallTypes || lastCallCodePosition(unit.SelectedCallCodes, code) > 0;
}

int Calc_Column(const UnitState& unit, bool allCallTypes, const std::string& code, Screen& screen) {
    if (int p = lastCallCodePosition(unit.SelectedCallCodes, code)) return p;
    // When all call types count, an unticked code falls back to column 1 without any message.
    if (!allCallTypes) screen.message(kBadResult);
    return 1;
}

int Calc_Column2(const UnitState& unit, const std::string& code) {
    int p = lastCallCodePosition(unit.SelectedCallCodes, code);
    // No message here: an unticked code goes to column kNoColumn2.
    return p ? p : kNoColumn2;
}

int Calc_Column3(const UnitState& unit, const std::string& code, Screen& screen) {
    if (int p = lastCallCodePosition(unit.SelectedCallCodes, code)) return p;
    screen.message(kBadResult);
    return 1;
}

}  // namespace reports
