/*
 * Implements PaceSource twice: once sending SQL statements through shared client queries, and once
 * reading xBase tables from a folder. It also builds the statements, which are exposed for other
 * callers too. SqlSource reopens the matching query for each read with a freshly built statement.
 * XbaseSource opens each table once, caches it by file name and narrows each read with a filter.
 * For a multi-property hotel, both sources add the hotel-code condition.
 */
#include "reports/pace/pace_source.h"

#include <map>

#include "platform/core/files.h"
#include "platform/xbase/table.h"

namespace reports::pace {

namespace {

// Shared column lists; the daily and change-log statements append the date range, the optional
// hotel condition and kDateOrder, which sorts by hotel, date and cancel flag.
constexpr const char* kDailyColumns =
    "select LOCCODE, TRANS_DATE, EVENT_NO, STATUS, CANCEL, ROOMS, EST_RM_REV, WASH_RMS, NET_RM_REV, PICK_UP, "
    "ACT_RM_REV From DailyRm ";
constexpr const char* kChangeColumns =
    "select LOCCODE, TRANS_DATE, TRANS_ID, STATUS, CANCEL, \"MONTH\", \"YEAR\", RM_BLOCK, WASH_RMS, EST_RM_REV, "
    "NET_RM_REV From Chg_Log ";
constexpr const char* kDateOrder = " Order By LOCCODE,\"TRANS_DATE\",CANCEL";

// Only multi-property databases get the hotel-code condition; a single-hotel database keeps the
// plain condition unchanged.
std::string withHotel(std::string where, const SourceHotel& h) {
    return h.multiProperty ? SqlLocCodeFilter(where, h.code) : where;
}

// The year goes through SqlLiteral as text, not as a bare number.
std::string yearCondition(int year) { return "\"Year\" = " + SqlLiteral(std::to_string(year)); }

std::string xbaseWithHotel(std::string filter, const SourceHotel& h) {
    return h.multiProperty ? XbaseLocCodeFilter(filter, h.code) : filter;
}

class SqlSource : public PaceSource {
public:
    SqlSource(PaceQueries& q, std::string prefix, SourceHotel h) : q_(q), prefix_(std::move(prefix)), h_(std::move(h)) {}

    std::vector<AccountingYear> accountingCalendar() override {
        open(q_.qAcctCal, statements::acctCal());
        return readAccountingCalendar(q_.qAcctCal, schema::Dialect::Sql);
    }
    GroupBook groups() override {
        open(q_.qGroups, statements::groups(prefix_));
        return readGroupBook(q_.qGroups);
    }
    std::vector<DailyRoom> dailyRooms(DateRange range) override {
        open(q_.qDailyRm, statements::dailyRooms(prefix_, range, h_));
        return readDailyRooms(q_.qDailyRm);
    }
    std::vector<ChangeEntry> changeLog(DateRange range) override {
        open(q_.qChg_Log, statements::changeLog(prefix_, range, h_));
        return readChangeLog(q_.qChg_Log);
    }
    std::vector<BudgetRow> budget(int year) override {
        open(q_.qSegBud, statements::budget(prefix_, year, h_));
        return readBudget(q_.qSegBud);
    }
    std::vector<SnapshotRow> snapshots(const SnapshotKey& key, const std::vector<int>& years) override {
        open(q_.qPaceRms, statements::snapshots(prefix_, years, h_));
        return readSnapshots(q_.qPaceRms, schema::Dialect::Sql, key.month, key.year, key.grossNet);
    }

private:
    // onSend sees the statement before it is sent, and the query is closed before the new text is
    // set on it.
    void open(sql::ClientQuery& q, std::string statement) {
        if (q_.onSend) q_.onSend(statement);
        q.close();
        q.setQuery(std::move(statement));
        q.open();
    }
    // Borrowed, so the queries must outlive the source; every source built on one PaceQueries uses
    // the same query objects.
    PaceQueries& q_;
    std::string prefix_;
    SourceHotel h_;
};

class XbaseSource : public PaceSource {
public:
    XbaseSource(std::string folder, SourceHotel h) : folder_(std::move(folder)), h_(std::move(h)) {}

