/*
 * Holds the dispatch tables of the two forms, each built once on first use, and runs the row for
 * the form's report code. runDispatch finds the row, collects its call types and then goes through
 * its steps in order. Each step is tested in turn for its condition, its check, the order of its
 * dates and a registered routine, and only a step that passes all four runs. A step that fails
 * skips only itself; the steps after it are still tried.
 */
#include "reports/frame/dispatch.h"

#include <algorithm>

#include "reports/frame/date_edit.h"
#include "reports/frame/date_order.h"
#include "reports/frame/report_form.h"
#include "reports/frame/routines.h"
#include "reports/frame/screen.h"

namespace reports {

bool Condition::holds(const ReportForm& form) const {
    // All of ticked must be ticked, none of unticked may be, and at least one of anyTicked must be
    // unless that list is empty, so an empty Condition holds on every form.
    auto on = [&](const std::string& name) { return form.isTicked(name); };
    return std::all_of(ticked.begin(), ticked.end(), on) && std::none_of(unticked.begin(), unticked.end(), on) &&
           (anyTicked.empty() || std::any_of(anyTicked.begin(), anyTicked.end(), on));
}

namespace {

Condition always() { return {}; }
Condition when(std::vector<std::string> ticked, std::vector<std::string> unticked = {},
               std::vector<std::string> anyTicked = {}) {
    return {std::move(ticked), std::move(unticked), std::move(anyTicked)};
}

// run adds no check and no argument; dated adds a DatePair check over the from and to edits.
RoutineStep run(std::string routine, Condition c = always()) { return {std::move(c), Check::None, {}, std::move(routine), {}}; }
RoutineStep dated(std::string routine, std::string from, std::string to, Condition c = always()) {
    return {std::move(c), Check::DatePair, {std::move(from), std::move(to)}, std::move(routine), {}};
}

std::vector<CodeDispatch> buildReports() {
    const std::string d13 = "RzDateTimeEdit13", d14 = "RzDateTimeEdit14";
    // Within one row every step whose condition holds runs in order. For code 11, with CheckBox14
    // ticked, CheckBox34 unticked and CheckBox35 ticked, both TrackingRep3 and TrackingRep5 run.
    // For code 18, TrackingRep runs whether or not RzCheckBox16 adds RoomPace4 before it.
    return {
        {{"1"}, "RzCheckList2",
         {dated("CallStats4", "RzDateTimeEdit1", "RzDateTimeEdit2", when({"CheckBox2"})),
          dated("CallStats5", "RzDateTimeEdit1", "RzDateTimeEdit2", when({}, {"CheckBox2"}))}},
        {{"26"}, "RzCheckList2",
         {dated("CallStats6", "RzDateTimeEdit28", "RzDateTimeEdit29", when({"CheckBox25"})),
          dated("CallReport", "RzDateTimeEdit28", "RzDateTimeEdit29", when({}, {"CheckBox25"}))}},
        {{"2"}, "", {run("AnnualRep")}},
        {{"3"}, "", {run("RoomPace")}},
        {{"4"}, "", {dated("TraceStats", "RzDateTimeEdit3", "RzDateTimeEdit4")}},
        {{"5"}, "", {dated("TraceStats2", "RzDateTimeEdit3", "RzDateTimeEdit4")}},
        {{"5.5"}, "", {dated("TraceDetails", "RzDateTimeEdit3", "RzDateTimeEdit4")}},
        {{"6"}, "", {dated("NewBusiness", "RzDateTimeEdit5", "RzDateTimeEdit6")}},
        {{"7"}, "", {run("AccountList2")}},
        {{"8"}, "", {run("SalesCallDiscrepancy")}},
        {{"9"}, "",
         {{always(), Check::EitherDatePair,
           {"RzDateTimeEdit9", "RzDateTimeEdit10", "RzDateTimeEdit26", "RzDateTimeEdit27"}, "NewGroups", {}}}},
        {{"10"}, "RzCheckList3", {{always(), Check::MonthTexts, {"ComboBox1", "ComboBox3"}, "FlashRep1", {}}}},
        {{"11"}, "",
         {dated("TrackingRep", d13, d14, when({}, {"CheckBox13", "CheckBox14", "CheckBox15"})),
          dated("TrackingRep2", d13, d14, when({"CheckBox13"})),
          dated("TrackingRep3", d13, d14, when({"CheckBox14"}, {"CheckBox34"})),
          dated("TrackingRep5", d13, d14, when({"CheckBox14"}, {}, {"CheckBox34", "CheckBox35"})),
          dated("TrackingRep4", d13, d14, when({"CheckBox15"}))}},
        {{"12", "13"}, "", {run("RoomPace2")}},
        {{"14"}, "", {dated("CheckAllotment", "RzDateTimeEdit17", "RzDateTimeEdit18")}},
        {{"15"}, "", {dated("LostBus", "RzDateTimeEdit21", "RzDateTimeEdit22")}},
        {{"16"}, "", {{always(), Check::TableName, {"ComboBox7"}, "ListCodes", "ComboBox7"}}},
        // The month-to-date box alone asks for the month-to-date pace report.
        {{"17"}, "",
         {run("RoomPace3", when({}, {"RzCheckBox16", "RzCheckBox17"})),
          run("RoomPace4", when({"RzCheckBox16"}, {"RzCheckBox17"})), run("RoomPace5", when({"RzCheckBox17"}))}},
        // The month-to-date report needs no dates; the tracking part does.
        {{"18"}, "", {run("RoomPace4", when({"RzCheckBox16"})), dated("TrackingRep", d13, d14)}},
        {{"19"}, "", {run("PrintGoals")}},
        {{"20"}, "", {run("CheckGUID")}},
        {{"21"}, "", {run("SetCallGoalDescription")}},
        {{"22"}, "", {run("CheckLostBusiness")}},
        {{"23"}, "", {run("RunSQL")}},
        {{"24"}, "", {run("CountContacts")}},
        {{"25"}, "", {run("CheckPace")}},
        {{"27"}, "", {run("ListContacts2", when({"CheckBox38"})), run("ListContacts", when({}, {"CheckBox38"}))}},
        {{"28"}, "", {run("AccountStats")}},
        {{"29"}, "", {run("DoRebuildStats")}},
        {{"30"}, "", {run("ConsumptionvsGoals")}},
        {{"31"}, "", {run("DEROSummary")}},
        {{"32"}, "", {run("CheckColumn")}},
    };
}

std::vector<CodeDispatch> buildReports2() {
    // Codes 5 and 7 have a row but no steps, so OK finds them and runs nothing; code 1 runs only
    // while RzCheckBox17 is ticked.
    return {
        {{"1"}, "", {run("RoomPace6", when({"RzCheckBox17"}))}},
        {{"2"}, "RzCheckList2", {run("DERO_Wow")}},
        {{"3"}, "", {run("UploadDocument")}},
        {{"4"}, "", {run("KeyAccts")}},
        {{"6"}, "", {run("ListTableStructure")}},
        {{"5", "7"}, "", {}},
    };
}

// Uses hasDate, so an edit that is partly typed or holds the zero date counts as not filled.
bool filled(const ReportForm& form, const std::string& a, const std::string& b) {
    return form.dateEdit(a)->hasDate() && form.dateEdit(b)->hasDate();
}

}  // namespace

const std::vector<CodeDispatch>& reportsDispatch() {
    // Built on the first call and kept for the rest of the program, so the returned reference
    // stays valid.
    static const std::vector<CodeDispatch> table = buildReports();
    return table;
}

const std::vector<CodeDispatch>& reports2Dispatch() {
    static const std::vector<CodeDispatch> table = buildReports2();
    return table;
}

// Rows are searched in order, so the first row listing a code wins; an unknown code gives nullptr.
const CodeDispatch* findDispatch(const std::vector<CodeDispatch>& table, const std::string& code) {
    for (const auto& row : table)
        if (std::find(row.codes.begin(), row.codes.end(), code) != row.codes.end()) return &row;
    return nullptr;
}

bool checkPasses(const ReportForm& form, const RoutineStep& step) {
    const auto& c = step.checked;
    switch (step.check) {
        case Check::None: return true;
        // at() throws std::out_of_range when a step lists fewer controls than its check reads.
        case Check::DatePair: return filled(form, c.at(0), c.at(1));
        case Check::EitherDatePair: return filled(form, c.at(0), c.at(1)) || filled(form, c.at(2), c.at(3));
        case Check::MonthTexts: return !form.text(c.at(0)).empty() && !form.text(c.at(1)).empty();
        case Check::TableName: return !form.text(c.at(0)).empty();
    }
    // Reached only for a Check value outside the listed ones.
    return false;
}

namespace {

// Runs after checkPasses. For EitherDatePair both pairs must be in order, but a pair with an empty
// edit passes RequireDatesInOrder, so the unused pair never blocks. The && stops at the first
// refused pair, so at most one message is shown.
bool datesInOrder(const ReportForm& form, const RoutineStep& step) {
    const auto& c = step.checked;
    switch (step.check) {
        case Check::DatePair: return RequireDatesInOrder(form, c.at(0), c.at(1));
        case Check::EitherDatePair:
            return RequireDatesInOrder(form, c.at(0), c.at(1)) && RequireDatesInOrder(form, c.at(2), c.at(3));
        default: return true;
    }
}

}  // namespace

void runDispatch(ReportForm& form, const std::vector<CodeDispatch>& table) {
    // A code with no row does nothing, with no message.
    const CodeDispatch* row = findDispatch(table, form.reportCode());
    if (!row) return;
    // Call types are collected once, before any step, even when every step is skipped afterwards.
    if (!row->callTypeList.empty()) form.collectCallTypes(row->callTypeList);
    const RoutineRegistry& registry = RoutineRegistry::of(form.className());
    for (const auto& step : row->steps) {
        if (!step.when.holds(form)) continue;
        if (!checkPasses(form, step)) {
            screen().beep();
            // A failed table-name check asks for the table name; every other failed check asks for
            // dates.
            screen().message(step.check == Check::TableName ? kEnterTableName : kChooseDates);
            continue;
        }
        // RequireDatesInOrder has already beeped and shown the message naming both fields.
        if (!datesInOrder(form, step)) continue;
        // A routine missing from the registry gets a notice but no beep. The routine is given the
        // text of argumentFrom, or an empty string when the step names none, which in these tables
        // is every step but ListCodes.
        const RoutineRegistry::Routine* routine = registry.find(step.routine);
        if (!routine) {
            screen().message(kNotAvailableNotice);
            continue;
        }
        (*routine)(form, step.argumentFrom.empty() ? std::string() : form.text(step.argumentFrom));
    }
}

}  // namespace reports
