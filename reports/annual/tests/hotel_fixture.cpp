/*
 * Builds hotel databases for the annual tests. writeDatabase adds an empty table for each of seven
 * names the reports read unless rows were given, then writes every table into the SQL or xBase
 * folder. listHotel adds an entry pointing at a folder to unit.HotelList. addHotel does both for
 * one hotel, with HOTELS2 defaulting to that hotel's own row.
 */
#include "reports/annual/tests/hotel_fixture.h"

namespace reports::annual::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

void HotelFixture::writeDatabase(const std::string& folderName, schema::Dialect d, const Tables& given) {
    Tables tables = given;
    // Indexing with operator[] inserts an empty vector only when the name is absent, so given rows
    // are kept; DAILYRM is not in this list and is written only when given.
    for (const char* name : {"ACCTCAL", "SGBUD", "SALES", "MASTPER", "MASTSEG", "CGOALS", "PGOALS"}) tables[name];
    writeDatabaseIn(d == schema::Dialect::Sql ? sqlFolder(folderName) : xbaseFolder(folderName), d,
                    [&](sample::TableSink& sink) {
                        for (const auto& [table, rows] : tables) reports::testing::writeTable(sink, table, rows);
                    });
}

void HotelFixture::addHotel(const std::string& code, const std::string& name, const std::string& region,
                            schema::Dialect d, Tables tables) {
    // Checking count first lets a caller's own HOTELS2 rows replace the default single row.
    if (!tables.count("HOTELS2")) tables["HOTELS2"] = {{{"LOCCODE", code}, {"LOCNAME", name}}};
    writeDatabase(code, d, tables);
    listHotel(code, name, region, d, code);
}

void HotelFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                             schema::Dialect d, const std::string& folderName) {
    // The xBase folder is always passed, while the SQL folder is passed only for the Sql dialect
    // and is an empty path otherwise.
    THotelEntry e = reports::testing::localHotelEntry(
        {code, name, region, d, xbaseFolder(folderName),
         d == schema::Dialect::Sql ? sqlFolder(folderName) : fs::path(), folderName});
    // Every hotel listed here gets sort order "0".
    e[kHotelSortOrder] = std::string("0");
    unit.HotelList.push_back(e);
}

}  // namespace reports::annual::testing
