#include "reports/tools/guid_fill.h"

#include <memory>
#include <set>
#include <stdexcept>

#include "platform/core/text.h"
#include "session/my_globals.h"
#include "platform/sql/errors.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/error_text.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/frame/writes/row_rewrite.h"

namespace reports::tools {

const std::vector<GuidPassTable>& guidFirstPass() {
    static const std::vector<GuidPassTable> tables = {
        {"Updating Accounts...", "Select AUTOID, FILE_CODE, SGUID From ACCOUNT", "ACCOUNT"},
        {"Updating ActCode...", "Select AUTOID, SGUID From ACTCODE", "ACTCODE"},
        {"Updating ACTIONS...", "Select AUTOID, SGUID From ACTIONS", "ACTIONS"},
        {"Updating ACTTRANS...", "Select AUTOID, SGUID From ACTTRANS", "ACTTRANS"},
        {"Updating TaskCode...", "Select AUTOID, SGUID From TASKCODE", "TASKCODE"},
        {"Updating Contacts...", "Select AUTOID, SGUID From CONTACTS", "CONTACTS"},
        {"Updating Sales Calls...", "Select AUTOID, SGUID From SALECALL", "SALECALL"},
        {"Updating Traces...", "Select AUTOID, SGUID From TRACES", "TRACES"},
    };
    return tables;
}

const std::vector<std::string>& guidSecondPass() {
    static const std::vector<std::string> tables = {
        "APPT2",    "ACTCODE",  "ACTIONS",  "ACTTRANS", "APPT2",    "AUTH_TOT", "BEOCATEG", "BILLMETH",
        "CALLGOAL", "CALLLEAD", "CATBUD",   "CATEDOCU", "CGOALS",   "CHG_LOG",  "CHG_LOG2", "CHKOUTS",
        "CKOTRANS", "CUSTFLDS", "DAILYFB",  "DAILYRM",  "DIARYNOT", "EXPCATEG", "FBCATEG",  "FBITEMS",
        "FUNCTYPE", "GLACCT",   "GROUPS",   "HOLDALL",  "HOLDSPAC", "HOTELS",   "HOTELS2",  "LETTERS",
        "LOSTBUS",  "LOSTCODE", "MARKET",   "MARKNOTE", "MASTBON",  "MASTPER",  "MASTRACE", "MASTRED",
        "MASTSEG",  "MEETROOM", "MEMBERS",  "MENOTES",  "MENUITEM", "MERGDOCU", "ORIGIN",   "PACEFB",
        "PACERMS",  "PACERMS2", "PARENT",   "PAYMENTS", "PAYMETH",  "PGOALS",   "PROFILES", "RATECODE",
        "RATES",    "REDEM",    "REDSEC",   "RESVMETH", "RESVTYPE", "SALECALL", "SALECODE", "SALES",
        "SALETRAN", "SEATTYPE", "SGBUD",    "REVGOALS", "SGBUD",    "SUBSEG",   "TARGET",   "TRACCODE",
        "TRACES",   "UFILE1",   "UFILE2",   "UFILE3",   "UFILE4",   "UFILE5",   "USERS",
    };
    return tables;
}

namespace {

const char* kKey = "AUTOID";

// A new GUID came back empty: the table is left as it was.
class EmptyGuid : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HotelFill {
public:
    HotelFill(const ToolRun& run, const GuidFillOptions& options, const HotelStep& hotel)
        : run_(run), newGuid_(options.newGuid ? options.newGuid : MyGlobals::NewGuidString), hotel_(hotel) {}

