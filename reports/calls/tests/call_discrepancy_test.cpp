// The sales call discrepancy report: which calls qualify, the cells of a line,
// and hotels whose call table has no CODE_CHG column.

#include <gtest/gtest.h>

#include "platform/dataset/memtable.h"
#include "reports/calls/call_discrepancy.h"
#include "reports/calls/tests/list_fixture.h"

namespace reports::calls::testing {
namespace {

using schema::Dialect;

// Builds a SALECALL row with fixed original sid CD and code TEL, and an original date two days
// before the call date. The three change dates default to empty. The blanks in " Jo " and "Lee "
// show in the expected contact cell "Jo Lee ": the first name trimmed, the last name's trailing
// blank kept.
Row changedCall(const std::string& sid, core::Date dated, core::Date codeChanged, core::Date dateChanged = {},
                core::Date sidChanged = {}) {
    return {{"SALES_ID", sid},          {"CALL_TYPE", "APP"},       {"DATE", dated},
            {"ORIG_SID", "CD"},         {"ORIG_CODE", "TEL"},       {"ORIG_DATE", dated.addDays(-2)},
            {"CODE_CHG", codeChanged},  {"DATE_CHG", dateChanged},  {"SID_CHG", sidChanged},
            {"ACCT_NAME", "Acme"},      {"C_FIRST", " Jo "},        {"C_LAST", "Lee "}};
}

class Discrepancy : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        // The range is 1 to 29 February 2024, and both ends count. A code change on 1 February and
        // a date change on 29 February both qualify.
        o = {day(2024, 2, 1), day(2024, 2, 29)};
        const core::Date none;
        // Of D1's six calls only the first three give lines (rows 8 to 10). The fourth changed on
        // 31 January, before the range. The fifth is dated in March. The sixth has no change date
        // at all.
        addTables("D1", "Dock", "1", Dialect::Sql,
                  {{"MASTPER", {person("AB", "Ann", "Bell")}},
                   {"SALECALL",
                    {changedCall("AB", day(2024, 2, 10), day(2024, 2, 1)),                // code changed on D1
                     changedCall("AB", day(2024, 2, 11), none, day(2024, 2, 29)),         // date changed on D2
                     changedCall("ZZ", day(2024, 2, 12), none, none, day(2024, 2, 15)),   // sales person changed
                     changedCall("AB", day(2024, 2, 13), day(2024, 1, 31)),               // changed before D1
                     changedCall("AB", day(2024, 3, 5), day(2024, 2, 10)),                // dated after D2
                     changedCall("AB", day(2024, 2, 14), none)}}});                       // never changed
        const std::vector<Row> quayCalls{changedCall("AB", day(2024, 2, 20), day(2024, 2, 20))};
        // The trailing {"CODE_CHG"} gives this hotel a call table lacking that column, so its code
        // "D2" is the single message expected and it gives no line.
        addTables("D2", "Pier", "1", Dialect::Sql, {{"MASTPER", {}}, {"SALECALL", quayCalls}}, {"CODE_CHG"});
        // Quay has the same call with the column present. Its MASTPER is empty, so the expected
        // sales person is "Unknown Salesperson".
        addTables("D3", "Quay", "1", Dialect::Sql, {{"MASTPER", {}}, {"SALECALL", quayCalls}});
    }
    DiscrepancyOptions o;
};

