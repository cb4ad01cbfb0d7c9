// The annual report read from hotels written in both dialects: accounting
// periods against calendar months, the budget, databases of two hotels, and
// hotels the run cannot read.

#include <gtest/gtest.h>

#include "reports/annual/annual_report.h"
#include "reports/annual/tests/hotel_fixture.h"
#include "reports/frame/schema/positions.h"

namespace reports::annual::testing {
namespace {

using M = Measure;
using schema::Dialect;
// Each table-driven test below runs in both dialects.
constexpr Dialect kBoth[] = {Dialect::Sql, Dialect::Xbase};

// The hotel code is a parameter so that one table can hold rows of two hotels. WASH_RMS equals
// ROOMS, so net and gross agree.
Row block(const std::string& code, core::Date d, int rooms, const std::string& segment = "GRP") {
    return {{"LOCCODE", code},      {"TRANS_DATE", d}, {"STATUS", "D"},           {"CANCEL", "N"},
            {"SEGMENT", segment},   {"SALES_ID", "AB"}, {"ROOMS", rooms},          {"EST_RM_REV", rooms * 100.0},
            {"WASH_RMS", rooms},    {"NET_RM_REV", rooms * 100.0}, {"PICK_UP", 0}, {"ACT_RM_REV", 0.0}};
}

// Month 13 holds 9999, so a year figure of twelve times the month shows it was summed from the
// months.
Row budget(const std::string& code, const std::string& type, const std::string& segment, int rooms) {
    Row r{{"LOCCODE", code}, {"YEAR", "2024"}, {"SEGMENT", segment}, {"TYPE", type}};
    for (int m = 1; m <= 13; ++m) {
        r["OCCRM_" + std::to_string(m)] = m <= 12 ? rooms : 9999;
        r["RMREV_" + std::to_string(m)] = m <= 12 ? rooms * 120.0 : 9999.0;
    }
    return r;
}

// Thirteen four-week periods would not fit; twelve of them from 28 December.
Row fourWeekYear(const std::string& year, core::Date first) {
    Row r{{"ACCT_YR", year}};
    for (int p = 1; p <= 12; ++p) {
        // Period p runs from first + 28(p - 1) to first + 28p - 1. From 28 December 2023, period 1
        // ends on 24 January and period 2 starts on 25 January.
        r[schema::acctCalBeginColumn(p)] = first.addDays(28 * (p - 1));
        r[schema::acctCalEndColumn(p)] = first.addDays(28 * p - 1);
    }
    return r;
}

class AnnualDialects : public HotelFixture {
protected:
    AnnualData gather(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherAnnual(unit, options);
    }
    // Throws rather than indexing, so a hotel without a row fails the test clearly.
    const HotelRow& rowOf(const AnnualData& d, const std::string& name) {
        for (const HotelRow& r : d.rows)
            if (r.name == name) return r;
        throw std::logic_error("no row " + name);
    }
    AnnualOptions options = [] {
        AnnualOptions o;
        o.year = 2024;
        return o;
    }();
};

TEST_F(AnnualDialects, XbasePeriodsAndSqlMonthsInOneRun) {
    const Tables tables = {{"DAILYRM", {block("X", day(2023, 12, 29), 7), block("X", day(2024, 1, 25), 5)}},
                           {"ACCTCAL", {fourWeekYear("2024", day(2023, 12, 28))}}};
    addHotel("V", "Sql Hotel", "1", Dialect::Sql, tables);
    addHotel("X", "Xbase Hotel", "1", Dialect::Xbase, tables);
    options.useActuals = false;  // booked figures, also before today
    const AnnualData d = gather({"V", "X"});
    // The SQL hotel reads calendar months: 28 December lies outside its year, 25 January in January.
    EXPECT_EQ(rowOf(d, "Sql Hotel")[M::DefiniteRooms][1], 5);
    EXPECT_EQ(rowOf(d, "Sql Hotel")[M::DefiniteRooms][kYear], 5);
    // The xBase hotel's first period runs 28 December to 24 January.
    EXPECT_EQ(rowOf(d, "Xbase Hotel")[M::DefiniteRooms][1], 7);
    EXPECT_EQ(rowOf(d, "Xbase Hotel")[M::DefiniteRooms][2], 5);
    // The captions follow the last hotel read.
    EXPECT_EQ(d.periods.start[1], day(2023, 12, 28));
    EXPECT_EQ(d.yearSuffix, "24");
}

TEST_F(AnnualDialects, GroupBudgetBySegment) {
    const Tables tables = {
        {"DAILYRM", {block("H", day(2024, 6, 3), 10, "GRP"), block("H", day(2024, 6, 4), 4, "CORP")}},
        {"SGBUD", {budget("H", "G", "GRP", 100), budget("H", "G", "", 50), budget("H", "I", "GRP", 1000)}}};
    struct {
        const char* segment;
        double bookedRooms, budgetRooms;
    } cases[] = {{"", 14, 150}, {"GRP", 10, 100}, {"  ", 14, 0}};
    for (Dialect form : kBoth) {
        const std::string code = form == Dialect::Sql ? "S" : "X";
        // Each dialect gets a copy of the tables with LOCCODE set to its own code.
        Tables t = tables;
        for (auto& [name, rows] : t)
            for (Row& r : rows) r["LOCCODE"] = code;
        addHotel(code, code, "1", form, t);
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(schema::dialectText(form)) + " segment '" + c.segment + "'");
            options.segment = c.segment;
            const AnnualData d = gather({code});
            EXPECT_EQ(d.rows[0][M::DefiniteRooms][6], c.bookedRooms);
            EXPECT_EQ(d.rows[0][M::CompareRooms][6], c.budgetRooms);
            // 100 × 12 = 1200 for the year. The 9999 in month 13 is not used.
            EXPECT_EQ(d.rows[0][M::CompareRooms][kYear], c.budgetRooms * 12);
            // The budget revenue is 120 per room.
            EXPECT_EQ(d.rows[0][M::CompareRevenue][6], c.budgetRooms * 120);
        }
    }
}

