#pragma once
// The call list and trace reports of the first report form:
//
//   CallReport            sales call report (code "26")
//   CallStats6            call counts per sales person (code "26" with "Print Stats Only")
//   TraceStats            trace statistics per sales person and trace code (code "4")
//   TraceDetails          one line per trace (code "5.5")
//   TraceStats2           trace statistics per sales person, by region (code "5")
//   SalesCallDiscrepancy  calls changed after entry (code "8", no visible menu item)

namespace reports {
// Registers the six routines with the first report form.
void registerCallListRoutines();
}  // namespace reports
