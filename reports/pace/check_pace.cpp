/*
 * Takes this month's pace snapshots for each ticked hotel. TakePaceSnapshots connects to each
 * selected code and builds a HotelSnapshots for that hotel's database. readSettings reads SYSTEM,
 * Hotels2 and, when groups are excluded, Groups. For each hotel code, takeCode checks PaceRms,
 * PaceRms2 and PaceFB for rows of this month; for each table without them, it reads daily rooms or
 * catering over a window and queues the rows built from them in one of three table posts. send
 * then posts the queued rows in a single request. readSettings must come before takeCode, which
 * needs the codes and group types, and takeCode before send. Any exception in a hotel is handed on
 * as a hotel failure that records whether writing had begun.
 */
#include "reports/pace/check_pace.h"

#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/sql/client_query.h"
#include "platform/sql/errors.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/screen.h"
#include "reports/pace/pace_snapshot_rows.h"
#include "session/my_globals.h"

namespace reports::pace {

namespace {

// The same name serves for connecting to each hotel and for registering the tool.
constexpr const char* kRoutine = "CheckPace";
// The key column of all three posts; every row built here takes its value from newGuid_.
constexpr const char* kKey = "SGUID";

// Daily room columns the snapshots read, in this order.
constexpr const char* kDailyRoomColumns =
    "Select trans_date, event_no, status, cancel, rooms, est_rm_rev, wash_rms, net_rm_rev From DailyRm";
// Its column positions are the ones readDailyCatering reads: date, then status, cancel and book
// type at 0 to 3, then the five revenues at 4 to 8.
constexpr const char* kDailyCateringColumns =
    "Select \"date\", status, cancel, book_type, food_rev, bev_rev, rent_rev, av_rev, other_rev From DailyFB";

// Does nothing when the run has no progress callback, as when a caller passes {}.
void show(const SnapshotRun& run, const std::string& label, const std::string& text) {
    if (run.progress) run.progress(label, text);
}

// One ticked hotel's database: its settings, then each code's missing
// snapshots gathered, then all of them sent in one post.
class HotelSnapshots {
public:
    // A caller may supply its own key maker through the run; otherwise each key comes from
    // MyGlobals::NewGuidString.
    HotelSnapshots(const SnapshotRun& run, const SnapshotMonth& key) : run_(run), key_(key) {
        newGuid_ = run.newGuid ? run.newGuid : [] { return MyGlobals::NewGuidString(); };
    }

    const std::string& savedNote() const { return savedNote_; }

    // Fills codes_, excludeGroups_ and, when needed, groupTypeC_; takeCode relies on all three, so
    // this must run first.
    void readSettings() {
        auto system = query("Select * From SYSTEM");
        // Groups are excluded only when SYSTEM has the column, has a row, and that first row's
        // value counts as yes.
        excludeGroups_ = system->hasField("EXCLUDECON") && !system->isEmpty() &&
                         schema::codes::isYes(system->fieldByName("EXCLUDECON").asString());
        auto hotels = query("Select * From Hotels2 Order by LOCCODE");
        const int loc = hotels->fieldByName("LOCCODE").index();
        std::set<std::string> seen;
        for (hotels->first(); !hotels->eof(); hotels->next()) {
            std::string code = hotels->value(loc).toString();
            // A blank code would take the rows that carry none; a repeated one is taken once.
            if (core::trimmed(code).empty() || !seen.insert(code).second) continue;
            codes_.push_back(std::move(code));
        }
        // Groups are needed only for excluded(), which answers false at once when excludeGroups_
        // is unset.
        if (excludeGroups_) readGroups();
    }

    const std::vector<std::string>& codes() const { return codes_; }

    void takeCode(const std::string& code) {
        // One head is shared by every row built for this code, so all of them carry the same code
        // and month.
        SnapshotHead head{code, key_, newGuid_};
        show(run_, "Label68", "Checking Room Pace...");
        auto rmsFields = missingSnapshot("PaceRms", code);
        auto rms2Fields = missingSnapshot("PaceRms2", code);
        // Daily rooms are read once for both room tables. The wider status window is used when
        // PaceRms2 needs rows, and the rooms window otherwise. Only the tables that lack rows get
        // any appended.
        if (rmsFields || rms2Fields) {
            RoomsFigures rooms;
            StatusFigures statuses;
            readDailyRooms(code, rms2Fields ? statusWindow(key_.postedOn) : roomsWindow(key_.postedOn), rooms,
                           statuses);
            if (rmsFields) append(rms_, paceRmsRows(*rmsFields, head, rooms));
            show(run_, "Label68", "Checking Room Pace 2...");
            if (rms2Fields) append(rms2_, paceRms2Rows(*rms2Fields, head, statuses));
        }
        show(run_, "Label68", "Checking Catering Pace...");
        // Catering is read only when PaceFB lacks this month's rows for the code.
        if (auto fbFields = missingSnapshot("PaceFB", code)) {
            CateringFigures catering = readDailyCatering(code);
            append(fb_, paceFbRows(*fbFields, head, catering));
        }
    }

