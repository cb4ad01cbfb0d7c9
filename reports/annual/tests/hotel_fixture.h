#pragma once
// Hotels made for this family's tests: tables given as rows by column name,
// written in the hotel's dialect (an SQL database folder or a folder of xBase
// files) and listed in the first report form's hotel list.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/workbook/application.h"
#include "reports/frame/schema/schema.h"
#include "reports/frame/screen.h"
#include "reports/frame/unit_state.h"

namespace reports::annual::testing {

namespace fs = std::filesystem;
using Row = std::map<std::string, core::Value>;
// Table name -> rows. HOTELS2 defaults to the hotel itself; the calendar, budget,
// sales, people, segments and goals to empty tables; DAILYRM is written only when given.
using Tables = std::map<std::string, std::vector<Row>>;

core::Date day(int y, int m, int d);

class HotelFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a database in its dialect and lists a hotel on it.
    void addHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                  Tables tables);
    // Writes a database without listing a hotel (lists them with listHotel).
    void writeDatabase(const std::string& folderName, schema::Dialect d, const Tables& tables);
    void listHotel(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                   const std::string& folderName);
    fs::path xbaseFolder(const std::string& name) const { return root / "hotels" / name; }
    fs::path sqlFolder(const std::string& name) const { return root / "databases" / name; }
    wb::Worksheet& lastSheet();

    fs::path root;
    UnitState& unit = reportsUnit();
    HeadlessScreen screen;
    wb::Application app;
    core::FixedClock clock{core::Date::fromYmd(2024, 4, 10)};

private:
    std::unique_ptr<ScreenOverride> installed_;
};

}  // namespace reports::annual::testing