TEST_F(Discrepancy, ChangedCallsOfTheRangeWithTheirChangeDates) {
    unit.SelectedLocCodes = {"D1", "D2", "D3"};
    runSalesCallDiscrepancy(unit, o, app);

    // The hotel lacking CODE_CHG is named by its code and skipped; the run goes on.
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"D2"});
    EXPECT_TRUE(screen.errors().empty());
    EXPECT_EQ(text("A2"), "Sales Call Discrepancy Report");
    EXPECT_EQ(text("A3"), "Date Range: 02/01/24 - 02/29/24");
    EXPECT_EQ(rowTexts(5, 1, 16),
              "HOTEL NAME|SID|SALES PERSON|ORIG|SALES ID||CALL||ORIG|CODE CHG||CURRENT|ORIG|DATE CHG|ACCOUNT NAME|"
              "CONTACT NAME");
    EXPECT_EQ(rowTexts(6, 1, 14), "|||SID|CHG DATE||CODE||CALL CODE|DATE||CALL DATE|CALL DATE|DATE");
    // The ORIG CALL DATE cell is two days before the call date, e.g. 02/10/24 gives 02/08/24. A
    // sid change fills only column E, as in row 10.
    const std::pair<int, std::string> rows[] = {
        // Empty change dates give empty cells; F, H and K stay empty.
        {8, "Dock|AB|Ann Bell|CD|||APP||TEL|02/01/24||02/10/24|02/08/24||Acme|Jo Lee "},
        {9, "Dock|AB|Ann Bell|CD|||APP||TEL|||02/11/24|02/09/24|02/29/24|Acme|Jo Lee "},
        {10, "Dock|ZZ|Unknown Salesperson|CD|02/15/24||APP||TEL|||02/12/24|02/10/24||Acme|Jo Lee "},
        {12, "Quay|AB|Unknown Salesperson|CD|||APP||TEL|02/20/24||02/20/24|02/18/24||Acme|Jo Lee "},
    };
    for (const auto& [row, expected] : rows) EXPECT_EQ(rowTexts(row, 1, 16), expected) << "row " << row;
    // Row 11 is the empty row between Dock's lines and Quay's line.
    EXPECT_EQ(rowTexts(11, 1, 16), "|||||||||||||||");
    // Nothing follows Quay's single line, as the skipped D2 gives none.
    EXPECT_EQ(text(13, 1), "");
}

TEST_F(Discrepancy, AResultWithoutTheChangeColumnTakesNothing) {
    // A result with just SALES_ID and DATE, so CODE_CHG cannot be found.
    ds::MemTable calls({{"SALES_ID", ds::FieldType::String}, {"DATE", ds::FieldType::Date}});
    calls.open();
    calls.appendRow({core::Value("AB"), core::Value(day(2024, 2, 10))});
    std::vector<DiscrepancyLine> lines;
    // A false return reports the missing column, and the lines vector is left untouched.
    EXPECT_FALSE(takeDiscrepancies(calls, TextLookup(), "Dock", o, lines));
    EXPECT_TRUE(lines.empty());
}

TEST_F(Discrepancy, EmptyDatesAskForTheZeroDate) {
    // The zero date is written as 1899-12-30 at both ends of the range, and the prefix stays
    // verbatim in front of the select.
    EXPECT_EQ(discrepancyStatement("#T 300000 ", {zeroDate(), zeroDate()}),
              "#T 300000 select acct_name, c_first, c_last, sales_id, call_type, code_chg, date_chg, sid_chg, "
              "\"DATE\", orig_date, orig_sid, orig_code  From SaleCall Where (\"date\" >= DATE '1899-12-30') AND "
              "(\"date\" <= DATE '1899-12-30')");
    // A call of the zero date whose change dates are empty qualifies then.
    ds::MemTable calls;
    for (const char* n : {"ACCT_NAME", "C_FIRST", "C_LAST", "SALES_ID", "CALL_TYPE", "ORIG_SID", "ORIG_CODE"})
        calls.addField({n, ds::FieldType::String});
    for (const char* n : {"CODE_CHG", "DATE_CHG", "SID_CHG", "DATE", "ORIG_DATE"})
        calls.addField({n, ds::FieldType::Date});
    calls.open();
    // Twelve default values, one per field, so every date and text in the row is empty.
    calls.appendRow(std::vector<core::Value>(12));
    std::vector<DiscrepancyLine> lines;
    // Per the comment above, a call on the zero date with empty change dates qualifies for the
    // zero-to-zero range.
    ASSERT_TRUE(takeDiscrepancies(calls, TextLookup(), "Dock", {zeroDate(), zeroDate()}, lines));
    ASSERT_EQ(lines.size(), 1u);
    // An empty change date gives empty text. Looking the sales person up in an empty TextLookup
    // gives "Unknown Salesperson".
    EXPECT_EQ(lines[0].codeChanged, "");
    EXPECT_EQ(lines[0].salesPerson, "Unknown Salesperson");
}

}  // namespace
}  // namespace reports::calls::testing
