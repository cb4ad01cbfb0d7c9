/*
 * Writes test hotel databases in a given dialect and adds the hotels to the report form's hotel
 * list.
 */
#include "reports/forecast/tests/forecast_fixture.h"

namespace reports::forecast::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

fs::path ForecastFixture::writeDatabase(const std::string& name, schema::Dialect d,
                                        const std::vector<std::string>& codes, const Tables& given) {
    Tables tables = given;
    // Each code adds a HOTELS2 row, using the code as its name too, to a copy of the given tables.
    for (const std::string& code : codes) tables["HOTELS2"].push_back({{"LOCCODE", code}, {"LOCNAME", code}});
    // SQL databases go under databases/ and xbase ones under hotels/.
    const fs::path folder = root / (d == schema::Dialect::Sql ? "databases" : "hotels") / name;
    writeDatabaseIn(folder, d, [&](sample::TableSink& sink) {
        for (const auto& [table, rows] : tables) reports::testing::writeTable(sink, table, rows);
    });
    return folder;
}

void ForecastFixture::listHotel(const std::string& code, const std::string& name, schema::Dialect d,
                                const fs::path& folder) {
    const bool sql = d == schema::Dialect::Sql;
    // For SQL, the written folder is the second path and root/hotels/code the first; for xbase,
    // the written folder is the first path and the second is empty.
    addToHotelList({code, name, "1", d, sql ? root / "hotels" / code : folder, sql ? folder : fs::path(),
                    folder.filename().string()});
}

}  // namespace reports::forecast::testing