    // Sends every table's new rows as one request, applied all or nothing. A
    // post saved all the same (its flush to the disk failed, or its last
    // tables wait for the next read) is written: what stands against it is
    // kept in savedNote(), never thrown as a failure.
    SnapshotsWritten send() {
        // Only tables with queued rows are sent. When none have any, nothing is posted and the
        // counts are all zero.
        std::vector<sql::TablePost> posts;
        for (auto* p : {&rms_, &rms2_, &fb_})
            if (!p->changes.empty()) posts.push_back(*p);
        try {
            if (!posts.empty()) sql::postTables(&run_.session.pool(), MyGlobals::ConnectionDatabase, std::move(posts));
        } catch (const sql::SavedWithNote& saved) {
            savedNote_ = saved.what();
        }
        // The counts are the queued rows. They are returned also when a note was kept, since that
        // post counts as written.
        return {static_cast<int>(rms_.changes.size()), static_cast<int>(rms2_.changes.size()),
                static_cast<int>(fb_.changes.size())};
    }

private:
    // Each statement opens its own query on the session's pool against the connection's database.
    // It is already open on return, and callers step through it with first/eof/next.
    std::unique_ptr<sql::ClientQuery> query(const std::string& statement) {
        auto q = std::make_unique<sql::ClientQuery>(&run_.session.pool());
        q->setRequestDatabase(MyGlobals::ConnectionDatabase);
        q->setQuery(statement);
        q->open();
        return q;
    }

    std::string codeCondition(const std::string& code) const {
        return "(loccode = " + SqlLiteral(code) + ")";
    }

    // The table's column names when the code has no snapshot this month; none when it has.
    std::optional<std::vector<std::string>> missingSnapshot(const std::string& table, const std::string& code) {
        // The code, month and year go in through SqlLiteral, while the unit's SqlPrefix leads the
        // statement.
        auto q = query(run_.unit.SqlPrefix + "Select * From " + table + " Where " + codeCondition(code) +
                       " AND (\"Month\" = " + SqlLiteral(key_.month) + ") AND (\"Year\" = " +
                       SqlLiteral(key_.year) + ")");
        if (!q->isEmpty()) return std::nullopt;
        std::vector<std::string> fields;
        // The column names come from the field definitions, so an empty result still gives the
        // table's columns for building rows.
        for (const auto& f : q->fieldDefs()) fields.push_back(f.name);
        return fields;
    }

    // Both ends are inclusive. A window from 2024-01-01 to 2024-12-31 on "date" gives " AND
    // (\"date\" >= DATE '2024-01-01') AND (\"date\" <= DATE '2024-12-31')".
    std::string windowCondition(const char* column, const SnapshotWindow& w) const {
        return " AND (" + std::string(column) + " >= DATE '" + core::isoDate(w.start) + "') AND (" + column +
               " <= DATE '" + core::isoDate(w.end) + "')";
    }

    void readGroups() {
        auto q = query(run_.unit.SqlPrefix + "Select Event_No, Grp_Type From Groups Order By Event_No");
        const int event = q->fieldByName("EVENT_NO").index();
        const int type = q->fieldByName("GRP_TYPE").index();
        for (q->first(); !q->eof(); q->next()) {
            std::string no = q->value(event).toString();
            if (core::trimmed(no).empty()) continue;  // an empty event number matches no daily row
            // emplace leaves the first entry in place, so a repeated event number keeps the type
            // of its first row in EVENT_NO order.
            groupTypeC_.emplace(std::move(no), q->value(type).toString() == schema::codes::kTypeC);
        }
    }

    // Left out of the room snapshots: no group found, or a group of type "C".
    bool excluded(const std::string& eventNo) const {
        if (!excludeGroups_) return false;
        auto it = groupTypeC_.find(eventNo);
        // When groups are excluded, an event number absent from the map counts as excluded, and
        // that includes blank ones, which readGroups never stores.
        return it == groupTypeC_.end() || it->second;
    }

    void readDailyRooms(const std::string& code, const SnapshotWindow& w, RoomsFigures& rooms,
                        StatusFigures& statuses) {
        auto q = query(run_.unit.SqlPrefix + kDailyRoomColumns + " Where " + codeCondition(code) +
                       windowCondition("\"trans_date\"", w) + " Order By Trans_Date");
        // One row is reused for every step; each of its fields is set again before the figures
        // take it.
        DailyRoomRow row;
        for (q->first(); !q->eof(); q->next()) {
            row.day = q->value(0).toDate();
            row.groupExcluded = excluded(q->value(1).toString());
            row.status = q->value(2).toString();
            row.cancelled = schema::codes::isCancelled(q->value(3).toString());
            row.rooms = q->value(4).toInt();
            row.grossRevenue = q->value(5).toDouble();
            row.netRooms = q->value(6).toInt();
            row.netRevenue = q->value(7).toDouble();
            // Both figures get the same row and the window's start, from which each places the
            // row's day.
            rooms.add(w.start, row);
            statuses.add(w.start, row);
        }
    }