    // Reads a table and collects its fill. The first pass lets read errors
    // through; the second pass reports a table it cannot read and goes on.
    void collect(const std::string& table, const std::string& statement, bool positiveKeysOnly) {
        if (done_.count(table)) return;  // listed again: its fill is collected already
        // Only the rows without a GUID are read: a filled table costs nothing here.
        const std::string empty = std::string(" Where (SGUID Is Null Or SGUID = '')") +
                                  (positiveKeysOnly ? " And " + std::string(kKey) + " > 0" : "");
        auto q = run_.hotelQuery(run_.unit.SqlPrefix + statement + empty, table, kKey);
        std::unique_ptr<RowRewrite> rewrite;
        try {
            q->open();
            rewrite = std::make_unique<RowRewrite>(*q, kKey, &spool_);
            const int guid = q->fieldByName("SGUID").index();
            const int id = q->fieldByName(kKey).index();
            rewrite->run([&](ds::Dataset& row) {
                RowRewrite::Values v;
                if (!row.value(guid).toString().empty()) return v;
                if (positiveKeysOnly && row.value(id).toInt() <= 0) return v;
                std::string g = newGuid_();
                if (g.empty()) throw EmptyGuid("A new GUID for table " + table + " came back empty");
                v.emplace_back(guid, g);
                return v;
            });
        } catch (const EmptyGuid& e) {
            if (rewrite) rewrite->drop();
            screen().message(std::string(e.what()) + "; the table was left unchanged.");
            return;
        } catch (const std::exception&) {
            if (rewrite) rewrite->drop();
            if (!positiveKeysOnly) throw;
            screen().message("Table " + table + " Not Found");
            return;
        }
        done_.insert(table);
        if (const int n = rewrite->skipped(); n > 0)
            screen().message("Table " + table + " of hotel " + hotel_.code + ": " + core::counted(n, "row") +
                             " with an empty or shared AUTOID " + (n == 1 ? "was" : "were") + " left without a GUID.");
        if (rewrite->changed() == 0) return;
        filled_.push_back(table);
        pool_ = q->connectionPool();
        database_ = q->requestDatabase();
    }

    // Sends every table's fill as one post: a refusal leaves them all as they
    // were. A post that is saved but waits to be written to some tables (the
    // next read of the hotel writes it), or whose flush to the disk failed, is
    // said so, and the tool goes on.
    void send() {
        if (spool_.empty()) return;
        try {
            sql::postTables(pool_, database_, spool_);
        } catch (const sql::SavedWithNote& e) {
            screen().message("The GUIDs of " + hotelLabel(hotel_.code, hotel_.name) +
                             " are saved; the fill need not run again for it. " + tablesApart(e).text);
        } catch (const std::exception& e) {
            const ErrorText shown = tablesApart(e);
            HotelFailure failure = describeHotelFailure(
                "The GUIDs of " + hotelLabel(hotel_.code, hotel_.name) + " could not be filled", hotel_.folder,
                sql::SqlError(shown.text, sql::statementOf(e)), kReportStatementRefused,
                "The hotel's tables were left as they were.", HotelAccess::Write);
            failure.statement = shown.details;
            throwHotelFailure(failure);
        }
    }

private:
    // A refused post's message ends naming every table posted ("(server ...,
    // database '...', tables ACCOUNT, ACTCODE, ...)"): a hotel's sixty names
    // would fill the box, so they go under its details and the text keeps
    // the server and database.
    ErrorText tablesApart(const std::exception& e) const {
        ErrorText shown = errorText(e);
        std::string names;
        for (const auto& t : filled_) names += (names.empty() ? "" : ", ") + t;
        const std::string tail = ", " + std::string(filled_.size() == 1 ? "table " : "tables ") + names + ")";
        if (shown.text.ends_with(tail)) shown.text.replace(shown.text.size() - tail.size(), tail.size(), ")");
        const std::string list =
            "The GUIDs were to be written to " + core::counted(static_cast<int64_t>(filled_.size()), "table") + ": " + names + ".";
        shown.details = shown.details.empty() ? list : shown.details + "\n\n" + list;
        return shown;
    }

    const ToolRun& run_;
    std::function<std::string()> newGuid_;
    const HotelStep& hotel_;
    std::set<std::string> done_;
    // Every table's fill, kept aside until all of them are sent as one post.
    sql::PostSpool spool_;
    std::vector<std::string> filled_;
    sql::ClientConnectionPool* pool_ = nullptr;
    std::string database_;
};

}  // namespace

void FillGuidKeys(const ToolRun& run, const GuidFillOptions& options) {
    for (const std::string& code : run.unit.SelectedLocCodes) {
        HotelStep step = ConnectToHotel(run.unit, run.session, "CheckGUID", code);
        if (!step.process) continue;
        run.show("Label65", "Updating " + step.code);
        HotelFill fill(run, options, step);
        for (const auto& t : guidFirstPass()) {
            run.show("Label68", t.label);
            fill.collect(t.table, t.statement, false);
        }
        for (const std::string& table : guidSecondPass()) {
            run.show("Label68", "Updating " + table + "...");
            fill.collect(table, "Select " + std::string(kKey) + ", SGUID From " + table, true);
        }
        fill.send();
    }
    run.show("Label65", "All Finished...");
}

void CheckGUID(TReports& form) {
    HotelSession session;
    FillGuidKeys(formRun(form, session));
}

}  // namespace reports::tools
