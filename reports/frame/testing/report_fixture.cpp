/*
 * Gives each report test a fresh temporary root, reset globals and unit state, and its headless
 * screen installed. It then reads the handed-over workbook back as the text a user would see.
 * TearDown undoes SetUp's steps in reverse order. Every reading helper goes through lastSheet, so
 * a workbook must have been handed to the headless screen first.
 */
#include "reports/frame/testing/report_fixture.h"

#include <unistd.h>

#include <stdexcept>

#include "platform/core/text.h"
#include "platform/workbook/workbook.h"
#include "session/my_globals.h"
#include "tools/sample-data/sql_writer.h"

namespace reports::testing {

namespace fs = std::filesystem;

THotelEntry localHotelEntry(const LocalHotel& h) {
    // An empty data folder is not created, and its entry path becomes just "/".
    if (!h.dataFolder.empty()) fs::create_directories(h.dataFolder);
    THotelEntry e;
    e[kHotelCode] = h.code;
    e[kHotelName] = h.name;
    e[kHotelDataPath] = h.dataFolder.string() + "/";
    e[kHotelRegion] = h.region;
    e[kHotelDialect] = std::string(schema::dialectText(h.dialect));
    // An empty alias folder stays empty rather than becoming "/".
    e[kHotelAliasPath] = h.aliasFolder.empty() ? std::string() : h.aliasFolder.string() + "/";
    e[kHotelConnectionType] = "Local";
    e[kHotelIp] = "127.0.0.1";
    e[kHotelPort] = "3000";
    e[kHotelTransport] = "STANDARD";
    e[kHotelDatabase] = h.database;
    return e;
}

void ReportFixture::SetUp() {
    static int made = 0;
    // A per-process counter after the process id keeps every test's root distinct, e.g. prefix +
    // "1234_1", then "1234_2".
    root = fs::temp_directory_path() / (prefix_ + std::to_string(::getpid()) + "_" + std::to_string(++made));
    fs::remove_all(root);
    fs::create_directories(root);
    MyGlobals::ResetAll();
    for (UnitState* u : {&reportsUnit(), &reports2Unit()}) u->reset();
    // The SQL prefixes are set after the reset, so each test starts with them.
    reportsUnit().SqlPrefix = kReportsSqlPrefix;
    reports2Unit().SqlPrefix = kReports2SqlPrefix;
    // Installed last, so every report the test runs talks to this fixture's screen; TearDown
    // removes it first.
    installed_ = std::make_unique<ScreenOverride>(screen);
}

void ReportFixture::TearDown() {
    installed_.reset();
    for (UnitState* u : {&reportsUnit(), &reports2Unit()}) u->reset();
    MyGlobals::ResetAll();
    fs::remove_all(root);
}

void ReportFixture::writeDatabaseIn(const fs::path& folder, schema::Dialect d,
                                    const std::function<void(sample::TableSink&)>& write) {
    // Only the SQL dialect gets a staging folder, named after the target folder's last part; other
    // dialects pass an empty path.
    writeDatabase(folder, d, d == schema::Dialect::Sql ? stagingFor(folder.filename().string()) : fs::path(), write);
}

fs::path ReportFixture::stagingFor(const std::string& name) const {
    // Staging lives under /dev/shm, named by the test's root folder and the given name, so tests
    // running side by side stay apart.
    return sample::stagingFolderUnder("/dev/shm", root.filename().string() + "_" + name);
}

wb::Worksheet& ReportFixture::lastSheet() {
    // Reading before any hand-over throws here. With saveWorkbooks set, the list also stays empty.
    if (screen.workbooks.empty()) throw std::logic_error("no workbook was handed over");
    return screen.workbooks.back()->activeSheet();
}

namespace {

std::string shown(const wb::Range& cell) {
    const core::Value v = cell.value();
    // A number in "mm/dd/yy" format is shown as a short date from its serial; anything else is
    // shown as its plain text.
    if (v.isNumber() && cell.numberFormat() == "mm/dd/yy")
        return core::shortDate(core::Date::fromSerial(static_cast<int32_t>(v.toInt())));
    return v.toString();
}

}  // namespace

std::string ReportFixture::shownText(int row, int column) { return shown(lastSheet().cells(row, column)); }
std::string ReportFixture::shownText(const char* cell) { return shown(lastSheet().range(cell)); }

std::string ReportFixture::shownRow(int row, int first, int last) {
    std::string joined;
    for (int c = first; c <= last; ++c) joined += (c > first ? "|" : "") + shownText(row, c);
    return joined;
}

std::vector<std::vector<std::string>> ReportFixture::sheetBlocks(int firstRow, int lastRow,
                                                                 const std::vector<int>& columns) {
    // A block is a run of rows where at least one chosen cell has text. The first empty row after
    // a block opens a new one, and further empty rows add nothing. E.g. rows A, empty, empty, B
    // give {{A},{B}}.
    std::vector<std::vector<std::string>> blocks(1);
    for (int row = firstRow; row <= lastRow; ++row) {
        std::string joined;
        bool empty = true;
        for (size_t i = 0; i < columns.size(); ++i) {
            const std::string shown = shownText(row, columns[i]);
            empty = empty && shown.empty();
            joined += (i > 0 ? "|" : "") + shown;
        }
        if (!empty)
            blocks.back().push_back(std::move(joined));
        else if (!blocks.back().empty())
            blocks.emplace_back();
    }
    // The trailing empty block left by empty rows at the end is dropped, so an all-empty range
    // gives no blocks.
    if (blocks.back().empty()) blocks.pop_back();
    return blocks;
}

}  // namespace reports::testing
