// The sales activity workbook's periods and statements.

#include <gtest/gtest.h>

#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/forecast/wow_statements.h"

namespace reports::forecast::testing {
namespace {

// Sets only the period and the year-to-date flag, so every other option keeps its default and
// cannot steer wowPeriods in these cases.
WowOptions range(core::Date from, core::Date to, bool ytd = false) {
    WowOptions o;
    o.from = from;
    o.to = to;
    o.yearToDate = ytd;
    return o;
}

// Each case lists the options and the five dates wowPeriods should return. In the year-to-date
// case the start falls in 2023, so salesFrom is 1 January 2023, while the key period runs from 1
// January of the end's year. In the second case, 29 February 2024 has no match in 2023, so last
// year starts on 28 February.
TEST(WowPeriodsTest, KeyAccountPeriodsAndLastYear) {
    struct Case {
        WowOptions options;
        core::Date keyFrom, keyTo, lastFrom, lastTo, salesFrom;
    };
    const Case cases[] = {
        // "YTD": both production periods from 1 January (top accounts of the start's year).
        {range(day(2023, 11, 1), day(2024, 3, 15), true), day(2024, 1, 1), day(2024, 3, 15), day(2023, 1, 1),
         day(2023, 3, 15), day(2023, 1, 1)},
        {range(day(2024, 2, 29), day(2024, 5, 31)), day(2024, 2, 29), day(2024, 5, 31), day(2023, 2, 28),
         day(2023, 5, 31), day(2024, 2, 29)},
        // Only 29 February moves: 29 April stays the 29th.
        {range(day(2024, 3, 29), day(2024, 4, 29)), day(2024, 3, 29), day(2024, 4, 29), day(2023, 3, 29),
         day(2023, 4, 29), day(2024, 3, 29)},
    };
    // No case index is streamed, so a failure shows only the two dates that were compared.
    for (const Case& c : cases) {
        const WowPeriods p = wowPeriods(c.options);
        EXPECT_EQ(p.keyFrom, c.keyFrom);
        EXPECT_EQ(p.keyTo, c.keyTo);
        EXPECT_EQ(p.lastYearFrom, c.lastFrom);
        EXPECT_EQ(p.lastYearTo, c.lastTo);
        EXPECT_EQ(p.salesFrom, c.salesFrom);
    }
}

// An empty code list adds no condition. Each code becomes one equality, and they are joined by OR
// inside a single AND group. A quote inside a code is doubled, so O'K is written O''K.
TEST(WowStatementsTest, CallTypeCondition) {
    const WowPeriods p = wowPeriods(range(day(2024, 1, 1), day(2024, 3, 31)));
    // The prefix passed to callsStatement opens the statement as given. The period's dates appear
    // as ISO DATE literals.
    const std::string head =
        "#T 200000 select \"date\", call_type, sales_id From SaleCall Where (\"date\" >= DATE '2024-01-01') AND "
        "(\"date\" <= DATE '2024-03-31')";
    const std::string order = " Order By Sales_Id, \"DATE\"";
    struct Case {
        std::vector<std::string> codes;
        std::string condition;
    };
    const Case cases[] = {
        {{}, ""},
        {{"AP"}, " AND (( call_type = 'AP'))"},
        {{"AP", "TC", "O'K"}, " AND (( call_type = 'AP') OR (call_type = 'TC') OR (call_type = 'O''K'))"},
    };
    // Streaming the number of codes shows which case failed.
    for (const Case& c : cases)
        EXPECT_EQ(callsStatement("#T 200000 ", p, c.codes), head + c.condition + order) << c.codes.size();
}

TEST(WowStatementsTest, InHouseGroupsWithAndWithoutHotelCondition) {
    const WowPeriods p = wowPeriods(range(day(2024, 1, 1), day(2024, 3, 31)));
    // A group is in house if it arrives in the period, departs in it, or spans the whole of it.
    // Each of the three alternatives also excludes Book_Type 'C' and Cancel 'Y'.
    const std::string stays =
        "((\"arr_date\" >= DATE '2024-01-01') AND (\"arr_date\" <= DATE '2024-03-31') AND (Book_Type <> 'C') AND "
        "(Cancel <> 'Y')) OR ((\"dep_date\" >= DATE '2024-01-01') AND (\"dep_date\" <= DATE '2024-03-31') AND "
        "(Book_Type <> 'C') AND (Cancel <> 'Y')) OR ((\"arr_date\" <= DATE '2024-01-01') AND (\"dep_date\" >= DATE "
        "'2024-03-31') AND (Book_Type <> 'C') AND (Cancel <> 'Y'))";
    const std::string head =
        "Select Loccode, Event_No, Book_Name, Arr_Date, Dep_Date, Wash_Rms, Net_Rm_Rev, Pick_Up, Act_Rm_Rev, "
        "Tot_Fd_Rev, Tot_Bv_Rev, Tot_RmRent, Tot_AVRent, Sales_Id, Sales_Id2, Status from Groups Where ";
    const std::string order = " Order By Loccode, Arr_Date";
    // With an empty hotel code there is no hotel condition and no outer parentheses around the
    // stay alternatives.
    EXPECT_EQ(inHouseGroupsStatement("", p, ""), head + stays + order);
    // The hotel condition restricts all three alternatives.
    EXPECT_EQ(inHouseGroupsStatement("", p, "H1"), head + "(" + stays + ") AND (loccode = 'H1')" + order);
}

TEST(WowStatementsTest, HotelConditionsOfTheOtherStatements) {
    const WowPeriods p = wowPeriods(range(day(2024, 1, 1), day(2024, 3, 31)));
    EXPECT_EQ(agreementsStatement("", p, "H1"),
              "Select * From LNRAgreements Where (\"createdate\" >= DATE '2024-01-01') AND (\"createdate\" <= DATE "
              "'2024-03-31') AND (loccode = 'H1') Order by Loccode, Agreementtype ");
    // A true fourth argument also admits agreements whose loccode is null or blank.
    EXPECT_EQ(agreementsStatement("", p, "H1", true),
              "Select * From LNRAgreements Where (\"createdate\" >= DATE '2024-01-01') AND (\"createdate\" <= DATE "
              "'2024-03-31') AND ((loccode = 'H1') OR (loccode IS NULL) OR (TRIM(loccode) = '')) Order by Loccode, "
              "Agreementtype ");
    // Booked groups are chosen by their definite date and carry no Order By.
    EXPECT_EQ(bookedGroupsStatement("", p, ""),
              "Select Loccode, Event_No, Book_Name, Arr_Date, Dep_Date, Book_Date, Defdate, Wash_Rms, Net_Rm_Rev, "
              "Tot_Fd_Rev, Tot_Bv_Rev, Tot_RmRent, Tot_AVRent, Sales_Id, Sales_Id2, Status from Groups Where "
              "((\"defdate\" >= DATE '2024-01-01') AND (\"defdate\" <= DATE '2024-03-31')) AND (Book_Type <> 'C') "
              "AND (Cancel <> 'Y')");
    const std::string sales = "select LOCCODE, CORP_NO, \"DATE\", ROOMS, RMREV from sales ";
    EXPECT_EQ(keySalesStatement("", p, false, "", ""),
              sales + "Where (\"Date\" >= DATE '2024-01-01') AND (\"Date\" <= DATE '2024-03-31') Order By CORP_NO");
    // A true flag switches to last year's period, 2023-01-01 to 2023-03-31, and to the lower-case
    // column. It adds each hotel code as its own condition in argument order and puts LOCCODE
    // first in the order.
    EXPECT_EQ(keySalesStatement("", p, true, "H2", "H1"),
              sales +
                  "Where (\"date\" >= DATE '2023-01-01') AND (\"date\" <= DATE '2023-03-31') AND (loccode = 'H2') "
                  "AND (loccode = 'H1') Order By LOCCODE, CORP_NO");
}

}  // namespace
}  // namespace reports::forecast::testing
