#pragma once
// Hotels for the group report tests: tables written through the sample-data
// writers (an SQL database, or a folder of xBase files), hotels listed in the
// first report form's hotel list, and the last workbook read back.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "reports/frame/testing/report_fixture.h"

namespace reports::groups::testing {

namespace fs = std::filesystem;
using reports::testing::Row;
using Tables = std::vector<std::pair<const char*, std::vector<Row>>>;

core::Date day(int y, int m, int d);
// `base` with `changes` laid over it.
Row with(Row base, const Row& changes);

// A group booking of hotel `loc` with plain figures; `changes` override them.
Row group(const std::string& event, const std::string& loc, const Row& changes = {});
Row person(const std::string& sid, const std::string& first, const std::string& last);

class GroupsFixture : public reports::testing::ReportFixture {
protected:
    GroupsFixture() : ReportFixture("groups") {}

    // An SQL database of that name (HOTELS2 listing `codes`) holding `tables`.
    void writeSql(const std::string& database, const std::vector<std::string>& codes, const Tables& tables);
    // A folder of xBase files hotels/<folder>.
    fs::path writeXbase(const std::string& folder, const Tables& tables);
    // A hotel list entry: data folder hotels/<folder>, SQL database `database`.
    void listHotel(const std::string& code, const std::string& name, schema::Dialect d, const std::string& database,
                   const std::string& folder = {});
    fs::path xbaseFolder(const std::string& folder) const { return root / "hotels" / folder; }
    fs::path sqlFolder(const std::string& database) const { return root / "databases" / database; }

    std::string text(int row, int column);
    std::string text(const char* cell);
    double number(int row, int column);
};

}  // namespace reports::groups::testing
