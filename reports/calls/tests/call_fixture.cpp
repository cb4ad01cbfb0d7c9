/*
 * Helpers behind CallsFixture. day builds dates, and writeHotelTables writes one hotel's tables
 * into a sample sink. The fixture writes each hotel into a folder chosen by its dialect and lists
 * it in the hotel list. gather runs gatherCallStats over chosen hotel codes. SetUp selects two
 * call types and sets the range 1 January to 31 March 2024, and later calls build on these.
 */
#include "reports/calls/tests/call_fixture.h"

namespace reports::calls::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

void writeHotelTables(sample::TableSink& sink, const std::string& code, const HotelTables& tables) {
    // HOTELS2 always gets one row, which names the hotel "Hotel <code>".
    writeTable(sink, "HOTELS2", {{{"LOCCODE", code}, {"LOCNAME", "Hotel " + code}}});
    writeTable(sink, "CALLGOAL", tables.goals);
    writeTable(sink, "SALECODE", tables.callTypes);
    writeTable(sink, "MASTPER", tables.people);
    // Clearing withCallTable leaves SALECALL out, for hotels that lack a call table.
    if (tables.withCallTable) writeTable(sink, "SALECALL", tables.calls);
}

void CallsFixture::SetUp() {
    ReportFixture::SetUp();
    unit.SelectedCallCodes = {"APP", "TEL"};
    unit.SelectedCallDescriptions = {"Appointment", "Telephone"};
    options.from = day(2024, 1, 1);
    options.to = day(2024, 3, 31);
}

void CallsFixture::addHotel(const std::string& code, const std::string& name, const std::string& region,
                            schema::Dialect d, const HotelTables& tables) {
    // The database is written only in the folder of the hotel's dialect, yet both folder paths are
    // passed on to listHotel.
    const fs::path folder = d == schema::Dialect::Sql ? sqlFolder(code) : xbaseFolder(code);
    writeDatabaseIn(folder, d, [&](sample::TableSink& sink) { writeHotelTables(sink, code, tables); });
    listHotel(code, name, region, d, xbaseFolder(code), sqlFolder(code));
}

void CallsFixture::listHotel(const std::string& code, const std::string& name, const std::string& region,
                             schema::Dialect d, const fs::path& xbase, const fs::path& sql) {
    // Non-SQL hotels are listed with an empty SQL folder. The code is given again as the entry's
    // last field.
    addToHotelList({code, name, region, d, xbase, d == schema::Dialect::Sql ? sql : fs::path(), code});
}

CallStatsResult CallsFixture::gather(const GatherRules& rules, const std::string& routine,
                                     std::vector<std::string> codes) {
    // Each gather replaces the ticked hotel codes instead of adding to them.
    unit.SelectedLocCodes = std::move(codes);
    return gatherCallStats(unit, options, rules, routine);
}

}  // namespace reports::calls::testing
