/*
 * These helpers build table rows under the column names the flash reports read, write whole hotel
 * databases through writeDatabaseIn, and add them to the unit's hotel list. A database is written
 * with writeDatabase and then listed with listHotel, and addHotel does both for a single-hotel
 * database. gather1 and gather2 replace the selected hotel codes and run the gathering of one
 * report. rowsOf and rowOf then pick rows out of the result grid by hotel name and sales id.
 */
#include "reports/flash/tests/flash_fixture.h"

namespace reports::flash::testing {

namespace {

// Every table the flash reports open.
const char* const kTables[] = {"SYSTEM", "HOTELS2", "CALLGOAL", "SALECODE", "MASTPER",  "SALECALL", "GROUPS",
                               "CHG_LOG", "DAILYRM", "SALES",   "CGOALS",   "PGOALS",   "ACCOUNT",  "CONTACTS"};

}  // namespace

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

Row person(const std::string& sid, const std::string& first, const std::string& last) {
    return {{"SALES_ID", sid}, {"SFIRST", first}, {"SLAST", last}};
}
// HOT_CODE is always "H1", whichever hotel the row is written into.
Row callGoal(const std::string& sid, const std::string& code, double monthly, double points) {
    return {{"SALES_ID", sid}, {"HOT_CODE", "H1"}, {"SALE_CODE", code}, {"GOAL", monthly}, {"POINTS", points}};
}
// The row has no LOCCODE column, so a hotel filter on calls has nothing to match.
Row call(const std::string& sid, const std::string& type, core::Date d) {
    return {{"SALES_ID", sid}, {"CALL_TYPE", type}, {"DATE", d}, {"FILE_CODE", "F1"}};
}
Row group(const std::string& sid, const std::string& status, core::Date booked, core::Date definite,
          const std::string& loc) {
    return {{"SALES_ID", sid}, {"STATUS", status}, {"BOOK_DATE", booked}, {"DEFDATE", definite}, {"LOCCODE", loc}};
}
// The Change defaults give status "D", LOCCODE "H1" and zero for every figure not named.
Row change(const Change& c) {
    return {{"SALES_ID", c.sid},       {"SALES_ID2", c.sid2},    {"STATUS", c.status},   {"TRANS_DATE", c.date},
            {"RM_BLOCK", c.rmBlock},   {"WASH_RMS", c.washRms},  {"EST_RM_REV", c.estRev}, {"NET_RM_REV", c.netRev},
            {"FOOD_REV", c.food},      {"BEV_REV", c.bev},       {"RM_RENT", c.rent},    {"AV_RENT", c.av},
            {"OTH_REV", c.other},      {"LOCCODE", c.loc}};
}
Row roomDay(const std::string& sid, const std::string& status, core::Date d, int64_t pickUp, double actRev,
            const std::string& cancel, int64_t washRms, double netRev, const std::string& loc) {
    return {{"SALES_ID", sid}, {"STATUS", status},     {"TRANS_DATE", d},    {"PICK_UP", pickUp},
            {"ACT_RM_REV", actRev}, {"CANCEL", cancel}, {"WASH_RMS", washRms}, {"NET_RM_REV", netRev},
            {"LOCCODE", loc}};
}
// LOCCODE is fixed at "H1", and the segment type decides whether the row counts as transient.
Row tracking(const std::string& sid, const std::string& segType, core::Date d, int64_t rooms, double rev) {
    return {{"SALES_ID", sid}, {"SEG_TYPE", segType}, {"DATE", d}, {"ROOMS", rooms}, {"RMREV", rev},
            {"LOCCODE", "H1"}};
}
// Each month's value is the per-month figure times the month index, for indexes 1 to 13. A range
// then sums distinct multiples: a per-month value of 1 over January to March gives 1+2+3 = 6.
Row goalRow(const std::string& year, const std::string& sid, const std::string& type, int64_t roomsPerMonth,
            double revenuePerMonth, const std::string& loc) {
    Row r{{"YEAR", year}, {"SALES_ID", sid}, {"TYPE", type}, {"LOCCODE", loc}, {"SEGMENT", "CORP"}};
    for (int m = 1; m <= 13; ++m) {
        r["RM_OCC_" + std::to_string(m)] = roomsPerMonth * m;
        r["RM_REV_" + std::to_string(m)] = revenuePerMonth * m;
    }
    return r;
}
Row account(const std::string& name, const std::string& sid, const std::string& fileCode, core::Date added,
            core::Date modified) {
    return {{"ACCT_NAME", name}, {"SALES_ID", sid}, {"FILE_CODE", fileCode}, {"ADDED", added}, {"MODIFIED", modified}};
}
Row contact(const std::string& name, const std::string& sid, const std::string& fileCode, core::Date added,
            core::Date modified) {
    return {{"ACCT_NAME", name}, {"SALES_ID", sid}, {"FILE_CODE", fileCode}, {"ADDED", added}, {"MODIFIED", modified}};
}

// The base SetUp runs first. Tests that change the range or the ticked codes do so afterwards, in
// their own bodies.
void FlashFixture::SetUp() {
    ReportFixture::SetUp();
    unit.SelectedCallCodes = {"APP", "TEL"};
    options.beginMonth = "01";
    options.beginYear = 2010;
    options.endMonth = "03";
    options.endYear = 2010;
}

// Tables arrives by value, so the caller's map is never touched.
fs::path FlashFixture::writeDatabase(const std::string& name, schema::Dialect d,
                                     const std::vector<std::string>& codes, Tables tables, const std::string& misc2,
                                     bool callTable) {
    // Codes go after any HOTELS2 rows the caller gave, so a caller's extra hotel comes first.
    for (const std::string& code : codes) tables["HOTELS2"].push_back({{"LOCCODE", code}, {"LOCNAME", code}});
    // Exactly one SYSTEM row is appended, holding the catering-credit flags in MISC2.
    tables["SYSTEM"].push_back({{"MISC2", misc2}});
    // SQL databases go under "databases" and xBase folders under "hotels", both named after the
    // database.
    const fs::path folder = root / (d == schema::Dialect::Sql ? "databases" : "hotels") / name;
    writeDatabaseIn(folder, d, [&](sample::TableSink& sink) {
        // Each table is written even when no rows were given, because tables[t] creates an empty
        // list. Only SALECALL can be left out, by passing callTable false.
        for (const char* t : kTables)
            if (callTable || std::string(t) != "SALECALL") reports::testing::writeTable(sink, t, tables[t]);
    });
    return folder;
}

// An SQL entry gets a hotel folder named after its code and the database folder as its second
// path. An xBase entry gets the folder itself and an empty second path. The last field is the
// folder's name, for example "SHARED".
void FlashFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                             schema::Dialect d, const fs::path& folder) {
    addToHotelList({code, name, region, d, d == schema::Dialect::Sql ? root / "hotels" / code : folder,
                    d == schema::Dialect::Sql ? folder : fs::path(), folder.filename().string()});
}

