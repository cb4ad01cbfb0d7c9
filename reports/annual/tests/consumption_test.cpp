// Consumption by sales person read from hotels of both dialects: opening rows,
// one row per sales person across hotels, month ranges, net and gross, goals,
// transient rooms, names and rates.

#include <gtest/gtest.h>

#include <fstream>

#include "platform/core/files.h"
#include "platform/workbook/workbook.h"
#include "reports/annual/consumption_report.h"
#include "reports/annual/tests/hotel_fixture.h"
#include "reports/frame/schema/positions.h"
#include "session/my_globals.h"

namespace reports::annual::testing {
namespace {

using schema::Dialect;
// Each table-driven test runs once per dialect, so the SQL and xBase readers are held to the same
// figures.
constexpr Dialect kBoth[] = {Dialect::Sql, Dialect::Xbase};

// With 10 rooms, a block has 1000 gross revenue and 9 net rooms (WASH_RMS) at 900. Its pick-up is
// 5, because 10 / 2 is integer division, at 450. Net and gross ADR both come to 100, and the
// actual ADR to 90.
Row block(const std::string& sid, core::Date d, int rooms, const std::string& status = "D") {
    return {{"LOCCODE", "H"},       {"TRANS_DATE", d},        {"STATUS", status},      {"CANCEL", "N"},
            {"SEGMENT", "GRP"},     {"SALES_ID", sid},        {"ROOMS", rooms},        {"EST_RM_REV", rooms * 100.0},
            {"WASH_RMS", rooms - 1}, {"NET_RM_REV", (rooms - 1) * 100.0}, {"PICK_UP", rooms / 2},
            {"ACT_RM_REV", rooms / 2 * 90.0}};
}

// Months 1 to 12 hold the goal, and month 13 holds 999. A total of 50 rooms × 12 = 600 therefore
// shows the total is summed from the months and not read from the thirteenth column.
Row goal(const std::string& sid, const std::string& type, const std::string& segment, int rooms) {
    Row r{{"LOCCODE", "H"}, {"YEAR", "2024"}, {"SALES_ID", sid}, {"SEGMENT", segment}, {"TYPE", type}};
    for (int m = 1; m <= 13; ++m) {
        r["RM_OCC_" + std::to_string(m)] = m <= 12 ? rooms : 999;
        r["RM_REV_" + std::to_string(m)] = m <= 12 ? rooms * 150.0 : 999.0;
    }
    return r;
}

Row person(const std::string& sid, const std::string& first, const std::string& last) {
    return {{"SALES_ID", sid}, {"SFIRST", first}, {"SLAST", last}};
}

// SEG_TYPE "I" or "G" is what the tests vary. At 80 per room, the transient ADR reads 80.
Row sale(const std::string& sid, core::Date d, int rooms, const std::string& type) {
    return {{"LOCCODE", "H"}, {"DATE", d}, {"SALES_ID", sid}, {"ROOMS", rooms}, {"RMREV", rooms * 80.0},
            {"SEGMENT", "TRN"}, {"SEG_TYPE", type}};
}

class Consumption : public HotelFixture {
protected:
    // `options` is a fixture member that lasts across calls, which is why tests reset any field
    // they change before the next pass.
    std::vector<ConsumptionRow> gather(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherConsumption(unit, options).rows();
    }
    // Lists a hotel named "Hotel <code>".
    std::string add(const std::string& code, Dialect d, const Tables& t, const std::string& region = "2") {
        addHotel(code, "Hotel " + code, region, d, t);
        return code;
    }

