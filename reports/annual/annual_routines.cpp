/*
 * Registers the three annual routines by name and one form setup that attaches the actuals
 * handler.
 */
#include "reports/annual/annual_routines.h"

#include "reports/annual/annual_options.h"
#include "reports/annual/annual_report.h"
#include "reports/annual/consumption_report.h"
#include "reports/annual/goal_lists.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"

namespace reports {

void registerAnnualRoutines() {
    registerReportsRoutine("AnnualRep", [](TReports& f) { annual::AnnualRep(f); });
    registerReportsRoutine("ConsumptionvsGoals", [](TReports& f) { annual::ConsumptionvsGoals(f); });
    registerReportsRoutine("PrintGoals", [](TReports& f) { annual::PrintGoals(f); });
    // The static local makes addReportsSetup run only once, however often this function is called;
    // the registrations above run on every call.
    static const int handler = addReportsSetup([](TReports& f) { annual::attachActualsHandler(f); });
    (void)handler;
}

}  // namespace reports
