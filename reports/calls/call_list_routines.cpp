/*
 * Maps each routine name of the call list and trace reports to the function that runs it on the
 * report form.
 */
#include "reports/calls/call_list_routines.h"

#include "reports/calls/call_discrepancy.h"
#include "reports/calls/call_report.h"
#include "reports/calls/call_stats6.h"
#include "reports/calls/trace_details.h"
#include "reports/calls/trace_stats.h"
#include "reports/frame/routines.h"

namespace reports {

// Registers six names. Each lambda only forwards the form to the reports::calls function of the
// same name.
void registerCallListRoutines() {
    registerReportsRoutine("CallReport", [](TReports& f) { calls::CallReport(f); });
    registerReportsRoutine("CallStats6", [](TReports& f) { calls::CallStats6(f); });
    registerReportsRoutine("TraceStats", [](TReports& f) { calls::TraceStats(f); });
    registerReportsRoutine("TraceDetails", [](TReports& f) { calls::TraceDetails(f); });
    registerReportsRoutine("TraceStats2", [](TReports& f) { calls::TraceStats2(f); });
    registerReportsRoutine("SalesCallDiscrepancy", [](TReports& f) { calls::SalesCallDiscrepancy(f); });
}

}  // namespace reports
