/*
 * Writes test hotel databases through the sample-data table writers and lists each hotel in both
 * report units' hotel lists. Tables the test does not give are still written empty, so the reports
 * always find every table they read.
 */
#include "reports/accounts/tests/accounts_fixture.h"

namespace reports::accounts::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

void AccountsFixture::addDatabase(const std::string& database, const std::vector<std::string>& codes,
                                  const std::vector<std::string>& names, schema::Dialect d,
                                  const TableRows& tables) {
    using reports::testing::writeTable;
    // SQL databases go under databases/<name>, xBase ones under hotels/<name>.
    writeDatabaseIn(d == schema::Dialect::Sql ? sqlFolder(database) : xbaseFolder(database), d,
                    [&](sample::TableSink& sink) {
        std::vector<Row> hotels2;
        // HOTELS2 pairs each code with its name by position, so `codes` and `names` must be the
        // same length.
        for (size_t i = 0; i < codes.size(); ++i) hotels2.push_back({{"LOCCODE", codes[i]}, {"LOCNAME", names[i]}});
        writeTable(sink, "HOTELS2", hotels2);
        for (const auto& [table, rows] : tables) writeTable(sink, table, rows);
        // The tables the account reports read, empty where the test gives none.
        for (const char* table : {"MASTPER", "ACCOUNT", "CONTACTS", "SALES", "SALECALL", "TRACES", "LOCINFO"}) {
            bool given = false;
            // A table counts as given even with no rows, so an explicit empty list is not written
            // twice.
            for (const auto& [name, rows] : tables) given |= std::string(name) == table;
            if (!given) writeTable(sink, table, {});
        }
    });
    // Every code gets its own entry pointing at the same database folders, which is how several
    // hotels share one SQL database; the SQL folder is left empty for xBase hotels.
    for (size_t i = 0; i < codes.size(); ++i) {
        const THotelEntry e = reports::testing::localHotelEntry(
            {codes[i], names[i], "", d, xbaseFolder(database),
             d == schema::Dialect::Sql ? sqlFolder(database) : fs::path(), database});
        reportsUnit().HotelList.push_back(e);
        reports2Unit().HotelList.push_back(e);
    }
}

}  // namespace reports::accounts::testing
