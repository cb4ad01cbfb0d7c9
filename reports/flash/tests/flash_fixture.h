#pragma once
// Hotels made for the flash report tests: each hotel's tables written in its
// dialect through the sample-data writers (every table the report reads, empty
// unless rows are given), and listed in the first report form's hotel list.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "reports/flash/flash_report.h"
#include "reports/frame/testing/report_fixture.h"

namespace reports::flash::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
// Rows per table name ("CHG_LOG", ...).
using Tables = std::map<std::string, std::vector<Row>>;

core::Date day(int y, int m, int d);

// Rows of the tables, by the columns the report reads.
Row person(const std::string& sid, const std::string& first, const std::string& last);
Row callGoal(const std::string& sid, const std::string& code, double monthly, double points = 0);
Row call(const std::string& sid, const std::string& type, core::Date d);
Row group(const std::string& sid, const std::string& status, core::Date booked, core::Date definite = {},
          const std::string& loc = "H1");
struct Change {
    std::string sid, sid2, status = "D";
    core::Date date;
    int64_t rmBlock = 0, washRms = 0;
    double estRev = 0, netRev = 0;
    double food = 0, bev = 0, rent = 0, av = 0, other = 0;
    std::string loc = "H1";
};
Row change(const Change& c);
Row roomDay(const std::string& sid, const std::string& status, core::Date d, int64_t pickUp, double actRev,
            const std::string& cancel = "", int64_t washRms = 0, double netRev = 0, const std::string& loc = "H1");
Row tracking(const std::string& sid, const std::string& segType, core::Date d, int64_t rooms, double rev);
// Monthly goals: rooms[m-1] and revenue[m-1] for months 1..12.
Row goalRow(const std::string& year, const std::string& sid, const std::string& type, int64_t roomsPerMonth,
            double revenuePerMonth, const std::string& loc = "H1");
Row account(const std::string& name, const std::string& sid, const std::string& fileCode, core::Date added,
            core::Date modified);
Row contact(const std::string& name, const std::string& sid, const std::string& fileCode, core::Date added,
            core::Date modified);

class FlashFixture : public reports::testing::ReportFixture {
protected:
    FlashFixture() : ReportFixture("flash") {}
    void SetUp() override;

    // Writes a database (SQL folder or xBase folder) holding the hotels `codes`
    // in HOTELS2; returns its folder. `misc2` is SYSTEM MISC2.
    fs::path writeDatabase(const std::string& name, schema::Dialect d, const std::vector<std::string>& codes,
                           Tables tables, const std::string& misc2 = "N", bool callTable = true);
    // Appends a hotel list entry for a database folder written before.
    void listHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                   const fs::path& folder);
    // Both at once for a database of one hotel.
    void addHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                  Tables tables, const std::string& misc2 = "N", bool callTable = true);

    FlashResult gather1(std::vector<std::string> codes);
    FlashResult gather2(std::vector<std::string> codes);

    FlashOptions options;
    core::FixedClock clock{core::Date::fromYmd(2010, 4, 10)};
};

// The rows of a hotel name and sales id, in table order.
std::vector<const FlashRow*> rowsOf(const FlashGrid& grid, const std::string& hotel, const std::string& sid);
// The one row of a hotel and sales id; fails the test when there is not exactly one.
const FlashRow& rowOf(const FlashGrid& grid, const std::string& hotel, const std::string& sid);

}  // namespace reports::flash::testing
