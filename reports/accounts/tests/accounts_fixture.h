#pragma once
// Hotels for the account report tests: tables written in the hotel's dialect
// through the sample-data writers (SQL databases may hold several hotels),
// listed in a report form's hotel list, with the workbook of the last run
// read back.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/clock.h"
#include "reports/frame/testing/report_fixture.h"

namespace reports::accounts::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
using TableRows = std::vector<std::pair<const char*, std::vector<Row>>>;

core::Date day(int y, int m, int d);

class AccountsFixture : public reports::testing::ReportFixture {
protected:
    AccountsFixture() : ReportFixture("acc") {}

    // Writes a database holding `codes` (HOTELS2 lists them) and `tables`, in the
    // dialect, and lists each code under `names` in the unit's hotel list.
    void addDatabase(const std::string& database, const std::vector<std::string>& codes,
                     const std::vector<std::string>& names, schema::Dialect d, const TableRows& tables);
    // One hotel, its own database named by its code.
    void addHotel(const std::string& code, const std::string& name, schema::Dialect d, const TableRows& tables) {
        addDatabase(code, {code}, {name}, d, tables);
    }
    fs::path sqlFolder(const std::string& database) const { return root / "databases" / database; }
    fs::path xbaseFolder(const std::string& database) const { return root / "hotels" / database; }

    void tick(std::vector<std::string> codes) { unit.SelectedLocCodes = std::move(codes); }

    // As the spreadsheet shows a cell (a short-date text typed in became a date).
    std::string text(int row, int column) { return shownText(row, column); }
    std::string text(const char* cell) { return shownText(cell); }
    double number(int row, int column) { return lastSheet().cells(row, column).value().toDouble(); }
    std::string rowTexts(int row, int first, int last) { return shownRow(row, first, last); }

    core::FixedClock clock{core::Date::fromYmd(2024, 4, 10)};
};

}  // namespace reports::accounts::testing
