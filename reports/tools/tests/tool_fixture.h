#pragma once
// Shared set-up of the data-tool tests: a generated sample set (hotels in both
// dialects) made once per test binary and copied afresh for every test, the
// unit state's hotel list built from it, a headless screen and a fixed date.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/clock.h"
#include "platform/sql/database.h"
#include "platform/sql/query_server.h"
#include "platform/sql/tests/older_server.h"
#include "reports/frame/screen.h"
#include "platform/workbook/worksheet.h"
#include "reports/tools/tool_run.h"
#include "tools/sample-data/sample_set.h"

namespace reports::tools::testing {

inline const core::Date kToday = core::Date::fromYmd(2024, 3, 15);

class ToolTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The generated hotels: two "VA1" hotels and two xBase hotels (with SQL
    // twins of the same facts, as the middleware-only tools need).
    const std::vector<sample::SetHotel>& hotels() const { return set_.hotels; }
    std::vector<std::string> codes(schema::Dialect d) const;
    const sample::SetHotel& hotel(const std::string& code) const;
    const std::filesystem::path& dataFolder() const { return set_.dataFolder; }

    // Direct access to a hotel's SQL database, bypassing the tools.
    std::unique_ptr<sql::Database> database(const std::string& code) const;
    // Every row of a table, in its stored order, each value as text ("" for null).
    std::vector<std::map<std::string, std::string>> rows(const std::string& code, const std::string& table) const;
    // Makes every update of the table fail inside the database (an injected fault).
    void refuseUpdates(const std::string& code, const std::string& table) const;

    // Adds hotel `code` to the hotel list, kept in the database of hotel `of`
    // (as the two Chicago hotels of the demo share one); returns its row to
    // spell otherwise.
    THotelEntry& addHotelOn(const std::string& code, const std::string& of);
    // Hotel `code`'s row in the hotel list, to spell otherwise.
    THotelEntry& row(const std::string& code);
    // Makes hotel `code`'s row "Remote" to a query server serving every SQL
    // database of the set (started at the first call), by database name `name`
    // (the row's own when empty).
    void reachOverServer(const std::string& code, const std::string& name = {});
    // The same to a query server of its own that asks for `secret` (the
    // program sends what the settings' secret file holds: sendSecret).
    void reachOverServerAsking(const std::string& code, const std::string& secret);
    // The same to a query server of a build before the request that tells a
    // database's folder, which refuses that request.
    void reachOverOlderServer(const std::string& code);
    // Makes the secret file of the program's settings hold `secret`.
    void sendSecret(const std::string& secret);

    ToolRun run() { return ToolRun{unit, *session, {}}; }
    void select(std::vector<std::string> codes) { unit.SelectedLocCodes = std::move(codes); }

    UnitState unit{13};
    std::unique_ptr<HotelSession> session;
    HeadlessScreen screen;
    core::FixedClock clock{kToday};

private:
    std::filesystem::path root_;
    sample::SampleSet set_;
    std::unique_ptr<ScreenOverride> installed_;
    std::unique_ptr<sql::QueryServer> server_, askingServer_;
    std::unique_ptr<sql::testing::OlderServer> olderServer_;
    bool settingsChanged_ = false;
};

// The cells of a workbook sheet's row, columns 1..n, as texts.
std::vector<std::string> rowTexts(wb::Worksheet& s, int row, int columns);

}  // namespace reports::tools::testing
