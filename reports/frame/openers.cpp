/*
 * Both openers share runSession, which stores the unit's code and statement prefix, then shows the
 * form modally.
 */
#include "reports/frame/openers.h"

#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports {

namespace {

template <class Form>
void runSession(UnitState& unit, const std::string& code, const char* prefix) {
    unit.ReportCode = code;
    unit.SqlPrefix = prefix;
    Screen& s = screen();
    // Captures the hourglass state before the form runs; the destructor puts it back even when
    // runModal throws.
    struct CursorBack {
        Screen& s;
        bool busy;
        ~CursorBack() { s.setHourglass(busy); }
    } cursorBack{s, s.hourglass()};
    Form form;
    form.formShow();
    s.runModal(form);
}

}  // namespace

void OpenReportForm(const std::string& code) { runSession<TReports>(reportsUnit(), code, kReportsSqlPrefix); }
void OpenReport2Form(const std::string& code) { runSession<TReports2>(reports2Unit(), code, kReports2SqlPrefix); }

}  // namespace reports
