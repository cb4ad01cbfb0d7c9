/*
 * Builds the two report forms. Each constructor hands ReportForm a FormDesign and its unit state,
 * then runs the setups registered in RoutineRegistry under that class name. The designs differ in
 * caption, hotel label, location-code width, IP-address and sort-button controls, design page and
 * tab/layout tables. dispatch() passes the form and its family's dispatch table to runDispatch.
 * The call-code helpers forward to free functions in reports with the form's unit, and for
 * TReports the tick state of CheckBox26.
 */
#include "reports/frame/reports_forms.h"

#include <QCheckBox>

#include "session/my_globals.h"
#include "reports/frame/call_codes.h"
#include "reports/frame/dispatch.h"
#include "reports/frame/routines.h"
#include "reports/frame/screen.h"

namespace reports {

namespace {

FormDesign reportsDesign() {
    return {.className = "TReports", .caption = "Edit", .hotelsLabel = "Label1", .locCodeWidth = 10,
            .withIpAddress = false, .withSortButton = true, .designPage = "TabSheet8", .tabs = &reportsTabs(),
            .layout = &reportsLayout()};
}

FormDesign reports2Design() {
    return {.className = "TReports2", .caption = "Reports2", .hotelsLabel = "Label6", .locCodeWidth = 5,
            .withIpAddress = true, .withSortButton = false, .designPage = "TabSheet7", .tabs = &reports2Tabs(),
            .layout = &reports2Layout()};
}

}  // namespace

// --- TReports

TReports::TReports() : ReportForm(reportsDesign(), reportsUnit()) { RoutineRegistry::of("TReports").runSetups(*this); }

// Report code "13" orders hotels by LOCNAME. Every other code, the empty one included, orders them
// by REGION.
std::string TReports::hotelOrderTag() const { return reportCode() == "13" ? "LOCNAME" : "REGION"; }

void TReports::beforeCodeLayout() {
    // Memo2 is only ever unhidden here, and only in admin mode. Outside admin mode it keeps
    // whatever visibility the design gave it.
    if (MyGlobals::AdminMode) control("Memo2")->setHidden(false);
}

void TReports::dispatch() { runDispatch(*this, reportsDispatch()); }

bool TReports::Check_CallCode(const std::string& code) {
    return reports::Check_CallCode(unit(), isTicked("CheckBox26"), code);
}

int TReports::Calc_Column(const std::string& code) {
    return reports::Calc_Column(unit(), isTicked("CheckBox26"), code, reports::screen());
}

int TReports::Calc_Column2(const std::string& code) { return reports::Calc_Column2(unit(), code); }
void TReports::BudLoad_Fields() { reports::BudLoad_Fields(unit()); }
void TReports::GoalLoad_Fields() { reports::GoalLoad_Fields(unit()); }
void TReports::BudLoadCat_Fields() { reports::BudLoadCat_Fields(unit()); }

// --- TReports2

TReports2::TReports2() : ReportForm(reports2Design(), reports2Unit()) {
    // Setups run after the ReportForm base is fully constructed from the design, so handlers they
    // attach can look up its controls by name.
    RoutineRegistry::of("TReports2").runSetups(*this);
}

void TReports2::dispatch() { runDispatch(*this, reports2Dispatch()); }

int TReports2::Calc_Column3(const std::string& code) { return reports::Calc_Column3(unit(), code, reports::screen()); }
void TReports2::BudLoad_Fields() { reports::BudLoad_Fields(unit()); }
void TReports2::BudLoadCat_Fields() { reports::BudLoadCat_Fields(unit()); }

}  // namespace reports
