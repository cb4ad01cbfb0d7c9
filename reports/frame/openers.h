#pragma once
// The entries of the report forms: a menu item calls an opener with its report
// code; the opener stores the code and the statement prefix in the form's unit
// state and runs the whole session (show, options, OK, the report, close) before
// it returns. The cursor in place before the session is put back after it, also
// when a report ended on an error.
//
//   reports::OpenReportForm("5.5");   // TReports, statements prefixed "#T 300000 "
//   reports::OpenReport2Form("4");    // TReports2, statements prefixed "#T 200000 "
//
// The unit state (ReportCode, HotelList, the selections, SqlPrefix, ...) lives
// across sessions: reportsUnit() and reports2Unit() in unit_state.h.

#include <string>

#include "reports/frame/unit_state.h"

namespace reports {

void OpenReportForm(const std::string& code);
void OpenReport2Form(const std::string& code);

// The current code of each form unit.
inline const std::string& ReportCode() { return reportsUnit().ReportCode; }
inline const std::string& Report2Code() { return reports2Unit().ReportCode; }

}  // namespace reports
