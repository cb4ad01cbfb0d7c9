#pragma once
// Hotels made for this family's tests: tables given as rows by column name,
// written in the hotel's dialect (an SQL database folder or a folder of xBase
// files) and listed in the first report form's hotel list.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "reports/frame/testing/report_fixture.h"

namespace reports::annual::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
// Table name -> rows. HOTELS2 defaults to the hotel itself; the calendar, budget,
// sales, people, segments and goals to empty tables; DAILYRM is written only when given.
using Tables = std::map<std::string, std::vector<Row>>;

core::Date day(int y, int m, int d);

class HotelFixture : public reports::testing::ReportFixture {
protected:
    HotelFixture() : ReportFixture("ann") {}

    // Writes a database in its dialect and lists a hotel on it.
    void addHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                  Tables tables);
    // Writes a database without listing a hotel (lists them with listHotel).
    void writeDatabase(const std::string& folderName, schema::Dialect d, const Tables& tables);
    void listHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                   const std::string& folderName);
    fs::path xbaseFolder(const std::string& name) const { return root / "hotels" / name; }
    fs::path sqlFolder(const std::string& name) const { return root / "databases" / name; }

    core::FixedClock clock{core::Date::fromYmd(2024, 4, 10)};
};

}  // namespace reports::annual::testing
