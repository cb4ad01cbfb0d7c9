// The sales call report and the call counts of its tab, on hotels written in
// both dialects; the sheets read back from the workbook model.

#include <gtest/gtest.h>

#include "reports/calls/call_report.h"
#include "reports/calls/call_stats6.h"
#include "reports/calls/tests/list_fixture.h"

namespace reports::calls::testing {
namespace {

using schema::Dialect;

// The posted date is always the day after the call date, e.g. a call on 01/05/24 shows 01/06/24
// under DATE POSTED.
Row saleCall(const std::string& sid, const std::string& type, core::Date dated, const std::string& memo = {}) {
    return {{"SALES_ID", sid}, {"CALL_TYPE", type}, {"DATE", dated},  {"POSTED_ON", dated.addDays(1)},
            {"ACCT_NAME", "Acme"}, {"C_FIRST", "Jo"},   {"C_LAST", "Lee"}, {"C_PHONE", "555-0100"},
            {"MEMO", memo}};
}
// Takes the row by value, so the original is untouched. Calls nest to set several columns, as in
// addHarbor.
Row with(Row r, const std::string& column, const core::Value& v) {
    r[column] = v;
    return r;
}

// The blanks around " Ann " and "Bell " let the tests show that the sheet prints them trimmed, as
// "AB-Ann Bell".
std::vector<Row> people() { return {person("AB", " Ann ", "Bell "), person("CD", "Carl", "Dunn")}; }
std::vector<Row> types() { return {callType("APP", 1), callType("TEL", 1)}; }

TEST(SalesCallCondition, FiltersOnlyWhatIsTypedAndQuotesIt) {
    SalesCallOptions o;
    o.from = core::Date::fromYmd(2024, 1, 1);
    o.to = core::Date::fromYmd(2024, 3, 31);
    // The date clause leads every expected condition, and each case only varies what follows it.
    const std::string range = "Where (\"date\" >= DATE '2024-01-01') AND (\"date\" <= DATE '2024-03-31')";
    struct Case {
        std::string best, person, lead;
        CallOrder order;
        ConditionScope scope;
        std::string tail;
    } cases[] = {
        {"", "", "", CallOrder::DateThenPerson, ConditionScope::CallList, " Order By \"DATE\", Sales_Id"},
        {"", "", "", CallOrder::PersonThenDate, ConditionScope::CallList, " Order By Sales_Id, \"DATE\""},
        // Blank-only texts add nothing; others go in as typed, blanks included.
        {"  ", " AB", "   ", CallOrder::DateThenPerson, ConditionScope::CallList,
         " AND (sales_id = ' AB') Order By \"DATE\", Sales_Id"},
        {"YES", "AB", "O'K", CallOrder::PersonThenDate, ConditionScope::CallList,
         " AND (u_code4 = 'YES') AND (sales_id = 'AB') AND (lead = 'O''K') Order By Sales_Id, \"DATE\""},
        // The counts take neither the sales person nor an order.
        {"YES", "AB", "WEB", CallOrder::DateThenPerson, ConditionScope::CallCounts,
         " AND (u_code4 = 'YES') AND (lead = 'WEB')"},
    };
    // All four fields are set in every case, so nothing carries over from the case before.
    for (const Case& c : cases) {
        o.bestFaceToFace = c.best;
        o.salesPerson = c.person;
        o.leadSource = c.lead;
        o.order = c.order;
        EXPECT_EQ(salesCallCondition(o, c.scope), range + c.tail) << c.best << "/" << c.person << "/" << c.lead;
    }
    // The prefix (10 characters) plus "select * From SaleCall " (23 characters) makes the 33
    // checked; the condition after it is not compared here.
    EXPECT_EQ(salesCallStatement("#T 300000 ", o, ConditionScope::CallCounts).substr(0, 33),
              "#T 300000 select * From SaleCall ");
}

TEST(MemoCell, RowHeightFollowsLengthAndLongMemosAreCut) {
    // Memos of up to 200 characters keep height 28. Height grows from 201 characters (30) and
    // stops at 375 from 3650 characters on, however long the memo.
    const std::pair<size_t, double> heights[] = {{0, 28}, {200, 28}, {201, 30}, {1000, 110}, {3649, 374},
                                                 {3650, 375}, {100000, 375}};
    for (const auto& [length, height] : heights) EXPECT_EQ(memoRowHeight(length), height) << length;

    // Long memos are cut to 32767 characters.
    EXPECT_EQ(memoCellText(std::string(40000, 'm')).size(), 32767u);
    EXPECT_EQ(memoCellText("short memo"), "short memo");
    // A character beyond the basic plane counts twice and is never split.
    const std::string clef = "\xF0\x9D\x84\x9E";
    // Keeping the 4-byte character would bring the count to 32768, one over 32767. So the cut
    // drops it whole, together with the "x" after it.
    const std::string cut = memoCellText(std::string(32766, 'm') + clef + "x");
    EXPECT_EQ(cut, std::string(32766, 'm'));
}

class CallReportTest : public ListsFixture {
protected:
    void SetUp() override {
        ListsFixture::SetUp();
        o.from = day(2024, 1, 1);
        o.to = day(2024, 3, 31);
    }
    // Harbor has four calls. AB's APP call on Jan 5 has a 200-character memo, U_CODE4 YES and a
    // trace date. CD's TEL call on Jan 3 has a 201-character memo and lead O'K. ZZ's call uses
    // type XXX, which is not in SALECODE, with a 3650-character memo. AB's Dec 31 call lies before
    // the range.
    void addHarbor(Dialect d = Dialect::Sql) {
        addTables("H1", "Harbor", "1", d,
                  {{"MASTPER", people()},
                   {"SALECODE", types()},
                   {"SALECALL",
                    {with(with(saleCall("AB", "APP", day(2024, 1, 5), std::string(200, 'a')), "U_CODE4", "YES"),
                          "TRACE", day(2024, 2, 1)),
                     with(saleCall("CD", "TEL", day(2024, 1, 3), std::string(201, 'b')), "LEAD", "O'K"),
                     saleCall("ZZ", "XXX", day(2024, 2, 1), std::string(3650, 'c')),
                     saleCall("AB", "TEL", day(2023, 12, 31))}}});
    }
    void addHotelWithOneCall(const std::string& code, const std::string& name, Dialect d = Dialect::Sql) {
        addTables(code, name, "1", d,
                  {{"MASTPER", people()}, {"SALECODE", types()}, {"SALECALL", {saleCall("AB", "APP", day(2024, 3, 31))}}});
    }
    // The same options are kept between runs, so a test can change one field and run again.
    void run(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        runCallReport(unit, o, app);
    }
    wb::Worksheet& s() { return lastSheet(); }
    SalesCallOptions o;
};

// Harbor lists Jan 3, Jan 5 and Feb 1 at rows 7, 9 and 11, each with a memo row beneath it. Row 13
// separates Harbor from Lagoon at row 14.
TEST_F(CallReportTest, CallRowsOverMemoRowsWithSeparatorsBetweenHotels) {
    addHarbor();
    addHotelWithOneCall("X3", "Xbase", Dialect::Xbase);
    addHotelWithOneCall("H2", "Lagoon");
    run({"H1", "X3", "H2"});

    EXPECT_EQ(screen.messages(), std::vector<std::string>{"All Finished!"});
    EXPECT_EQ(screen.beeps(), 1);
    EXPECT_FALSE(screen.hourglass());
    EXPECT_EQ(text("E1"), "Sales Call Report");
    EXPECT_EQ(text("E2"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(rowTexts(5, 1, 10),
              "HOTEL|CALL DATE|DATE POSTED|SALES PERSON|CALL TYPE|ACCOUNT|FIRST NAME|LAST NAME|PHONE|TRACE");

    // Ordered by date; row 6 stays empty; the xBase hotel gives nothing.
    EXPECT_EQ(rowTexts(6, 1, 10), "|||||||||");
    EXPECT_EQ(rowTexts(7, 1, 5), "Harbor|01/03/24|01/04/24|CD-Carl Dunn|TEL-Type TEL");
    EXPECT_EQ(rowTexts(9, 1, 10), "Harbor|01/05/24|01/06/24|AB-Ann Bell|APP-Type APP|Acme|Jo|Lee|555-0100|02/01/24");
    EXPECT_EQ(rowTexts(11, 4, 5), "ZZ-Unknown Sales Person|XXX-Unknown Call Type");
    EXPECT_EQ(s().cells(7, 1).interior().colorIndex(), 15);
    EXPECT_EQ(s().cells(7, 10).interior().colorIndex(), 15);

    // Memo rows: B:H merged, the memo in B, the height by its length.
    EXPECT_TRUE(s().cells(8, 8).mergeCells());
    EXPECT_EQ(text(8, 2), std::string(201, 'b'));
    // Row 8 holds the 201-character memo (30), row 10 the 200-character one (28) and row 12 the
    // 3650-character one (375). Row 15 is Lagoon's empty memo (28).
    const std::pair<int, double> memoRows[] = {{8, 30}, {10, 28}, {12, 375}, {15, 28}};
    for (const auto& [row, height] : memoRows) EXPECT_EQ(s().cells(row, 1).rowHeight(), height) << row;

    // A thin coloured row before the next hotel.
    EXPECT_EQ(s().cells(13, 1).rowHeight(), 8);
    // Colour 25 reaches column 46 but not 47. Column 47 matches row 20, which is not a separator.
    EXPECT_EQ(s().cells(13, 46).interior().colorIndex(), 25);
    EXPECT_EQ(s().cells(13, 47).interior().colorIndex(), s().cells(20, 47).interior().colorIndex());
    EXPECT_EQ(rowTexts(14, 1, 2), "Lagoon|03/31/24");
    EXPECT_EQ(s().pageSetup().printArea(), "A1:J17");
    EXPECT_EQ(s().pageSetup().printTitleRows(), "$1:$5");
    EXPECT_EQ(s().pageSetup().zoom(), 80);
}

TEST_F(CallReportTest, TypedValuesFilterAndTitleTheSheet) {
    addHarbor();
    // A typed quote finds the call whose lead holds it.
    o.leadSource = "O'K";
    run({"H1"});
    EXPECT_EQ(text(7, 4), "CD-Carl Dunn");
    EXPECT_EQ(text(9, 1), "");
    // The lead source puts no line into the title block.
    EXPECT_EQ(text("E3"), "");

    o.leadSource.clear();
    o.bestFaceToFace = "YES";
    o.salesPerson = "AB";
    // Only AB's Jan 5 call has U_CODE4 YES, so it is the single row. Best face to face takes E3,
    // which pushes the sales person line to E4.
    run({"H1"});
    EXPECT_EQ(text("E3"), "Best Face to Face Calls");
    EXPECT_EQ(text("E4"), "Sales Person: AB");
    EXPECT_EQ(text(7, 2), "01/05/24");
    EXPECT_EQ(text(9, 1), "");

    // Blanks only: no condition, yet the option line.
    o.bestFaceToFace.clear();
    o.salesPerson = "  ";
    o.order = CallOrder::PersonThenDate;
    run({"H1"});
    // With best face to face cleared, the sales person line moves up to E3 and keeps the blanks as
    // typed.
    EXPECT_EQ(text("E3"), "Sales Person:   ");
    // PersonThenDate orders the rows AB, CD, ZZ. AB's Dec 31 call is still out of range.
    EXPECT_EQ(text(7, 4), "AB-Ann Bell");
    EXPECT_EQ(text(9, 4), "CD-Carl Dunn");
    EXPECT_EQ(text(11, 4), "ZZ-Unknown Sales Person");
}

TEST_F(CallReportTest, HotelsOfOneNameFollowWithoutSeparatorAndEmptyRunsHaveTheFrame) {
    addHotelWithOneCall("H1", "Twin");
    addHotelWithOneCall("H2", "Twin");
    run({"H1", "H2"});
    // The second hotel of the same name follows at row 9, right after row 8 (the first hotel's
    // memo), so no separator row comes between them.
    EXPECT_EQ(text(7, 1), "Twin");
    EXPECT_EQ(text(9, 1), "Twin");
    EXPECT_EQ(s().pageSetup().printArea(), "A1:J12");

    o.from = day(2025, 1, 1);
    o.to = day(2025, 1, 31);
    // A 2025 range finds no call, yet the header stays at row 5 and the print area shrinks to
    // A1:J8.
    run({"H1", "H2"});
    EXPECT_EQ(text(7, 1), "");
    EXPECT_EQ(s().pageSetup().printArea(), "A1:J8");
    EXPECT_EQ(text("A5"), "HOTEL");
}

class CallStats6Test : public CallReportTest {
protected:
    // Reuses CallReportTest's hotels and options but writes the per-person call counts instead of
    // the call list.
    void run(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        runCallStats6(unit, o, app);
    }
};

TEST_F(CallStats6Test, OneRowPerSalesPersonWithSeparatorsAndRegionGaps) {
    // Nothing gathered before it: the empty hotel shows "No Sales Persons".
    addTables("H2", "Bay", "1", Dialect::Sql, {{"MASTPER", {}}, {"SALECODE", {}}, {"SALECALL", {}}});
    addTables("H1", "Harbor", "1", Dialect::Sql,
              {{"MASTPER", {person("AB", "Ann", "Bell"), person("CD", "Carl", "Dunn"), person("ab", "Al", "Low")}},
               {"SALECODE", types()},
               {"SALECALL",
                {saleCall("AB", "APP", day(2024, 1, 5)), saleCall("AB", "TEL", day(2024, 2, 5)),
                 saleCall("AB", "LUN", day(2024, 2, 6)), saleCall("ZZ", "TEL", day(2024, 2, 1)),
                 saleCall("CD", "TEL", day(2024, 4, 1))}}});
    // An xBase hotel without its call table shows an empty row; one with it shows nothing.
    addTables("X3", "Xanadu", "1", Dialect::Xbase, {{"MASTPER", people()}});
    addHotelWithOneCall("X4", "Xbase", Dialect::Xbase);
    // Two sales person rows of one id both count the call, on one sheet row.
    addTables("H5", "Delta", "2", Dialect::Sql,
              {{"MASTPER", {person("AB", "Al", "One"), person("AB", "Al", "Two")}},
               {"SALECODE", types()},
               {"SALECALL", {saleCall("AB", "APP", day(2024, 1, 9))}}});
    // A later hotel without people or calls gets no row.
    addTables("H6", "Empty", "1", Dialect::Sql, {{"MASTPER", {}}, {"SALECODE", {}}, {"SALECALL", {}}});
    // Harbor's AB counts 3, including the LUN call missing from SALECODE. CD's April call is out
    // of range, so CD counts 0. ZZ has no MASTPER row and still gets one row with its call. Delta
    // is in region "2", and its row 20 follows the empty rows 14 to 19. H6, last and empty, adds
    // nothing.
    run({"H2", "H1", "X3", "X4", "H5", "H6"});

    EXPECT_TRUE(screen.messages().empty());
    EXPECT_EQ(text("A2"), "Sales Call Stat Report");
    EXPECT_EQ(text("A3"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(text("E4"), "Total");
    EXPECT_EQ(text("E5"), "Calls");
    const std::pair<int, std::string> rows[] = {
        {6, "H2||No Sales Persons|0"},
        {8, "Harbor|AB|Ann Bell|3"},
        {9, "Harbor|CD|Carl Dunn|0"},
        {10, "Harbor|ZZ|Unknown Salesperson|1"},
        // Lower case sorts after upper case.
        {11, "Harbor|ab|Al Low|0"},
        {13, "Xanadu|| |0"},
        {20, "Delta|AB|Al Two|1"},
    };
    for (const auto& [row, expected] : rows) {
        // The sid in column 3 is trimmed before comparing, and the count in column 5 is read as a
        // number. That is why row 9 reads "0" here, though the cell shows empty.
        std::string got = text(row, 1) + "|" + core::trimmed(text(row, 3)) + "|" + text(row, 4) + "|" +
                          core::formatNumber(number(row, 5));
        EXPECT_EQ(got, expected) << "row " << row;
    }
    for (int row : {7, 12}) {
        // Rows 7 and 12 are the thin separators after H2 and after Harbor.
        EXPECT_EQ(s().cells(row, 1).rowHeight(), 5) << row;
        EXPECT_EQ(s().cells(row, 6).interior().colorIndex(), 15) << row;
    }
    for (int row = 14; row < 20; ++row) EXPECT_EQ(rowTexts(row, 1, 5), "||||") << row;
    EXPECT_EQ(text(21, 1), "");
    // "#" shows a count of 0 as empty.
    EXPECT_EQ(s().cells(9, 5).numberFormat(), "#");
}

TEST_F(CallStats6Test, HotelsOfOneNameKeepTheirOwnRows) {
    addHotelWithOneCall("H1", "Twin");
    addHotelWithOneCall("H2", "Twin");
    run({"H1", "H2"});
    std::vector<double> calls;
    for (int row = 6; row < 40; ++row)
        if (text(row, 1) == "Twin" && core::trimmed(text(row, 3)) == "AB") calls.push_back(number(row, 5));
    EXPECT_EQ(calls, (std::vector<double>{1, 1}));
}

}  // namespace
}  // namespace reports::calls::testing