TEST_F(AnnualDialects, NoBudgetLeavesTheComparisonAtZero) {
    // The SQL hotel has no budget row for the year; the xBase folder has no SGBUD24.DBF.
    Row otherYear = budget("S", "G", "", 100);
    otherYear["YEAR"] = "2023";
    addHotel("S", "S", "1", Dialect::Sql, {{"DAILYRM", {block("S", day(2024, 6, 3), 10)}}, {"SGBUD", {otherYear}}});
    addHotel("X", "X", "1", Dialect::Xbase, {{"DAILYRM", {block("X", day(2024, 6, 3), 10)}}, {"SGBUD", {otherYear}}});
    const AnnualData d = gather({"S", "X"});
    for (const HotelRow& r : d.rows) {
        EXPECT_EQ(r[M::DefiniteRooms][6], 10) << r.name;
        EXPECT_EQ(r[M::CompareRooms][kYear], 0) << r.name;
    }
}

TEST_F(AnnualDialects, ADatabaseOfTwoHotelsGivesEachItsOwnRows) {
    const Tables tables = {
        {"HOTELS2", {{{"LOCCODE", "H1"}}, {{"LOCCODE", "H10"}}}},
        {"DAILYRM", {block("H1", day(2024, 6, 3), 10), block("H10", day(2024, 6, 3), 30)}},
        {"SGBUD", {budget("H1", "G", "", 100), budget("H10", "G", "", 300)}}};
    for (Dialect form : kBoth) {
        SCOPED_TRACE(std::string(schema::dialectText(form)));
        const std::string folder = form == Dialect::Sql ? "SQLDB" : "XDB";
        writeDatabase(folder, form, tables);
        // Only this pass's two hotels are listed.
        unit.HotelList.clear();
        listHotel("H1", "One", "1", form, folder);
        listHotel("H10", "Ten", "1", form, folder);
        const AnnualData d = gather({"H1", "H10"});
        EXPECT_EQ(rowOf(d, "One")[M::DefiniteRooms][6], 10);
        EXPECT_EQ(rowOf(d, "One")[M::CompareRooms][6], 100);
        EXPECT_EQ(rowOf(d, "Ten")[M::DefiniteRooms][6], 30);
        EXPECT_EQ(rowOf(d, "Ten")[M::CompareRooms][6], 300);
    }
}

TEST_F(AnnualDialects, UnreadHotelsGetZeroRowsAndUnknownCodesNone) {
    addHotel("S", "Read", "2", Dialect::Sql, {{"DAILYRM", {block("S", day(2024, 6, 3), 10)}}});
    listHotel("X", "No blocks", "1", Dialect::Xbase, "X");  // no DAILYRM.DBF in its folder
    // Rows follow the selection order. X is listed but unread and gets zeros. GONE is not listed,
    // so it gets no row and one screen message.
    const AnnualData d = gather({"X", "GONE", "S"});
    ASSERT_EQ(d.rows.size(), 2u);
    EXPECT_EQ(d.hotelCount, 2);
    EXPECT_EQ(d.rows[0].name, "No blocks");
    EXPECT_EQ(d.rows[0].region, "1");
    EXPECT_EQ(d.rows[0][M::TotalRooms][kYear], 0);
    EXPECT_EQ(d.rows[1][M::TotalRooms][kYear], 10);
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("GONE"), std::string::npos);
}

TEST_F(AnnualDialects, AMissingCalendarNamesTheHotelAndTable) {
    addHotel("X", "Xbase Hotel", "1", Dialect::Xbase, {{"DAILYRM", {block("X", day(2024, 6, 3), 10)}}});
    fs::remove(xbaseFolder("X") / "ACCTCAL.DBF");
    try {
        gather({"X"});
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        // The message names the table in lower case along with the hotel code and name.
        EXPECT_NE(std::string(e.what()).find("acctcal.dbf of hotel X (Xbase Hotel)"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace reports::annual::testing
