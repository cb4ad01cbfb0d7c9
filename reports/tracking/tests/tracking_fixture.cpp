/*
 * Implements the fixture helpers. addDatabase writes a DatabaseTables set into root/db/name for
 * SQL or root/x/name for xBase, and listHotel adds a hotel list entry that points there. addHotel
 * does both for a one-hotel database named by its code. writeSheet lets a test write a sheet
 * through ExcelOutput so that lastSheet can read it back.
 */
#include "reports/tracking/tests/tracking_fixture.h"

#include "reports/frame/excel/excel_output.h"

namespace reports::tracking::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

namespace {

using reports::testing::writeTable;

void writeTables(sample::TableSink& sink, const DatabaseTables& t) {
    std::vector<Row> hotels2;
    // Each code gets a HOTELS2 row named "Hotel " followed by the code.
    for (const std::string& code : t.hotels) hotels2.push_back({{"LOCCODE", code}, {"LOCNAME", "Hotel " + code}});
    writeTable(sink, "HOTELS2", hotels2);
    writeTable(sink, "LOCINFO", {{{"LOC_TYPE", t.locType}}});
    writeTable(sink, "MASTPER", t.people);
    writeTable(sink, "ACCOUNT", t.accounts);
    // Leaving SALES out lets a test check an xBase hotel without sales.
    if (t.withSales) writeTable(sink, "SALES", t.sales);
    writeTable(sink, "DAILYRM", t.nights);
}

}  // namespace

void TrackingFixture::SetUp() {
    ReportFixture::SetUp();
    // Every tracking test starts on March 2024 unless it sets other dates.
    options.from = day(2024, 3, 1);
    options.to = day(2024, 3, 31);
}

void TrackingFixture::addDatabase(const std::string& name, schema::Dialect d, const DatabaseTables& tables) {
    writeDatabaseIn(root / (d == schema::Dialect::Sql ? "db" : "x") / name, d,
                    [&](sample::TableSink& sink) { writeTables(sink, tables); });
}

void TrackingFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                                schema::Dialect d, const std::string& database) {
    // The xBase folder path is always filled in; the SQL path is filled only for SQL hotels and
    // left empty otherwise.
    addToHotelList({code, name, region, d, root / "x" / database,
                    d == schema::Dialect::Sql ? root / "db" / database : fs::path(), database});
}

void TrackingFixture::addHotel(const std::string& code, const std::string& name, schema::Dialect d,
                               DatabaseTables tables, const std::string& region) {
    // A database given no hotel codes gets the hotel's own code.
    if (tables.hotels.empty()) tables.hotels = {code};
    addDatabase(code, d, tables);
    listHotel(code, name, region, d, code);
}

void TrackingFixture::writeSheet(const std::function<void(wb::Worksheet&)>& write) {
    ExcelOutput out(app);
    write(out.sheet());
}

}  // namespace reports::tracking::testing