    // Only the year is set. Net, status, segment and transient keep ConsumptionOptions' defaults.
    ConsumptionOptions options = [] {
        ConsumptionOptions o;
        o.year = 2024;
        return o;
    }();
};

// Also serves as the prefix of the hotel codes, so the two dialect passes never reuse a code.
const char* formName(Dialect d) { return d == Dialect::Sql ? "S" : "X"; }

TEST_F(Consumption, OneRowPerSalesPersonAcrossHotelsAndAnOpeningRowEach) {
    for (Dialect form : kBoth) {
        SCOPED_TRACE(formName(form));
        // Each pass lists only its own three hotels.
        unit.HotelList.clear();
        const std::string f = formName(form);
        // The empty region is passed on purpose: row 187 expects it to read as "01".
        add(f + "A", form, {{"DAILYRM", {block("AB", day(2024, 6, 3), 10), block("CD", day(2024, 6, 4), 4)}},
                            {"MASTPER", {person("AB", "Ann", "Bee"), person("CD", "Abcdefghijklmno", "Pqrstuvwxyz")}}},
            "");
        add(f + "B", form, {{"DAILYRM", {block("AB", day(2024, 6, 5), 6)}}, {"CGOALS", {goal("AB", "G", "GRP", 50)}}});
        add(f + "C", form, {{"DAILYRM", {}}});
        const auto rows = gather({f + "A", f + "B", f + "C"});
        // A gives one row each for AB and CD. B gives an opening row for AB. C gives an opening
        // row of zeros.
        ASSERT_EQ(rows.size(), 4u);
        // A's opening row carries its first block's sales person and takes B's rooms too.
        EXPECT_EQ(rows[0].locName, "Hotel " + f + "A");
        EXPECT_EQ(rows[0].region, "01");  // an empty region reads as 01
        EXPECT_EQ(rows[0].salesId, "AB");
        // A's 10 rooms give 9 net and B's 6 give 5 net. Both land on A's AB row, the first row of
        // that sales person.
        EXPECT_EQ(rows[0](Cm::BlkRms, 6), 9 + 5);
        EXPECT_EQ(rows[0](Cm::GrpGoalRms, 6), 50);
        EXPECT_EQ(rows[0].salesPerson, "Ann Bee");  // B's MASTPER lacks AB: the name stays
        // "Abcdefghijklmno Pqrstuvwxyz" is 27 characters and keeps its first 20: 15 + space +
        // "Pqrs".
        EXPECT_EQ(rows[1].salesPerson, "Abcdefghijklmno Pqrs");  // cut to 20
        // B's opening row: a second AB row with goals and no rooms.
        EXPECT_EQ(rows[2].locName, "Hotel " + f + "B");
        EXPECT_EQ(rows[2].salesId, "AB");
        EXPECT_EQ(rows[2](Cm::BlkRms, kTotal), 0);
        // 50 goal rooms × 12 months gives 600. The 999 in month 13 is not used.
        EXPECT_EQ(rows[2](Cm::GrpGoalRms, kTotal), 600);
        // B has no MASTPER of its own, so its row shows the sales id in place of a name.
        EXPECT_EQ(rows[2].salesPerson, "AB");
        // C without blocks: an opening row of zeros without a sales person.
        EXPECT_EQ(rows[3].locName, "Hotel " + f + "C");
        EXPECT_EQ(rows[3].salesId, "");
        // A region that is not empty is kept as given.
        EXPECT_EQ(rows[3].region, "2");
        EXPECT_EQ(rows[3](Cm::BlkRms, kTotal), 0);
    }
}

TEST_F(Consumption, AccountingPeriodsOverlapAndCountTheirEnds) {
    Row year{{"ACCT_YR", "2024"}};
    for (int p = 1; p <= 12; ++p) {
        year[schema::acctCalBeginColumn(p)] = day(2024, p, 1);
        year[schema::acctCalEndColumn(p)] = MyGlobals::LastDayOfMonth(day(2024, p, 1));
    }
    // The 31 January block of 4 falls in both period 1 and period 2. The expected figures are 6
    // and 12, and the total of 18 counts it twice. The 29 February block shows that a period's end
    // day is counted.
    year[schema::acctCalBeginColumn(2)] = day(2024, 1, 31);  // period 2 overlaps period 1 by a day
    const Tables tables = {{"ACCTCAL", {year}},
                           {"DAILYRM", {block("AB", day(2024, 1, 1), 2), block("AB", day(2024, 1, 31), 4),
                                        block("AB", day(2024, 2, 29), 8), block("AB", day(2025, 1, 1), 16)}}};
    for (Dialect form : kBoth) {
        SCOPED_TRACE(formName(form));
        const std::string code = add(formName(form), form, tables);
        // Gross, so ROOMS is summed and not WASH_RMS.
        options.net = false;
        auto rows = gather({code});
        EXPECT_EQ(rows[0](Cm::BlkRms, 1), 2 + 4);
        EXPECT_EQ(rows[0](Cm::BlkRms, 2), 4 + 8);
        EXPECT_EQ(rows[0](Cm::BlkRms, kTotal), 18);
        // 2025 has no ACCTCAL row, so the periods fall back to calendar months and the 1 January
        // 2025 block counts in month 1.
        options.year = 2025;  // no calendar row: the months of 2025
        rows = gather({code});
        EXPECT_EQ(rows[0](Cm::BlkRms, 1), 16);
        // Restored for the next dialect pass, since `options` lasts across the loop.
        options.year = 2024;
    }
}

TEST_F(Consumption, NetGrossPickUpAndGuardedRates) {
    // A zero estimate and a null net revenue must both read as zero. March gets rooms but an ADR
    // of 0.
    Row noRevenue = block("AB", day(2024, 3, 2), 10);
    noRevenue["EST_RM_REV"] = 0.0;
    noRevenue["NET_RM_REV"] = core::Value();
    add("H", Dialect::Sql, {{"DAILYRM", {block("AB", day(2024, 6, 3), 10), noRevenue}}});
    for (bool net : {true, false}) {
        SCOPED_TRACE(net ? "net" : "gross");
        options.net = net;
        const auto rows = gather({"H"});
        const ConsumptionRow& r = rows[0];
        // Rooms are 9 net or 10 gross, revenue 900 or 1000, and ADR 100 either way. The pick-up of
        // 5 at 450 gives an actual ADR of 90, and ActPerc is 5/9 or 5/10 of 100.
        EXPECT_EQ(r(Cm::BlkRms, 6), net ? 9 : 10);
        EXPECT_EQ(r(Cm::BlkRev, 6), net ? 900 : 1000);
        EXPECT_EQ(r(Cm::BlkAdr, 6), 100);
        EXPECT_EQ(r(Cm::ActRms, 6), 5);
        EXPECT_EQ(r(Cm::ActAdr, 6), 90);
        EXPECT_DOUBLE_EQ(r(Cm::ActPerc, 6), 5.0 / (net ? 9 : 10) * 100);
        EXPECT_EQ(r(Cm::BlkAdr, 3), 0);  // rooms without revenue
        // June plus March: 9 + 9 net or 10 + 10 gross.
        EXPECT_EQ(r(Cm::BlkRms, kTotal), net ? 18 : 20);
        EXPECT_DOUBLE_EQ(r(Cm::BlkAdr, kTotal), r(Cm::BlkRev, kTotal) / r(Cm::BlkRms, kTotal));
        // With no goal rooms, the goal ADR stays 0 and is not divided.
        EXPECT_EQ(r(Cm::GrpGoalAdr, kTotal), 0);  // no goals: left unset
    }
}

TEST_F(Consumption, StatusGoalsBySegmentAndTransientRooms) {
    // ZZ's block lies in 2023. AB has a definite of 10, a "T" of 20 and a "P" of 40 in June. The
    // goals are group GRP 10, group CORP 20 and transient TRN 30.
    const Tables tables = {
        {"DAILYRM", {block("ZZ", day(2023, 6, 3), 5), block("AB", day(2024, 6, 3), 10),
                     block("AB", day(2024, 6, 4), 20, "T"), block("AB", day(2024, 6, 5), 40, "P")}},
        {"CGOALS", {goal("AB", "G", "GRP", 10), goal("AB", "G", "CORP", 20), goal("AB", "I", "TRN", 30)}},
        {"SALES", {sale("AB", day(2024, 6, 8), 3, "I"), sale("AB", day(2024, 6, 9), 4, "G"),
                   sale("EF", day(2024, 6, 9), 4, "G")}}};
    for (Dialect form : kBoth) {
        SCOPED_TRACE(formName(form));
        const std::string code = add(formName(form), form, tables);
        options.net = false;
        struct {
            StatusRestriction status;
            double rooms;
        } statuses[] = {{StatusRestriction::None, 70}, {StatusRestriction::NoProspects, 30},
                        {StatusRestriction::DefinitesOnly, 10}};
        for (const auto& s : statuses) {
            options.status = s.status;
            const auto rows = gather({code});
            EXPECT_EQ(rows[0](Cm::BlkRms, 6), s.rooms);
            // ZZ's definite block lies in another year: no row, and AB opens the hotel.
            ASSERT_EQ(rows.size(), 1u);
            EXPECT_EQ(rows[0].salesId, "AB");
        }
        options.status = StatusRestriction::None;

        auto rows = gather({code});
        ASSERT_EQ(rows.size(), 1u);  // no transient rows read: EF is never met
        // With no goal segment, both group goals add up: 10 + 20 = 30.
        EXPECT_EQ(rows[0](Cm::GrpGoalRms, 6), 30);
        EXPECT_EQ(rows[0](Cm::TransGoalRms, 6), 30);
        EXPECT_EQ(rows[0](Cm::TransRms, 6), 0);
        // The goal revenue is 150 per room, so the ADR is 150 whatever the rooms.
        EXPECT_EQ(rows[0](Cm::GrpGoalAdr, 6), 150);

        // The GRP segment keeps only the 10-room group goal and drops the TRN transient goal.
        // Transient mode reads SALES, where only AB's "I" sale of 3 rooms at 80 counts as
        // transient rooms.
        options.goalSegment = "GRP";
        options.transient = true;
        rows = gather({code});
        options.goalSegment.clear();
        options.transient = false;
        ASSERT_EQ(rows.size(), 2u);  // a group SALES row of EF still makes its row
        EXPECT_EQ(rows[1].salesId, "EF");
        EXPECT_EQ(rows[0](Cm::GrpGoalRms, 6), 10);
        EXPECT_EQ(rows[0](Cm::TransGoalRms, 6), 0);
        EXPECT_EQ(rows[0](Cm::TransRms, 6), 3);
        EXPECT_EQ(rows[0](Cm::TransAdr, 6), 80);
    }
}

TEST_F(Consumption, AnXbaseHotelBetweenTwoSqlHotelsAddsItsOwnFigures) {
    add("V1", Dialect::Sql, {{"DAILYRM", {block("AB", day(2024, 6, 3), 11)}}, {"CGOALS", {goal("AB", "G", "", 1)}}});
    add("X", Dialect::Xbase, {{"DAILYRM", {block("AB", day(2024, 6, 3), 21)}}, {"CGOALS", {goal("AB", "G", "", 2)}}});
    add("V2", Dialect::Sql, {{"DAILYRM", {block("AB", day(2024, 6, 3), 41)}}, {"CGOALS", {goal("AB", "G", "", 4)}}});
    options.net = false;
    const auto rows = gather({"V1", "X", "V2"});
    ASSERT_EQ(rows.size(), 3u);
    // Gross rooms 11 + 21 + 41 = 73 all collect on the first AB row.
    EXPECT_EQ(rows[0](Cm::BlkRms, 6), 11 + 21 + 41);
    // Goals reach every AB row from their hotel onward. V2's 4 reach all three rows, X's 2 reach
    // the first two, and V1's 1 reaches only the first.
    EXPECT_EQ(rows[0](Cm::GrpGoalRms, 6), 1 + 2 + 4);
    EXPECT_EQ(rows[1].locName, "Hotel X");
    EXPECT_EQ(rows[1](Cm::GrpGoalRms, 6), 2 + 4);
    EXPECT_EQ(rows[2](Cm::GrpGoalRms, 6), 4);
}

TEST_F(Consumption, MissingXbaseTablesAddNothing) {
    add("X", Dialect::Xbase, {{"DAILYRM", {block("AB", day(2024, 6, 3), 11)}}});
    // Without these files the run still reads the blocks. There are no goals, the sales id stands
    // in for the name, and calendar months are used.
    for (const char* file : {"CGoals.DBF", "mastper.dbf", "ACCTCAL.DBF"}) fs::remove(xbaseFolder("X") / file);
    const auto rows = gather({"X"});
    ASSERT_EQ(rows.size(), 1u);
    // Net rooms by default: 11 - 1 = 10.
    EXPECT_EQ(rows[0](Cm::BlkRms, 6), 10);
    EXPECT_EQ(rows[0].salesPerson, "AB");
}

// A field name damaged in a table's header: the message names the field, the
// table and the hotel.
TEST_F(Consumption, ADamagedFieldNameNamesTableAndHotel) {
    add("X", Dialect::Xbase, {{"DAILYRM", {block("AB", day(2024, 6, 3), 11)}}, {"CGOALS", {goal("AB", "G", "", 2)}}});
    const fs::path file = xbaseFolder("X") / "CGoals.DBF";
    std::string bytes = core::readFile(file);
    // The trailing NUL ties the match to the header's zero-padded field name.
    const std::string field("RM_OCC_5\0", 9);
    const size_t at = bytes.find(field);
    ASSERT_NE(at, std::string::npos);
    // Index 4 is the second 'C', so the header now names "RM_O?C_5" and RM_OCC_5 can no longer be
    // found.
    bytes[at + 4] = '?';
    // Binary, so all the other bytes are written back unchanged.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    try {
        gather({"X"});
        FAIL() << "read with a damaged field name";
    } catch (const std::runtime_error& e) {
        for (const char* part : {"hotel X (Hotel X)", "Field 'RM_OCC_5' not found", "(CGoals.DBF)"})
            EXPECT_NE(std::string(e.what()).find(part), std::string::npos) << e.what();
    }
}

TEST(ConsumptionFields, TheGridHasItsFieldsInOrder) {
    const auto defs = consumptionFieldDefs();
    // Three leading fields, then 16 measures of 13 fields each (months 1 to 12 and TOT), then
    // REGION: 3 + 208 + 1 = 212.
    ASSERT_EQ(defs.size(), 212u);
    EXPECT_EQ(defs[3].name, "BLKRMS1");
    EXPECT_EQ(defs[15].name, "BLKRMSTOT");
    EXPECT_EQ(defs[16].name, "BLKADR1");
    // The sixteenth measure starts at 3 + 15 × 13 = 198.
    EXPECT_EQ(defs[3 + 15 * 13].name, "ACTPERC1");
    EXPECT_EQ(defs[211].name, "REGION");
    EXPECT_EQ(defs[3].type, ds::FieldType::Integer);
    EXPECT_EQ(defs[16].type, ds::FieldType::Float);
}

TEST(ConsumptionSheet, ARunWithoutRowsWritesTheHeadingOnly) {
    wb::Workbook book;
    wb::Worksheet& s = book.activeSheet();
    // An empty table with default options still writes the title, the caption and the sheet
    // layout.
    writeConsumptionSheet(s, ConsumptionTable{}, ConsumptionOptions{});
    EXPECT_EQ(s.value(1, 7).toString(), "Consumption by Sales Person vs Goals");
    EXPECT_EQ(s.value(2, 7).toString(), "Blocked Net Rooms");
    // Row 6 stays empty, so no field-name row is written.
    EXPECT_TRUE(s.value(6, 1).isNull());
    EXPECT_EQ(s.columnWidth(4), 6);
    EXPECT_EQ(s.pageSetup().zoom(), 83);
}

}  // namespace
}  // namespace reports::annual::testing
