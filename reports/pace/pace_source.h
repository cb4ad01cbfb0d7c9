#pragma once
// Reading one hotel's pace tables in either dialect: SQL statements through
// the middleware (each behind the form's statement prefix, with the hotel-code
// condition when the database holds several hotels), or the xBase tables of the
// hotel's data folder with filters. Both give the same rows for the same data.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/client_query.h"
#include "reports/frame/connect/dialect.h"
#include "reports/pace/pace_rows.h"

namespace reports::pace {

// Which snapshot rows a report compares with.
struct SnapshotKey {
    std::string month;     // "01".."12"
    std::string year;      // four digits
    std::string grossNet;  // "GROSS" or "NET"
};

class PaceSource {
public:
    virtual ~PaceSource() = default;
    // Opens every table of the hotel's folder the twelve-month reports name, so
    // a missing one ends the run before anything is read (SQL: nothing to do).
    virtual void openTables() {}
    virtual std::vector<AccountingYear> accountingCalendar() = 0;
    virtual GroupBook groups() = 0;
    // DAILYRM nights of the range (both ends in).
    virtual std::vector<DailyRoom> dailyRooms(DateRange range) = 0;
    // CHG_LOG entries logged in the range.
    virtual std::vector<ChangeEntry> changeLog(DateRange range) = 0;
    // SGBUD group rows of a year (none when the year has no budget).
    virtual std::vector<BudgetRow> budget(int year) = 0;
    // PACERMS rows of the key, in the order read; `years` narrows the read.
    virtual std::vector<SnapshotRow> snapshots(const SnapshotKey& key, const std::vector<int>& years) = 0;
};

// The client queries of the pace reports; ConnectToHotel points them at each hotel.
struct PaceQueries {
    sql::ClientQuery qAcctCal, qGroups, qDailyRm, qChg_Log, qSegBud, qPaceRms;
    // Told each statement before it is sent (the benchmark replays them).
    std::function<void(const std::string&)> onSend;
    std::vector<sql::ClientQuery*> all() { return {&qAcctCal, &qGroups, &qDailyRm, &qChg_Log, &qSegBud, &qPaceRms}; }
};

// What a source needs to know of the hotel.
struct SourceHotel {
    std::string code;
    bool multiProperty = false;  // add the hotel-code condition
};

// The statements (also for the benchmark's plain loop).
namespace statements {
std::string acctCal();
std::string groups(const std::string& prefix);
std::string dailyRooms(const std::string& prefix, DateRange range, const SourceHotel& h);
std::string changeLog(const std::string& prefix, DateRange range, const SourceHotel& h);
std::string budget(const std::string& prefix, int year, const SourceHotel& h);
std::string snapshots(const std::string& prefix, const std::vector<int>& years, const SourceHotel& h);
}  // namespace statements

std::unique_ptr<PaceSource> sqlSource(PaceQueries& queries, std::string prefix, SourceHotel hotel);
// `folder` is the hotel's data folder; SGBUD is read from "SGBUD" + yy + ".DBF" (missing: no budget;
// a folder that cannot be listed: an error, never a missing budget).
// A table is opened once per source and read again from its first record.
std::unique_ptr<PaceSource> xbaseSource(std::string folder, SourceHotel hotel);

}  // namespace reports::pace
