#include "reports/pace/pace_source.h"

#include "platform/core/files.h"
#include "platform/xbase/table.h"

namespace reports::pace {

namespace {

constexpr const char* kDailyColumns =
    "select LOCCODE, TRANS_DATE, EVENT_NO, STATUS, CANCEL, ROOMS, EST_RM_REV, WASH_RMS, NET_RM_REV, PICK_UP, "
    "ACT_RM_REV From DailyRm ";
constexpr const char* kChangeColumns =
    "select LOCCODE, TRANS_DATE, TRANS_ID, STATUS, CANCEL, \"MONTH\", \"YEAR\", RM_BLOCK, WASH_RMS, EST_RM_REV, "
    "NET_RM_REV From Chg_Log ";
constexpr const char* kDateOrder = " Order By LOCCODE,\"TRANS_DATE\",CANCEL";

std::string withHotel(std::string where, const SourceHotel& h) {
    return h.multiProperty ? SqlLocCodeFilter(where, h.code) : where;
}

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
    void open(sql::ClientQuery& q, std::string statement) {
        if (q_.onSend) q_.onSend(statement);
        q.close();
        q.setQuery(std::move(statement));
        q.open();
    }
    PaceQueries& q_;
    std::string prefix_;
    SourceHotel h_;
};

class XbaseSource : public PaceSource {
public:
    XbaseSource(std::string folder, SourceHotel h) : folder_(std::move(folder)), h_(std::move(h)) {}

    std::vector<AccountingYear> accountingCalendar() override {
        auto t = open("ACCTCAL.DBF");
        return readAccountingCalendar(*t, schema::Dialect::Xbase);
    }
    GroupBook groups() override {
        auto t = open("GROUPS.DBF", "EVENT_NO");
        return readGroupBook(*t);
    }
    std::vector<DailyRoom> dailyRooms(DateRange range) override {
        auto t = open("DAILYRM.DBF");
        t->setFilter(xbaseWithHotel(XbaseDateRange("trans_date", range), h_));
        return readDailyRooms(*t);
    }
    std::vector<ChangeEntry> changeLog(DateRange range) override {
        auto t = open("chg_log.dbf", "LOCCODE");
        t->setFilter(xbaseWithHotel(XbaseDateRange("trans_date", range), h_));
        return readChangeLog(*t);
    }
    std::vector<BudgetRow> budget(int year) override {
        std::string yy = std::to_string(year);
        const std::string file = "SGBUD" + yy.substr(yy.size() >= 2 ? yy.size() - 2 : 0) + ".DBF";
        if (!core::existsNoCase(folder_, file)) return {};
        auto t = open(file);
        if (h_.multiProperty) t->setFilter(XbaseLocCodeFilter("", h_.code));
        return readBudget(*t);
    }
    std::vector<SnapshotRow> snapshots(const SnapshotKey& key, const std::vector<int>&) override {
        auto t = open("PACERMS.DBF");
        if (h_.multiProperty) t->setFilter(XbaseLocCodeFilter("", h_.code));
        return readSnapshots(*t, schema::Dialect::Xbase, key.month, key.year, key.grossNet);
    }

private:
    std::unique_ptr<xbase::Table> open(const std::string& file, const char* tag = nullptr) {
        auto t = std::make_unique<xbase::Table>(folder_, file);
        t->setReadOnly(true);
        if (tag) t->setIndexName(tag);
        t->open();
        return t;
    }
    std::string folder_;
    SourceHotel h_;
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

std::string snapshots(const std::string& prefix, const std::vector<int>& years, const SourceHotel& h) {
    std::string anyYear;
    for (int y : years) anyYear += (anyYear.empty() ? "(" : " OR (") + yearCondition(y) + ")";
    std::string where;
    if (h.multiProperty) {
        where = SqlLocCodeFilter("", h.code);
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
