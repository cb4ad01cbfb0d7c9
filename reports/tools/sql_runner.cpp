#include "reports/tools/sql_runner.h"

#include "session/my_globals.h"
#include "platform/core/text.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/table_copy.h"

namespace reports::tools {

namespace {

constexpr std::string_view kCorrectTheStatement = "Correct the statement and run it again.";

}  // namespace

std::string memoText(const std::string& plainText) {
    if (plainText.empty()) return {};
    std::string out;
    for (const auto& line : core::split(plainText, '\n')) out += line + "\r\n";
    return out;
}

void RunSqlText(const ToolRun& run, const SqlRun& request) {
    // Nothing to send: a memo of blanks alone is as empty as an empty one.
    if (!core::trimmed(request.text).empty()) {
        for (const std::string& code : run.unit.SelectedLocCodes) {
            HotelStep step = ConnectToHotel(run.unit, run.session, "RunSQL", code);
            if (!step.code.empty()) run.show("Label68", "Processing " + step.code);
            if (!step.process) continue;
            try {
                auto q = run.hotelQuery(request.text);
                if (request.selectDataset) {
                    q->open();
                    if (request.showRows) request.showRows(std::move(q));
                } else {
                    q->execSql();
                }
            } catch (const std::exception& e) {
                // A statement run without rows to show is one that changes the hotel's tables.
                throwHotelFailure(describeHotelFailure("Cannot run the statement at " + hotelLabel(step.code, step.name),
                                                       step.folder, e, kCorrectTheStatement, {},
                                                       request.selectDataset ? HotelAccess::Read : HotelAccess::Write));
            }
        }
    }
    run.show("Label68", "All Finished");
}

void RunSQL(TReports& form) {
    // The menu offers the runner in administrator mode; the session's own flag
    // (set from the user's ADMIN column at login) must agree before typed SQL goes out.
    if (!MyGlobals::AdminMode) {
        screen().message(kAdministratorsOnly);
        return;
    }
    HotelSession session;
    // The grid keeps showing the last hotel's rows after their query is gone.
    SqlRun request{memoText(form.text("Memo1")), form.isTicked("CheckBox32"),
                   [&form](std::unique_ptr<sql::ClientQuery> rows) {
                       ds::MemTable& shown = form.memTable("qTable2");
                       copyRows(*rows, shown);
                       form.showInGrid("DBGrid3", shown);
                       // The rows are read on the form: it stays until the user closes it.
                       form.keepOpenAfterOk();
                   }};
    RunSqlText(formRun(form, session), request);
}

}  // namespace reports::tools
