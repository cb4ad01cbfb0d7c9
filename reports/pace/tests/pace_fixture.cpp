/*
 * Builds test rows as column-name maps and writes them into hotel databases for the pace tests.
 * The row makers derive dependent columns from the figures they are given, and writeTables sends
 * each table to a sink. addDatabase fills in a default HOTELS2, writes the database in its
 * dialect's folder and then lists every code on it through listHotel. addHotel is the one-hotel
 * case, with the database named after its code.
 */
#include "reports/pace/tests/pace_fixture.h"

#include "reports/frame/schema/positions.h"

namespace reports::pace::testing {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

using reports::testing::writeTable;

Row accountingYear(int year, core::Date firstBegin) {
    Row r{{"ACCT_YR", std::to_string(year)}};
    // Each period starts on the previous start's day of the month, clamped to the next month's
    // length, and ends the day before the next start. From 31 January 2010 the second period
    // starts 28 February and every later one on the 28th, so period 1 ends 27 February.
    core::Date begin = firstBegin;
    for (int p = 1; p <= 12; ++p) {
        const int y = begin.year(), m = begin.month();
        // December rolls over into January of the next year.
        const int nm = m == 12 ? 1 : m + 1, ny = m == 12 ? y + 1 : y;
        const core::Date next = core::Date::fromYmd(ny, nm, std::min(begin.day(), core::Date::daysInMonth(ny, nm)));
        r[schema::acctCalBeginColumn(p)] = begin;
        r[schema::acctCalEndColumn(p)] = next.addDays(-1);
        begin = next;
    }
    return r;
}

std::vector<Row> calendarYears(std::initializer_list<int> years) {
    std::vector<Row> out;
    for (int y : years) out.push_back(accountingYear(y, day(y, 1, 1)));
    return out;
}

Row night(const std::string& loc, core::Date d, const std::string& event, const std::string& status,
          int64_t rooms, double revenue, const std::string& cancel) {
    // Rooms columns use integer division: 10 rooms give WASH_RMS 5 and PICK_UP 3. Revenue is split
    // into the same halves and thirds.
    return {{"LOCCODE", loc},          {"TRANS_DATE", d},          {"EVENT_NO", event},
            {"STATUS", status},        {"CANCEL", cancel},         {"ROOMS", rooms},
            {"EST_RM_REV", revenue},   {"WASH_RMS", rooms / 2},    {"NET_RM_REV", revenue / 2},
            {"PICK_UP", rooms / 3},    {"ACT_RM_REV", revenue / 3}};
}

Row group(const std::string& loc, const std::string& event, core::Date booked, core::Date cancelled) {
    return {{"LOCCODE", loc}, {"EVENT_NO", event}, {"BOOK_DATE", booked}, {"CAN_DATE", cancelled}};
}

Row change(const std::string& loc, core::Date logged, const std::string& transId, const std::string& status,
           const std::string& cancel, const std::string& month, const std::string& year, int64_t rooms,
           double revenue) {
    return {{"LOCCODE", loc},      {"TRANS_DATE", logged}, {"TRANS_ID", transId},  {"STATUS", status},
            {"CANCEL", cancel},    {"MONTH", month},       {"YEAR", year},         {"RM_BLOCK", rooms},
            {"EST_RM_REV", revenue}, {"WASH_RMS", rooms / 2}, {"NET_RM_REV", revenue / 2}};
}

Row budget(const std::string& loc, int year, const std::string& type, int64_t roomsPerPeriod, double revPerPeriod) {
    // Period i holds i times the per-period figure, so roomsPerPeriod 1 gives OCCRM_1 to OCCRM_13
    // the values 1 to 13.
    Row r{{"LOCCODE", loc}, {"YEAR", std::to_string(year)}, {"TYPE", type}, {"SEGMENT", "CORP"}};
    for (int i = 1; i <= 13; ++i) {
        r["OCCRM_" + std::to_string(i)] = roomsPerPeriod * i;
        r["RMREV_" + std::to_string(i)] = revPerPeriod * i;
    }
    return r;
}

Row snapshot(const std::string& loc, const std::string& month, const std::string& year, const std::string& grossNet,
             int64_t base) {
    Row r{{"LOCCODE", loc}, {"MONTH", month}, {"YEAR", year}, {"GROSS_NET", grossNet},
          {"POSTED_ON", day(2009, 1, 1)}};
    // Each status, in kBookingStatuses order, adds 100 to the base, which keeps each status's
    // numbers apart.
    int64_t offset = 0;
    for (schema::BookingStatus s : schema::kBookingStatuses) {
        for (int m = 1; m <= schema::kPaceRmsMonths; ++m) {
            const int64_t rooms = base + offset + m;
            r[schema::paceRmsColumn(s, m, schema::PaceMeasure::Rooms)] = rooms;
            r[schema::paceRmsColumn(s, m, schema::PaceMeasure::Revenue)] = 10.0 * static_cast<double>(rooms);
            r[schema::paceRmsColumn(s, m, schema::PaceMeasure::Rate)] = 10.0;
        }
        offset += 100;
    }
    return r;
}

void writeTables(sample::TableSink& sink, const Tables& t) {
    writeTable(sink, "HOTELS2", t.hotels2);
    writeTable(sink, "ACCTCAL", t.acctcal);
    writeTable(sink, "GROUPS", t.groups);
    writeTable(sink, "DAILYRM", t.dailyrm);
    writeTable(sink, "CHG_LOG", t.chglog);
    writeTable(sink, "SGBUD", t.sgbud);
    // Clearing withPaceRms skips the PACERMS table entirely.
    if (t.withPaceRms) writeTable(sink, "PACERMS", t.pacerms);
}

void PaceFixture::addDatabase(const std::string& name, Dialect d, const Tables& t,
                              const std::vector<std::string>& codes, const std::vector<std::string>& regions) {
    // Works on a copy, so the default HOTELS2 rows never reach the caller's tables.
    Tables all = t;
    // Each code gets a row named Hotel plus the code, but only when the caller gave no HOTELS2
    // rows.
    if (all.hotels2.empty())
        for (const auto& c : codes) all.hotels2.push_back({{"LOCCODE", c}, {"LOCNAME", "Hotel " + c}});
    const fs::path xbase = root / "hotels" / name, sql = root / "databases" / name;
    // Only one of the two folders is written, chosen by dialect, yet both paths are passed to
    // listHotel.
    writeDatabaseIn(d == Dialect::Sql ? sql : xbase, d, [&](sample::TableSink& sink) { writeTables(sink, all); });
    for (size_t i = 0; i < codes.size(); ++i)
        listHotel(codes[i], "Hotel " + codes[i], i < regions.size() ? regions[i] : "01", d, xbase, sql);
}

void PaceFixture::addHotel(const std::string& code, Dialect d, Tables t, const std::string& region) {
    addDatabase(code, d, t, {code}, {region});
}

void PaceFixture::listHotel(const std::string& code, const std::string& name, const std::string& region, Dialect d,
                            const fs::path& xbase, const fs::path& sql) {
    // The SQL path is set only for SQL hotels; every other hotel gets an empty path.
    addToHotelList({code, name, region, d, xbase, d == Dialect::Sql ? sql : fs::path(), code});
}

}  // namespace reports::pace::testing