// The database takes the hotel's code as its name and lists only that code.
void FlashFixture::addHotel(const std::string& code, const std::string& name, const std::string& region,
                            schema::Dialect d, Tables tables, const std::string& misc2, bool callTable) {
    listHotel(code, name, region, d, writeDatabase(code, d, {code}, std::move(tables), misc2, callTable));
}

// Assigning the codes replaces any earlier selection, so one test can run several gatherings in a
// row.
FlashResult FlashFixture::gather1(std::vector<std::string> codes) {
    unit.SelectedLocCodes = std::move(codes);
    return gatherFlashRep1(unit, options);
}

FlashResult FlashFixture::gather2(std::vector<std::string> codes) {
    unit.SelectedLocCodes = std::move(codes);
    return gatherFlashRep2(unit, options);
}

// Matches on hotel name, not code, so two hotels of one name both match; the result keeps grid
// order.
std::vector<const FlashRow*> rowsOf(const FlashGrid& grid, const std::string& hotel, const std::string& sid) {
    std::vector<const FlashRow*> out;
    for (const FlashRow& r : grid.rows())
        if (r.hotelName == hotel && r.salesId == sid) out.push_back(&r);
    return out;
}

// Throws a logic_error carrying the match count and key, so a failed lookup names both.
const FlashRow& rowOf(const FlashGrid& grid, const std::string& hotel, const std::string& sid) {
    auto rows = rowsOf(grid, hotel, sid);
    if (rows.size() != 1)
        throw std::logic_error(std::to_string(rows.size()) + " rows for " + hotel + " / '" + sid + "'");
    return *rows.front();
}

}  // namespace reports::flash::testing
