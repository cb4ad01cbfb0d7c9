#include "reports/tools/sql_runner.h"

#include "session/my_globals.h"
#include "platform/core/text.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/error_text.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/sql_text_outcome.h"
#include "reports/tools/table_copy.h"

namespace reports::tools {

std::string memoText(const std::string& plainText) {
    if (plainText.empty()) return {};
    std::string out;
    for (const auto& line : core::split(plainText, '\n')) out += line + "\r\n";
    return out;
}

void RunSqlText(const ToolRun& run, const SqlRun& request) {
    // Nothing to send: a memo of blanks alone is as empty as an empty one.
    if (!core::trimmed(request.text).empty()) {
        const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
        // Each statement is saved as it ends: a failure tells what each ticked hotel took.
        OtherHotels others;
        const auto notReached = [&](size_t next) {
            others.none.insert(others.none.end(), codes.begin() + static_cast<std::ptrdiff_t>(next), codes.end());
        };
        for (size_t at = 0; at < codes.size(); ++at) {
            const std::string& code = codes[at];
            HotelStep step;
            try {
                step = ConnectToHotel(run.unit, run.session, "RunSQL", code);
            } catch (const std::exception& e) {
                if (others.whole.empty()) throw;
                notReached(at + 1);
                const ErrorText shown = errorText(e);
                throwHotelFailure({shown.text + " " + savedText({}, others), shown.details});
            }
            if (!step.code.empty()) run.show("Label68", "Processing " + step.code);
            if (!step.process) {
                others.none.push_back(code);
                continue;
            }
            try {
                auto q = run.hotelQuery(request.text);
                if (request.selectDataset) {
                    q->open();
                    if (request.showRows) request.showRows(std::move(q));
                } else {
                    q->execSql();
                }
                others.whole.push_back(code);
            } catch (const std::exception& e) {
                notReached(at + 1);
                const TextFailure failure = textFailure(request.text, e);
                // A statement run without rows to show is one that changes the hotel's tables.
                throwHotelFailure(describeHotelFailure(
                    failedStatementText(request.text, failure, hotelLabel(step.code, step.name)), step.folder, e,
                    correctionAdvice(failure), savedText(failure, others),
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
