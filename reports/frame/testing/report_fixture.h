#pragma once
// The common set-up of a report family's tests: a fresh temporary folder for
// the hotels' databases, fresh unit states of both report forms, a headless
// screen and the workbook application. A family's fixture derives from it and
// keeps only what its own tables and options need.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "platform/workbook/worksheet.h"
#include "reports/frame/hotel_entry.h"
#include "reports/frame/schema/schema.h"
#include "reports/frame/screen.h"
#include "reports/frame/testing/table_rows.h"
#include "reports/frame/unit_state.h"

namespace reports::testing {

// A hotel on this machine, as a hotel list entry describes it ("Local" connection).
struct LocalHotel {
    std::string code, name, region;
    schema::Dialect dialect = schema::Dialect::Xbase;
    std::filesystem::path dataFolder;   // DATAPATH: the hotel's xBase tables, made when missing
    std::filesystem::path aliasFolder;  // ALIASPATH: its SQL database folder; empty for none
    std::string database;
};
THotelEntry localHotelEntry(const LocalHotel& hotel);

class ReportFixture : public ::testing::Test {
protected:
    // The temporary folder's name starts with `folderPrefix`: keep it short,
    // the hotel list's folders must fit its DATAPATH column.
    explicit ReportFixture(std::string folderPrefix) : prefix_(std::move(folderPrefix)) {}

    void SetUp() override;
    void TearDown() override;

    // A database written by `write` into `folder` in the dialect (SQL built in
    // stagingFor(its folder name)).
    void writeDatabaseIn(const std::filesystem::path& folder, schema::Dialect d,
                         const std::function<void(sample::TableSink&)>& write);
    // A memory-backed folder to build the SQL database `name` in, when the machine has one.
    std::filesystem::path stagingFor(const std::string& name) const;
    // Appends the hotel to the first report form's hotel list.
    void addToHotelList(const LocalHotel& hotel) { unit.HotelList.push_back(localHotelEntry(hotel)); }
    // The active sheet of the last workbook handed over.
    wb::Worksheet& lastSheet();
    // A cell of the last sheet as the spreadsheet shows it: a short-date text
    // typed in became a date.
    std::string shownText(int row, int column);
    std::string shownText(const char* cell);
    // shownText of columns first..last of a row, joined by "|".
    std::string shownRow(int row, int first, int last);
    // The rows firstRow..lastRow in blocks: each row the shownText of `columns`
    // joined by "|", a row where all of them are empty ending a block.
    std::vector<std::vector<std::string>> sheetBlocks(int firstRow, int lastRow, const std::vector<int>& columns);

    std::filesystem::path root;
    UnitState& unit = reportsUnit();
    HeadlessScreen screen;
    wb::Application app;

private:
    std::string prefix_;
    std::unique_ptr<ScreenOverride> installed_;
};

}  // namespace reports::testing