    // Opens the five fixed tables so that a missing file fails here; the year's SGBUD file is not
    // among them because it may be absent.
    void openTables() override {
        for (const char* file : {kDailyRm, kPaceRms, kAcctCal, kGroups, kChgLog}) open(file);
    }
    std::vector<AccountingYear> accountingCalendar() override {
        return readAccountingCalendar(open(kAcctCal), schema::Dialect::Xbase);
    }
    GroupBook groups() override { return readGroupBook(open(kGroups)); }
    std::vector<DailyRoom> dailyRooms(DateRange range) override {
        xbase::Table& t = open(kDailyRm);
        // Tables are cached, so the filter set here replaces whatever an earlier read left on the
        // table.
        t.setFilter(xbaseWithHotel(XbaseDateRange("trans_date", range), h_));
        return readDailyRooms(t);
    }
    std::vector<ChangeEntry> changeLog(DateRange range) override {
        xbase::Table& t = open(kChgLog);
        t.setFilter(xbaseWithHotel(XbaseDateRange("trans_date", range), h_));
        return readChangeLog(t);
    }
    std::vector<BudgetRow> budget(int year) override {
        std::string yy = std::to_string(year);
        // Keeps the last two digits of the year, so 2024 gives SGBUD24.DBF; a text of one digit is
        // used whole.
        const std::string file = "SGBUD" + yy.substr(yy.size() >= 2 ? yy.size() - 2 : 0) + ".DBF";
        // A missing budget file yields no rows rather than an error.
        if (!core::findOptionalNoCase(folder_, file)) return {};
        xbase::Table& t = open(file);
        // Filtered by hotel only, because the year is already in the file name.
        if (h_.multiProperty) t.setFilter(XbaseLocCodeFilter("", h_.code));
        return readBudget(t);
    }
    // `years` is unused here: only the hotel filter narrows the table, and the key's month, year
    // and gross/net are passed on to readSnapshots.
    std::vector<SnapshotRow> snapshots(const SnapshotKey& key, const std::vector<int>&) override {
        xbase::Table& t = open(kPaceRms);
        if (h_.multiProperty) t.setFilter(XbaseLocCodeFilter("", h_.code));
        return readSnapshots(t, schema::Dialect::Xbase, key.month, key.year, key.grossNet);
    }

private:
    static constexpr const char* kDailyRm = "DAILYRM.DBF";
    static constexpr const char* kPaceRms = "PACERMS.DBF";
    static constexpr const char* kAcctCal = "ACCTCAL.DBF";
    static constexpr const char* kGroups = "GROUPS.DBF";
    static constexpr const char* kChgLog = "chg_log.dbf";

    // The table of a file, opened at its first use (GROUPS in EVENT_NO order,
    // the change log in LOCCODE order).
    xbase::Table& open(const std::string& file) {
        // operator[] inserts an empty slot on first use; a filled slot means the table is already
        // open.
        auto& t = tables_[file];
        if (t) return *t;
        // Only GROUPS and the change log get an index name; every other file, budget files
        // included, is opened without one.
        const char* tag = file == kGroups ? "EVENT_NO" : file == kChgLog ? "LOCCODE" : nullptr;
        auto table = std::make_unique<xbase::Table>(folder_, file);
        table->setReadOnly(true);
        if (tag) table->setIndexName(tag);
        table->open();
        // The slot is filled only after open() returns, so a failed open leaves it empty and the
        // next call tries again.
        t = std::move(table);
        return *t;
    }
    std::string folder_;
    SourceHotel h_;
    std::map<std::string, std::unique_ptr<xbase::Table>> tables_;
};

}  // namespace

namespace statements {

std::string acctCal() { return "Select * From ACCTCAL"; }

std::string groups(const std::string& prefix) {
    return prefix + "select event_no, book_type, grp_type, book_date, can_date from groups order by EVENT_NO";
}

std::string dailyRooms(const std::string& prefix, DateRange range, const SourceHotel& h) {
    return prefix + kDailyColumns + withHotel(SqlDateRange("\"trans_date\"", range), h) + kDateOrder;
}

std::string changeLog(const std::string& prefix, DateRange range, const SourceHotel& h) {
    return prefix + kChangeColumns + withHotel(SqlDateRange("\"trans_date\"", range), h) + kDateOrder;
}

std::string budget(const std::string& prefix, int year, const SourceHotel& h) {
    return prefix + "select * From SgBud " + withHotel(SqlAnd("", yearCondition(year)), h);
}

// Each year becomes a parenthesised yearCondition, and the years are joined with OR, so years
// {2023, 2024} give two clauses. With no years only the hotel condition remains; a single-hotel
// database with no years gets no Where at all and reads the whole table.
std::string snapshots(const std::string& prefix, const std::vector<int>& years, const SourceHotel& h) {
    std::string anyYear;
    for (int y : years) anyYear += (anyYear.empty() ? "(" : " OR (") + yearCondition(y) + ")";
    std::string where;
    if (h.multiProperty) {
        where = SqlLocCodeFilter("", h.code);
        // SqlLocCodeFilter gets an empty condition, and the year clauses are appended after it
        // with And.
        if (!anyYear.empty()) where += " And (" + anyYear + ")";
    } else if (!anyYear.empty()) {
        where = "Where " + anyYear;
    }
    return prefix + "Select * From PaceRms " + where;
}

}  // namespace statements

std::unique_ptr<PaceSource> sqlSource(PaceQueries& queries, std::string prefix, SourceHotel hotel) {
    return std::make_unique<SqlSource>(queries, std::move(prefix), std::move(hotel));
}

std::unique_ptr<PaceSource> xbaseSource(std::string folder, SourceHotel hotel) {
    return std::make_unique<XbaseSource>(std::move(folder), std::move(hotel));
}

}  // namespace reports::pace
