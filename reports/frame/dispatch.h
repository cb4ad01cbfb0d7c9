#pragma once
// What OK runs for each report code, as tables: the call-type list to collect,
// then routine steps, each with the options it needs ticked and the check of
// dates, months or table name that must pass before it runs.

#include <string>
#include <vector>

namespace reports {

class ReportForm;

// Check boxes that must be ticked, must not be, and of which one must be.
struct Condition {
    std::vector<std::string> ticked;
    std::vector<std::string> unticked;
    std::vector<std::string> anyTicked;
    bool holds(const ReportForm& form) const;
};

enum class Check {
    None,
    DatePair,        // both date edits hold a date
    EitherDatePair,  // the first pair, or else the second pair
    MonthTexts,      // both combo boxes hold text
    TableName,       // the combo box holds text
};

struct RoutineStep {
    Condition when;
    Check check = Check::None;
    std::vector<std::string> checked;  // the controls the check reads
    std::string routine;
    std::string argumentFrom;  // a control whose text the routine is given
};

struct CodeDispatch {
    std::vector<std::string> codes;
    std::string callTypeList;  // collected before the steps; empty: none
    std::vector<RoutineStep> steps;
};

inline constexpr const char* kChooseDates = "Please Choose Dates for Report!";
inline constexpr const char* kEnterTableName = "Please Enter Table Name!";

const std::vector<CodeDispatch>& reportsDispatch();
const std::vector<CodeDispatch>& reports2Dispatch();
const CodeDispatch* findDispatch(const std::vector<CodeDispatch>& table, const std::string& code);

// Whether a step's check passes on the form.
bool checkPasses(const ReportForm& form, const RoutineStep& step);

// OK after the hotels are collected: the code's call types, then every step whose
// condition holds, in order: its check (beep and message when it fails) and its
// routine through the registry (a notice when none is registered).
void runDispatch(ReportForm& form, const std::vector<CodeDispatch>& table);

}  // namespace reports