    CateringFigures readDailyCatering(const std::string& code) {
        // Catering always takes the rooms window, whichever room tables were missing.
        const SnapshotWindow w = roomsWindow(key_.postedOn);
        auto q = query(run_.unit.SqlPrefix + kDailyCateringColumns + " Where " + codeCondition(code) +
                       windowCondition("\"date\"", w) + " Order By \"Date\"");
        CateringFigures figures;
        DailyCateringRow row;
        for (q->first(); !q->eof(); q->next()) {
            row.day = q->value(0).toDate();
            row.status = q->value(1).toString();
            row.cancelled = schema::codes::isCancelled(q->value(2).toString());
            row.bookType = q->value(3).toString();
            // One revenue value per element, read from column 4 onward in the order
            // kDailyCateringColumns lists them.
            for (size_t k = 0; k < row.revenue.size(); ++k) row.revenue[k] = q->value(4 + static_cast<int>(k)).toDouble();
            figures.add(w.start, row);
        }
        return figures;
    }

    static void append(sql::TablePost& post, std::vector<sql::Change> rows) {
        for (auto& r : rows) post.changes.push_back(std::move(r));
    }

    // Held by reference, so the SnapshotRun must outlive this object; TakePaceSnapshots builds one
    // per hotel inside the run's call.
    const SnapshotRun& run_;
    std::string savedNote_;
    SnapshotMonth key_;
    std::function<std::string()> newGuid_;
    bool excludeGroups_ = false;
    std::vector<std::string> codes_;
    std::unordered_map<std::string, bool> groupTypeC_;  // by EVENT_NO: of type "C"
    // Each post names its table and SGUID as its key; the changes fill in through takeCode.
    sql::TablePost rms_{"PACERMS", {kKey}, {}};
    sql::TablePost rms2_{"PACERMS2", {kKey}, {}};
    sql::TablePost fb_{"PACEFB", {kKey}, {}};
};

}  // namespace

SnapshotsWritten TakePaceSnapshots(const SnapshotRun& run) {
    // The month is worked out once, so every hotel in the run is checked and stamped with the same
    // month.
    const SnapshotMonth key = snapshotMonth(core::today());
    SnapshotsWritten total;
    for (const std::string& code : run.unit.SelectedLocCodes) {
        HotelStep step = ConnectToHotel(run.unit, run.session, kRoutine, code);
        // Hotels for which the connection step says not to go on are skipped without touching the
        // totals.
        if (!step.process) continue;
        show(run, "Label65", "Updating " + step.code);
        show(run, "Label68", "");
        // Stays Read until every code has been gathered. The failure report can then say whether
        // writing had begun when the error came.
        HotelAccess access = HotelAccess::Read;
        try {
            HotelSnapshots hotel(run, key);
            hotel.readSettings();
            // Nothing of this hotel is posted until every code has been checked and read.
            for (const std::string& c : hotel.codes()) hotel.takeCode(c);
            access = HotelAccess::Write;
            const SnapshotsWritten w = hotel.send();
            // A kept note is shown as a message, not as a failure, and the hotel's counts are
            // still added.
            if (!hotel.savedNote().empty())
                screen().message("The pace snapshot of " + hotelLabel(step.code, step.name) +
                                 " is written; Check Pace need not run again for it. " + hotel.savedNote());
            total.paceRms += w.paceRms;
            total.paceRms2 += w.paceRms2;
            total.paceFb += w.paceFb;
        } catch (const std::exception& e) {
            // Any standard exception in the hotel, from reading or from the post, is described
            // with this hotel's label, folder and access, and handed to throwHotelFailure.
            throwHotelFailure(describeHotelFailure(
                "Check Pace stopped at " + hotelLabel(step.code, step.name), step.folder, e, kReportStatementRefused,
                "Nothing of this hotel's snapshot was written; run Check Pace again to complete it.", access));
        }
    }
    return total;
}

// A new session for each run, with the form's labels taking the progress and the default key maker
// in use.
void CheckPace(TReports& form) {
    HotelSession session;
    TakePaceSnapshots({form.unit(), session,
                       [&form](const std::string& label, const std::string& text) { form.setProgress(label, text); },
                       {}});
}

// Registers under the same name used for connecting, running CheckPace on the form it is given.
void registerPaceSnapshotTool() {
    registerReportsRoutine(kRoutine, [](TReports& f) { CheckPace(f); });
}

}  // namespace reports::pace
