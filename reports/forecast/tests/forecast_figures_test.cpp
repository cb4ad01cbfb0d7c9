// The forecast report's months and the figures it gathers per hotel.

#include <gtest/gtest.h>

#include "reports/forecast/dero_summary.h"
#include "reports/forecast/read_forecast_hotel.h"
#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/frame/connect/hotel_failure.h"

namespace reports::forecast::testing {
namespace {

// Only the begin month and year are set; everything else keeps the ForecastOptions defaults.
ForecastMonths monthsFrom(const std::string& begin, int year) {
    ForecastOptions o;
    o.beginMonth = begin;
    o.year = year;
    return forecastMonths(o);
}

TEST(ForecastMonthsTest, BeginMonthGivesThreeMonthsWrappingIntoTheNextYear) {
    struct Case {
        std::string begin;
        std::array<int, 3> months, years;
    };
    const Case cases[] = {
        {"01", {1, 2, 3}, {2013, 2013, 2013}},
        {"10", {10, 11, 12}, {2013, 2013, 2013}},
        {"11", {11, 12, 1}, {2013, 2013, 2014}},
        {"12", {12, 1, 2}, {2013, 2014, 2014}},
    };
    for (const Case& c : cases) {
        const ForecastMonths m = monthsFrom(c.begin, 2013);
        EXPECT_EQ(m.month, c.months) << c.begin;
        EXPECT_EQ(m.year, c.years) << c.begin;
    }
    const ForecastMonths jan = monthsFrom("12", 2013);
    EXPECT_EQ(jan.monthText(1), "1");  // column names carry no leading zero
    EXPECT_EQ(jan.yearText(1), "2014");
    EXPECT_EQ(jan.monthName(2), "February");
}

// An empty text, a non-number, 0 and 13 must all throw.
TEST(ForecastMonthsTest, ABeginMonthThatIsNoMonthIsRefused) {
    for (const char* bad : {"", "x", "0", "13"}) EXPECT_THROW(monthsFrom(bad, 2013), std::invalid_argument) << bad;
}

// The multi-property condition begins with a space after the table's trailing space, which gives
// the two spaces before "Where".
TEST(ForecastStatementsTest, MonthColumnsAndTheHotelCondition) {
    const ForecastMonths m = monthsFrom("12", 2013);
    EXPECT_EQ(budgetStatement("#T 300000 ", m, hotelCondition(true, "H1")),
              "#T 300000 select YEAR, rmrev_12, occrm_12, rmrev_1, occrm_1, rmrev_2, occrm_2 From SgBud  Where "
              "(loccode = 'H1')");
    const std::string forecast = forecastStatement("", m, hotelCondition(false, "H1"));
    // Without a hotel condition, the statement ends with the table name and a trailing space.
    EXPECT_EQ(forecast.substr(0, 56), "select year, lastupdated, fore_rm_12, avrm_12, fore_rate");
    EXPECT_EQ(forecast.substr(forecast.size() - 27), "longterm_2 From RmForecast ");
}

// Only the given months get OCCRM_ and RMREV_ columns; every other month is absent from the row.
Row budget(const std::string& year, const std::string& loc, std::map<int, std::pair<int, double>> roomsAndRevenue) {
    Row r{{"YEAR", year}, {"LOCCODE", loc}, {"TYPE", "G"}, {"SEGMENT", "CORP"}};
    for (const auto& [m, v] : roomsAndRevenue) {
        r["OCCRM_" + std::to_string(m)] = int64_t(v.first);
        r["RMREV_" + std::to_string(m)] = v.second;
    }
    return r;
}

// A forecast row whose figures for month m are derived from `base`.
Row forecast(const std::string& year, const std::string& loc, int base, core::DateTime updated = {}) {
    // For month m, forecast rooms are base + m, forecast revenue base × 100 + m, OTB rooms base +
    // m − 1 and OTB revenue base × 10 + m; for example, base 5 in November gives 16 rooms and 511
    // revenue.
    Row r{{"YEAR", year}, {"LOCCODE", loc}, {"LASTUPDATED", updated}};
    for (int m = 1; m <= 12; ++m) {
        const std::string n = std::to_string(m);
        r["FORE_RM_" + n] = int64_t(base + m);
        r["AVRM_" + n] = int64_t(1000);
        r["FORE_RATE_" + n] = 100.5;
        r["FORE_RMREV_" + n] = double(base * 100 + m);
        r["OTB_RM_" + n] = int64_t(base + m - 1);
        r["OTB_RATE_" + n] = 90.25;
        r["OTB_RMREV_" + n] = double(base * 10 + m);
        r["SHORTTERM_" + n] = int64_t(1);
        r["MIDTERM_" + n] = int64_t(2);
        r["LONGTERM_" + n] = int64_t(3);
    }
    return r;
}

Row locInfo(const std::string& owner) {
    return {{"OWNER", owner}, {"REGIONAL", "Reg"}, {"REVMGR", "Rev"}, {"VP", "Vp"}};
}

class ForecastFiguresTest : public ForecastFixture {
protected:
    // By default the months are November 2013, December 2013 and January 2014.
    ForecastRows gather(std::vector<std::string> codes, const std::string& begin = "11", int year = 2013) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherForecast(unit, monthsFrom(begin, year));
    }
};

TEST_F(ForecastFiguresTest, BudgetAddsRowsOfTheMonthsYearsOnly) {
    // November 2013 adds two rows (10 + 30 rooms, 1000 + 3000 revenue). The 2012 and 2014 November
    // rows fall outside, and the 2014 row supplies only January.
    addHotel("H1", "One", schema::Dialect::Sql,
             {{"LOCINFO", {locInfo("Owner1"), locInfo("Owner2")}},
              {"SGBUD",
               {budget("2013", "H1", {{11, {10, 1000}}, {12, {0, 500}}}),
                budget("2013", "H1", {{11, {30, 3000}}}),
                budget("2012", "H1", {{11, {99, 9900}}}),
                budget("2014", "H1", {{1, {4, 0}}, {11, {77, 7700}}})}},
              {"RMFORECAST", {}}});
    const ForecastRows rows = gather({"H1"});
    ASSERT_EQ(rows.size(), 1u);
    const ForecastRow& r = rows[0];
    EXPECT_EQ(r.people[0], "Owner1");  // the first LOCINFO row
    EXPECT_EQ(r.months[0].budgetRooms, 40);
    EXPECT_EQ(r.months[0].budgetRevenue, 4000);
    EXPECT_DOUBLE_EQ(r.months[0].budgetAdr, 100.0);
    // Rooms 0 or revenue 0: no budget rate.
    EXPECT_EQ(r.months[1].budgetRevenue, 500);
    EXPECT_EQ(r.months[1].budgetAdr, 0.0);
    EXPECT_EQ(r.months[2].budgetRooms, 4);  // January of the next year
    EXPECT_EQ(r.months[2].budgetAdr, 0.0);
    // RMFORECAST without the years: zeros and no last-updated.
    EXPECT_EQ(r.months[0].forecastRevenue, 0);
    EXPECT_FALSE(r.lastUpdated);
}

TEST_F(ForecastFiguresTest, ForecastTakesTheFirstRowOfEachMonthsYear) {
    // Only the first 2013 row carries a stamp, and it must win over the second 2013 row.
    const core::DateTime stamp{day(2013, 10, 30), 14 * 3600 * 1000};
    addHotel("H1", "One", schema::Dialect::Sql,
             {{"LOCINFO", {}},
              {"SGBUD", {}},
              {"RMFORECAST", {forecast("2013", "H1", 5, stamp), forecast("2013", "H1", 7), forecast("2014", "H1", 9)}}});
    const ForecastRows rows = gather({"H1"});
    ASSERT_EQ(rows.size(), 1u);
    const ForecastRow& r = rows[0];
    EXPECT_EQ(r.people[0], "");  // an empty LOCINFO gives empty texts
    // The base-5 row wins over the base-7 row: 5 × 100 + 11 = 511, and December's OTB revenue is 5
    // × 10 + 12 = 62.
    EXPECT_EQ(r.months[0].forecastRooms, 5 + 11);
    EXPECT_EQ(r.months[0].forecastRevenue, 511);
    EXPECT_EQ(r.months[1].otbRooms, 5 + 12 - 1);
    EXPECT_EQ(r.months[1].otbRevenue, 62);
    EXPECT_DOUBLE_EQ(r.months[1].forecastAdr, 100.5);
    EXPECT_DOUBLE_EQ(r.months[1].otbAdr, 90.25);
    EXPECT_EQ(r.months[2].forecastRooms, 9 + 1);  // January 2014 from the 2014 row
    EXPECT_EQ(r.months[2].availableRooms, 1000);
    // 1 + 2 + 3 comes from the first month's row.
    EXPECT_EQ(r.shortTerm + r.midTerm + r.longTerm, 6);
    ASSERT_TRUE(r.lastUpdated);
    EXPECT_EQ(*r.lastUpdated, stamp);
}

TEST_F(ForecastFiguresTest, DatabaseOfTwoHotelsReadsEachHotelsOwnRows) {
    // Both hotels share one database, so the budget and forecast reads carry a loccode condition;
    // LocInfo has none, so both hotels take its first row.
    const fs::path db = writeDatabase("pair", schema::Dialect::Sql, {"H1", "H2"},
                                      {{"LOCINFO", {locInfo("First"), locInfo("Second")}},
                                       {"SGBUD", {budget("2013", "H1", {{11, {10, 1000}}}),
                                                  budget("2013", "H2", {{11, {20, 4000}}})}},
                                       {"RMFORECAST", {forecast("2013", "H2", 3), forecast("2013", "H1", 1)}}});
    listHotel("H1", "One", schema::Dialect::Sql, db);
    listHotel("H2", "Two", schema::Dialect::Sql, db);
    // Rows come out in the order of the selected codes, H2 first.
    const ForecastRows rows = gather({"H2", "H1"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Two");
    EXPECT_EQ(rows[0].months[0].budgetRevenue, 4000);
    EXPECT_EQ(rows[0].months[0].forecastRooms, 3 + 11);
    EXPECT_EQ(rows[1].months[0].budgetRevenue, 1000);
    EXPECT_EQ(rows[1].months[0].forecastRooms, 1 + 11);
    for (const ForecastRow& r : rows) EXPECT_EQ(r.people[0], "First");
}

// X1 has a SALES table and yields no row; X2 yields a row of zeros whose people are single spaces.
TEST_F(ForecastFiguresTest, XbaseHotelGetsAZeroRowOnlyWithoutSalesTable) {
    // Neither folder has HOTELS2.DBF: the report never probes it.
    listHotel("X1", "With Sales", schema::Dialect::Xbase,
              writeDatabase("X1", schema::Dialect::Xbase, {}, {{"SALES", {}}}));
    listHotel("X2", "Without Sales", schema::Dialect::Xbase, writeDatabase("X2", schema::Dialect::Xbase, {}, {}));
    addHotel("H1", "One", schema::Dialect::Sql, {{"LOCINFO", {}}, {"SGBUD", {}}, {"RMFORECAST", {}}});
    // Four codes give two rows: X1 is skipped and NOPE only produces a message.
    const ForecastRows rows = gather({"X1", "X2", "H1", "NOPE"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "Without Sales");
    EXPECT_EQ(rows[0].code, "X2");
    EXPECT_EQ(rows[0].people[0], " ");
    EXPECT_EQ(rows[0].months[0].budgetRevenue, 0);
    EXPECT_FALSE(rows[0].lastUpdated);
    EXPECT_EQ(rows[1].name, "One");
    ASSERT_EQ(screen.messages().size(), 1u);  // the unknown code
    EXPECT_NE(screen.messages()[0].find("NOPE"), std::string::npos);
}

// A statement the hotel's database refuses (a missing table): the text names
// the hotel, the reason and what to do; the statement is under the details.
TEST_F(ForecastFiguresTest, MissingTableNamesTheHotelAndPutsTheStatementUnderTheDetails) {
    // The database has no RMFORECAST table, so the forecast statement is refused.
    addHotel("H1", "One", schema::Dialect::Sql, {{"LOCINFO", {}}, {"SGBUD", {}}});
    try {
        gather({"H1"});
        FAIL() << "no error";
    } catch (...) {
        // The error is handed to the screen the same way a run reports it.
        screen.error(std::current_exception());
    }
    ASSERT_EQ(screen.errors().size(), 1u);
    const std::string text = screen.errors()[0];
    const std::string details = screen.errorDetails()[0];
    // It must be reported as an error, not as a fault.
    EXPECT_TRUE(screen.faults().empty()) << text;
    EXPECT_EQ(text.rfind("Cannot read the forecast figures of hotel H1 (One): ", 0), 0u) << text;
    EXPECT_NE(text.find(kReportStatementRefused), std::string::npos) << text;
    // The statement text stays out of the message and appears only in the details.
    EXPECT_EQ(text.find("in statement"), std::string::npos) << text;
    EXPECT_EQ(text.find("From RmForecast"), std::string::npos) << text;
    EXPECT_NE(details.find("From RmForecast"), std::string::npos) << details;
}

}  // namespace
}  // namespace reports::forecast::testing
