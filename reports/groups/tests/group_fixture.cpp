/*
 * Helpers for the group report tests. GROUPS and sales-person rows are built from fixed defaults
 * with overrides. Tables are written through the sample-data writers into SQL databases or xBase
 * folders under the fixture root, hotel list entries point at those places, and cells are read
 * from the last sheet of the last workbook.
 */
#include "reports/groups/tests/group_fixture.h"

#include "platform/workbook/address.h"
#include "platform/workbook/workbook.h"

namespace reports::groups::testing {

namespace {

void writeAll(sample::TableSink& sink, const Tables& tables) {
    // Tables are written in the order given.
    for (const auto& [table, rows] : tables) reports::testing::writeTable(sink, table, rows);
}

}  // namespace

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

Row with(Row base, const Row& changes) {
    // Keys in changes overwrite or add to base. base is taken by value, so the caller's row stays
    // as it was.
    for (const auto& [k, v] : changes) base[k] = v;
    return base;
}

Row group(const std::string& event, const std::string& loc, const Row& changes) {
    // The defaults describe a definite, uncancelled group booked on 2024-02-10 and arriving on
    // 2024-05-01, with 10 wash rooms out of a block of 12.
    return with({{"EVENT_NO", event},
                 {"LOCCODE", loc},
                 {"FILE_CODE", "F1"},
                 {"ACCT_NAME", "Acme " + event},
                 {"BOOK_NAME", "Meeting " + event},
                 {"EMAIL", "g" + event + "@x.com"},
                 {"SALES_ID", "S1"},
                 {"STATUS", "D"},
                 {"CANCEL", "N"},
                 {"SEGMENT", "CORP"},
                 {"ORIGIN", "WEB"},
                 {"BOOK_DATE", day(2024, 2, 10)},
                 {"ARR_DATE", day(2024, 5, 1)},
                 {"DEP_DATE", day(2024, 5, 3)},
                 {"WASH_RMS", 10},
                 {"NET_RM_REV", 1000.0},
                 {"RM_BLOCK", 12},
                 {"EST_RM_REV", 1200.0},
                 {"PICK_UP", 0},
                 {"ACT_RM_REV", 0.0}},
                changes);
}

Row person(const std::string& sid, const std::string& first, const std::string& last) {
    return {{"SALES_ID", sid}, {"SFIRST", first}, {"SLAST", last}};
}

void GroupsFixture::writeSql(const std::string& database, const std::vector<std::string>& codes,
                             const Tables& tables) {
    std::vector<Row> hotels;
    // HOTELS2 gets one row per code, named "Hotel <code>", and is written before the given tables.
    for (const std::string& c : codes) hotels.push_back({{"LOCCODE", c}, {"LOCNAME", "Hotel " + c}});
    Tables all{{"HOTELS2", hotels}};
    all.insert(all.end(), tables.begin(), tables.end());
    writeDatabaseIn(sqlFolder(database), schema::Dialect::Sql, [&](sample::TableSink& sink) { writeAll(sink, all); });
}

fs::path GroupsFixture::writeXbase(const std::string& folder, const Tables& tables) {
    writeDatabaseIn(xbaseFolder(folder), schema::Dialect::Xbase,
                    [&](sample::TableSink& sink) { writeAll(sink, tables); });
    return xbaseFolder(folder);
}

void GroupsFixture::listHotel(const std::string& code, const std::string& name, schema::Dialect d,
                              const std::string& database, const std::string& folder) {
    // Both dialects' hotels answer the SQL reports from their database on this machine.
    addToHotelList({code, name, "1", d, xbaseFolder(folder.empty() ? code : folder),
                    database.empty() ? fs::path() : sqlFolder(database), database});
}

std::string GroupsFixture::text(int row, int column) { return lastSheet().value(row, column).toString(); }

std::string GroupsFixture::text(const char* cell) {
    // An A1-style cell such as "F2" is parsed, and its top-left row and column are read.
    const wb::Rect r = wb::parseRange(cell);
    return text(r.top, r.left);
}

// Reads the cell as a double, from the same last sheet as text().
double GroupsFixture::number(int row, int column) { return lastSheet().value(row, column).toDouble(); }

}  // namespace reports::groups::testing
