#include "reports/tools/sql_runner.h"

#include <set>

#include "session/my_globals.h"
#include "platform/core/text.h"
#include "platform/sql/statement_text.h"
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

namespace {

// The ticked hotels past the failing one (`next` on) and those that took the
// whole text, by what their databases took: one kept in the failing hotel's
// database took what it took.
OtherHotels otherHotels(const ToolRun& run, const std::vector<std::string>& whole,
                        const std::set<std::string>& wholeDatabases, const std::string& failedDatabase, size_t next) {
    OtherHotels others;
    others.whole = whole;
    const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
    for (size_t at = next; at < codes.size(); ++at) {
        const std::string database = run.databaseOf(codes[at]);
        if (database.empty()) continue;  // not a hotel of the list: told as skipped when its turn comes
        if (database == failedDatabase) others.sharing.push_back(codes[at]);
        else if (wholeDatabases.count(database)) others.whole.push_back(codes[at]);
        else others.none.push_back(codes[at]);
    }
    return others;
}

}  // namespace

void RunSqlText(const ToolRun& run, const SqlRun& request) {
    // Nothing to send: a memo of blanks alone is as empty as an empty one.
    if (!core::trimmed(request.text).empty()) {
        const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
        // Each statement is saved as it ends: a failure tells what each ticked
        // hotel's database took. The text goes once to each database, whichever
        // of its hotels are ticked.
        std::vector<std::string> whole;
        std::set<std::string> wholeDatabases;
        for (size_t at = 0; at < codes.size(); ++at) {
            const std::string& code = codes[at];
            HotelStep step;
            try {
                step = ConnectToHotel(run.unit, run.session, "RunSQL", code);
            } catch (const std::exception& e) {
                // Nothing was sent: the hotel's entry cannot be connected to.
                const OtherHotels others = otherHotels(run, whole, wholeDatabases, run.databaseOf(code), at + 1);
                TextFailure failure;
                failure.statements = static_cast<int>(sql::statementCount(request.text));
                failure.sent = false;
                const ErrorText shown = errorText(e);
                throwHotelFailure({sentences({shown.text, outcomeText(failure, others)}), shown.details});
            }
            if (!step.code.empty()) run.show("Label68", "Processing " + step.code);
            if (!step.process) continue;
            const std::string database = run.session.databaseKey();
            if (wholeDatabases.count(database)) {
                whole.push_back(code);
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
                whole.push_back(code);
                wholeDatabases.insert(database);
            } catch (const std::exception& e) {
                const TextFailure failure = textFailure(request.text, e);
                const OtherHotels others = otherHotels(run, whole, wholeDatabases, database, at + 1);
                const bool refused = isRefusedStatement(e);
                const std::string outcome =
                    sentences({outcomeText(failure, others), refused ? "" : nextSteps(failure, others, false)});
                // A statement run without rows to show is one that changes the hotel's tables.
                throwHotelFailure(describeHotelFailure(
                    failedStatementText(request.text, failure, hotelLabel(step.code, step.name)), step.folder, e,
                    nextSteps(failure, others, true), outcome,
                    request.selectDataset ? HotelAccess::Read : HotelAccess::Write, Untick::CallerSays));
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
