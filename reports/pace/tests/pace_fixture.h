#pragma once
// Hotels made for the pace tests: each hotel's tables written in its dialect
// (an SQL database folder or a folder of xBase files) through the sample-data
// writers, and listed in the first report form's hotel list.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "reports/frame/testing/report_fixture.h"
#include "tools/sample-data/sink.h"

namespace reports::pace::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
using schema::Dialect;

core::Date day(int y, int m, int d);

// One hotel's tables (all hotels of a database share them).
struct Tables {
    std::vector<Row> hotels2, acctcal, groups, dailyrm, chglog, sgbud, pacerms;
    bool withPaceRms = true;
};

// ACCTCAL row of `year`: period i from `firstBegin` on, each a calendar month shifted like it.
Row accountingYear(int year, core::Date firstBegin);
// Calendar-month periods of each year in `years`.
std::vector<Row> calendarYears(std::initializer_list<int> years);
// A DAILYRM night: gross rooms/revenue, net = half, pick-up = a third (rounded down).
Row night(const std::string& loc, core::Date d, const std::string& event, const std::string& status,
          int64_t rooms, double revenue, const std::string& cancel = "");
Row group(const std::string& loc, const std::string& event, core::Date booked, core::Date cancelled = {});
Row change(const std::string& loc, core::Date logged, const std::string& transId, const std::string& status,
           const std::string& cancel, const std::string& month, const std::string& year, int64_t rooms,
           double revenue);
Row budget(const std::string& loc, int year, const std::string& type, int64_t roomsPerPeriod, double revPerPeriod);
// A PACERMS row whose pace month m holds rooms = base + m (definite), base + 100 + m (tentative),
// base + 200 + m (prospect) and revenue = 10 x rooms.
Row snapshot(const std::string& loc, const std::string& month, const std::string& year, const std::string& grossNet,
             int64_t base);

void writeTables(sample::TableSink& sink, const Tables& t);

class PaceFixture : public reports::testing::ReportFixture {
protected:
    PaceFixture() : ReportFixture("pace") {}

    // Writes the database in its dialect and lists each code of `codes` on it.
    void addDatabase(const std::string& name, Dialect d, const Tables& t, const std::vector<std::string>& codes,
                     const std::vector<std::string>& regions = {});
    void addHotel(const std::string& code, Dialect d, Tables t, const std::string& region = "01");
    void listHotel(const std::string& code, const std::string& name, const std::string& region, Dialect d,
                   const fs::path& xbase, const fs::path& sql);

    core::FixedClock clock{core::Date::fromYmd(2010, 3, 15)};
};

}  // namespace reports::pace::testing
