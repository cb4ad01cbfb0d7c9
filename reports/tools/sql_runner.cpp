#include "reports/tools/sql_runner.h"

#include <stdexcept>

#include "session/my_globals.h"
#include "platform/core/text.h"
#include "platform/sql/errors.h"
#include "platform/sql/statement_text.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/error_text.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/hotel_words.h"
#include "reports/tools/reached_databases.h"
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

// The ticked hotels `past` the one the text stopped at (whose database is
// `stopped`), and those that took the whole text, by where their databases stand.
OtherHotels otherHotels(const ReachedDatabases& reached, const std::vector<TickedDatabase>& past,
                        const DatabaseName& stopped, bool stoppedTook) {
    OtherHotels others;
    others.whole = reached.hotels();
    for (const TickedDatabase& hotel : past) {
        switch (reached.standOf(hotel.database, &stopped, stoppedTook)) {
            case Stand::Stopped: others.sharing.push_back(hotel.code); break;
            case Stand::Took: others.whole.push_back(hotel.code); break;
            case Stand::Untouched: others.none.push_back(hotel.code); break;
            case Stand::Unknown: others.unknown.push_back(hotel.code); break;
        }
    }
    return others;
}

// Whether the stopped hotel's database, which took nothing of the text,
// cannot be told apart from the others': not told by what it is, and one that
// took the text or a ticked hotel's past it may be it.
bool stoppedUnknown(const ReachedDatabases& reached, const std::vector<TickedDatabase>& past,
                    const DatabaseName& stopped) {
    return reached.standOf(stopped, nullptr, false) == Stand::Unknown ||
           (!stopped.known && !mayShareItsDatabase(reached, past, stopped).empty());
}

// Stops the run at the `at`th ticked hotel, none of the text sent there for
// `cause`: what its database and the others' hold.
[[noreturn]] void stopUnsent(const ToolRun& run, const SqlRun& request, const ReachedDatabases& reached, size_t at,
                             const DatabaseName& stopped, const std::vector<TickedDatabase>& past,
                             const std::string& folder, const std::exception& cause) {
    const std::string& code = run.unit.SelectedLocCodes[at];
    OtherHotels others = otherHotels(reached, past, stopped, false);
    if (reached.standOf(stopped, nullptr, false) == Stand::Took) {
        others.stoppedTookThrough = reached.through(stopped);
        others.whole.insert(others.whole.begin() + static_cast<std::ptrdiff_t>(reached.hotels().size()), code);
    } else {
        others.stoppedUnknown = stoppedUnknown(reached, past, stopped);
    }
    TextFailure failure;
    failure.statements = static_cast<int>(sql::statementCount(request.text));
    failure.sent = false;
    const THotelEntry* entry = run.unit.findHotel(code);
    throwHotelFailure(describeHotelFailure(failedStatementText(request.text, failure,
                                                               hotelLabel(code, entry ? entry->name() : "")),
                                           folder, cause, {}, outcomeText(failure, others), HotelAccess::Write,
                                           Untick::CallerSays));
}

// The text cannot go to the `at`th ticked hotel: its row cannot be connected
// to. Its database may still have taken the text through another hotel.
[[noreturn]] void connectionFailed(const ToolRun& run, const SqlRun& request, const ReachedDatabases& reached,
                                   size_t at, const std::exception& cause) {
    const UnreachedHotel unreached = unreachedHotel(run, at);
    stopUnsent(run, request, reached, at, unreached.database, unreached.past, {}, cause);
}

}  // namespace

void RunSqlText(const ToolRun& run, const SqlRun& request) {
    // Nothing to send: a memo of blanks alone is as empty as an empty one.
    if (!core::trimmed(request.text).empty()) {
        const std::vector<std::string>& codes = run.unit.SelectedLocCodes;
        // Each statement is saved as it ends: a failure tells what each ticked
        // hotel's database took. The text goes once to each database, whichever
        // of its hotels are ticked and however their rows reach it.
        ReachedDatabases reached;
        // What stands against a text saved at a hotel (its flush to the disk
        // failed there): told with the run's end, or with its failure.
        std::vector<std::string> savedNotes;
        for (size_t at = 0; at < codes.size(); ++at) {
            const std::string& code = codes[at];
            HotelStep step;
            try {
                step = ConnectToHotel(run.unit, run.session, "RunSQL", code);
            } catch (const std::exception& e) {
                connectionFailed(run, request, reached, at, e);
            }
            if (!step.code.empty()) run.show("Label68", "Processing " + step.code);
            if (!step.process) continue;
            DatabaseName database;
            try {
                database = run.session.database();
            } catch (const sql::NotSent& e) {
                stopUnsent(run, request, reached, at, run.session.databaseOrSpelling(), databasesFrom(run, at + 1),
                           step.folder, e);
            }
            if (reached.holds(database)) {
                reached.took(code, database);
                continue;
            }
            // A database not told by what it is never takes the text as one
            // more database where it may be another ticked hotel's.
            if (!database.known) {
                const std::vector<TickedDatabase> past = databasesFrom(run, at + 1);
                if (!mayShareItsDatabase(reached, past, database).empty())
                    stopUnsent(run, request, reached, at, database, past, step.folder, std::runtime_error(database.why));
            }
            try {
                auto q = run.hotelQuery(request.text);
                try {
                    if (request.selectDataset) q->open();
                    else q->execSql();
                } catch (const sql::SavedWithNote& saved) {
                    // Saved there all the same: the run goes on, and says so.
                    savedNotes.push_back("At " + hotelLabel(step.code, step.name) + ": " + saved.what());
                }
                if (request.selectDataset && request.showRows) request.showRows(std::move(q));
                reached.took(code, database);
            } catch (const std::exception& e) {
                const TextFailure failure = textFailure(request.text, e);
                OtherHotels others = otherHotels(reached, databasesFrom(run, at + 1), database,
                                                 failure.took == Took::Part || failure.took == Took::Unknown);
                others.stoppedUnknown = reached.standOf(database, nullptr, false) == Stand::Unknown;
                const bool refused = isRefusedStatement(e);
                std::vector<std::string> told{outcomeText(failure, others),
                                              refused ? "" : nextSteps(failure, others, false)};
                told.insert(told.end(), savedNotes.begin(), savedNotes.end());
                const std::string outcome = sentences(told);
                // A statement run without rows to show is one that changes the hotel's tables.
                throwHotelFailure(describeHotelFailure(
                    failedStatementText(request.text, failure, hotelLabel(step.code, step.name)), step.folder, e,
                    nextSteps(failure, others, true), outcome,
                    request.selectDataset ? HotelAccess::Read : HotelAccess::Write, Untick::CallerSays));
            }
        }
        if (!savedNotes.empty()) screen().message(sentences(savedNotes));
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
