/*
 * Sets up each form test. SetUp makes a folder under the temp directory named from the process id
 * and the test name, points MyGlobals::DataFolder at it, resets both report units and loads three
 * hotel rows and three call codes. A LocalTablesOverride then serves those rows through three
 * loaders that build fresh MemTables at every load, so a test may change hotels, callCodes or
 * logPath before a form reads them. A ScreenOverride sends the forms to a HeadlessScreen. TearDown
 * releases both overrides before it deletes the folder.
 */
#pragma once
// Shared set-up of the form tests: a data folder, the local tables served from
// memory, a headless screen, a fixed date and fresh unit state.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "session/my_globals.h"
#include "platform/core/clock.h"
#include "platform/dataset/memtable.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/screen.h"
#include "reports/frame/unit_state.h"

namespace reports::testing {

// An in-memory table of text columns (a column named with a ":int" suffix holds numbers).
inline std::unique_ptr<ds::MemTable> memTable(const std::vector<std::string>& columns,
                                              const std::vector<std::vector<core::Value>>& rows) {
    // Everything from the first ":int" onward is cut from the name and the field becomes Integer,
    // so "COUNT:int" gives an Integer field "COUNT". Any other name stays a String field.
    std::vector<ds::FieldDef> defs;
    for (auto c : columns) {
        auto type = ds::FieldType::String;
        if (auto p = c.find(":int"); p != std::string::npos) {
            c.erase(p);
            type = ds::FieldType::Integer;
        }
        defs.push_back({c, type});
    }
    auto t = std::make_unique<ds::MemTable>(defs);
    for (const auto& r : rows) t->appendRow(r);
    // The table is opened only after every row has been appended, so it is returned open with all
    // its rows.
    t->open();
    return t;
}

// One HOTELS.DBF row: code, region, name; the other columns derive from the code.
inline std::vector<core::Value> hotelRow(const std::string& code, const std::string& region, const std::string& name,
                                         const std::string& order = "1") {
    // For "BOS" / "Boston Harbor" this gives DATAPATH "/hotels/BOS/", ALIASPATH "ap-BOS",
    // ALIASNAME "alias Boston Harbor", DATABASE "dbBOS" and MISC2 "owner BOS". The fourteen values
    // line up by position with hotelColumns().
    return {code, region, name, "/hotels/" + code + "/", order, "ADS", "ap-" + code, "alias " + name, "Local",
            "10.0.0.1", "80", "STANDARD", "db" + code, "owner " + code};
}

inline const std::vector<std::string>& hotelColumns() {
    // A function-local static, so every hotel table shares one list. Its fourteen names match, in
    // order, the fourteen values hotelRow builds.
    static const std::vector<std::string> c{"LOCCODE", "REGION", "LOCNAME", "DATAPATH", "ORDER", "DATATYPE",
                                            "ALIASPATH", "ALIASNAME", "CONNTYPE", "IP", "PORT", "TRANSPORT",
                                            "DATABASE", "MISC2"};
    return c;
}

class FormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep parallel runs and separate tests apart. remove_all
        // first clears anything an earlier aborted run left behind.
        folder_ = std::filesystem::temp_directory_path() /
                  ("reports_frame_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        MyGlobals::ResetAll();
        MyGlobals::DataFolder = folder_.string() + "/";
        reportsUnit().reset();
        reports2Unit().reset();
        hotels = {hotelRow("BOS", "1", "Boston Harbor"), hotelRow("ATL", "2", "Atlanta Midtown"),
                  hotelRow("CHI", "1", "Chicago Loop")};
        callCodes = {{"A", "Appointment"}, {"PH", "Phone - Cold"}, {"SIT", "Site Visit"}};
        // tables() captures this, so each loader reads the members as they stand when a form
        // loads, not as they were in SetUp.
        tablesOverride_ = std::make_unique<LocalTablesOverride>(tables());
        screenOverride_ = std::make_unique<ScreenOverride>(screen);
    }
    void TearDown() override {
        // The overrides are released in reverse order of creation before the folder is removed.
        screenOverride_.reset();
        tablesOverride_.reset();
        std::filesystem::remove_all(folder_);
    }

    // The local tables served from the rows above; the tag asked for is noted.
    LocalTables tables() {
        return {[this](const std::string&, const std::string& tag) {
                    // The first argument is ignored. The tag the form asked for is kept in
                    // hotelTag so tests can check it.
                    hotelTag = tag;
                    return std::unique_ptr<ds::Dataset>(memTable(hotelColumns(), hotels));
                },
                [this](const std::string&) {
                    std::vector<std::vector<core::Value>> rows;
                    // Each call-code pair becomes a two-column row, in callCodes order.
                    for (const auto& [c, d] : callCodes) rows.push_back({c, d});
                    return std::unique_ptr<ds::Dataset>(memTable({"SALE_CODE", "SALE_DESC"}, rows));
                },
                [this](const std::string&) { return std::unique_ptr<ds::Dataset>(memTable(logPathColumns, logPath)); }};
    }

    // The program's own readers over files in the data folder, instead of memory.
    void useStoredTables() { tablesOverride_.reset(); }

    void createFile(const std::string& name) {
        // Writes an empty file of that name into the data folder and truncates any existing one.
        std::ofstream(folder_ / name) << "";
    }

    std::filesystem::path folder_;
    std::vector<std::vector<core::Value>> hotels;
    std::vector<std::pair<std::string, std::string>> callCodes;
    std::vector<std::string> logPathColumns;
    std::vector<std::vector<core::Value>> logPath;
    std::string hotelTag;
    HeadlessScreen screen;
    // A member, so it lives for the whole test. The layout test expects presets that match it:
    // years of 2024, month "03" and date "03/15/24".
    core::FixedClock clock{core::Date::fromYmd(2024, 3, 15)};

private:
    // Held by pointer so that useStoredTables can drop the table override in mid-test and TearDown
    // can release both in a chosen order.
    std::unique_ptr<LocalTablesOverride> tablesOverride_;
    std::unique_ptr<ScreenOverride> screenOverride_;
};

}  // namespace reports::testing
