#pragma once
// Hotel databases made for the snapshot tool's tests: small SQL databases
// written table by table from rows given by column name, listed in the first
// report form's hotel list, with a headless screen and a fixed date.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/value.h"
#include "reports/frame/screen.h"
#include "reports/pace/check_pace.h"

namespace reports::pace::testing {

namespace fs = std::filesystem;
using Row = std::map<std::string, core::Value>;

core::Date day(int y, int m, int d);

// DAILYRM and DAILYFB rows.
Row roomNight(const std::string& code, core::Date night, const std::string& status, int rooms, double revenue,
              const std::string& event = "E1", const std::string& cancel = "N");
Row catering(const std::string& code, core::Date date, const std::string& status, const std::string& bookType,
             double food, double beverage = 0, const std::string& cancel = "N");

struct SnapshotDatabase {
    std::vector<std::string> codes;  // HOTELS2 rows
    std::optional<std::string> excludeCon = "N";  // none: SYSTEM lacks the column
    std::vector<Row> groups, nights, catering;
    std::map<std::string, std::vector<Row>> snapshots;  // stored PACERMS... rows
};

class SnapshotTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the database `name` and lists one hotel entry per code of it.
    void addDatabase(const std::string& name, const SnapshotDatabase& db, const std::string& dialect = "VA1");
    fs::path databaseFolder(const std::string& name) const { return root / "databases" / name; }

    SnapshotsWritten runTool(std::vector<std::string> ticked);

    // The stored rows of a table, values by column position.
    std::vector<std::vector<core::Value>> stored(const std::string& database, const std::string& table) const;
    // Only the rows of one hotel code, in stored order.
    std::vector<std::vector<core::Value>> storedFor(const std::string& database, const std::string& table,
                                                    const std::string& code) const;
    // Makes every insert into the table fail inside the database (an injected fault).
    void refuseInserts(const std::string& database, const std::string& table) const;
    void allowInserts(const std::string& database, const std::string& table) const;

    fs::path root;
    UnitState unit{13};
    std::unique_ptr<HotelSession> session;
    HeadlessScreen screen;
    core::FixedClock clock{core::Date::fromYmd(2009, 3, 15)};
    std::function<std::string()> newGuid;

private:
    std::unique_ptr<ScreenOverride> installed_;
};

}  // namespace reports::pace::testing
