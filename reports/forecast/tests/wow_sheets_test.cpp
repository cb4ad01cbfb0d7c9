// The sheets of the sales activity workbook, written from gathered rows.

#include <gtest/gtest.h>

#include "platform/workbook/workbook.h"
#include "reports/forecast/dero_wow.h"
#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/frame/excel/excel_output.h"

namespace reports::forecast::testing {
namespace {

// The rate is revenue divided by rooms, so callers pass more than zero rooms. The account name
// carries the room count so that rows can be told apart.
TopAccount account(const std::string& hotel, int64_t rooms, double revenue) {
    TopAccount a;
    a.hotelName = "Hotel " + hotel;
    a.hotelCode = hotel;
    a.accountName = "Account " + std::to_string(rooms);
    a.rooms = rooms;
    a.revenue = revenue;
    a.adr = revenue / double(rooms);
    return a;
}

// The creation date, 2 March 2024, lies inside the fixture's March period.
Agreement agreement(const std::string& hotel, int64_t rooms, double revenue) {
    Agreement a;
    a.hotelName = "Hotel " + hotel;
    a.hotelCode = hotel;
    a.accountName = "Account";
    a.created = day(2024, 3, 2);
    a.rooms = rooms;
    a.revenue = revenue;
    return a;
}

// The account name carries the row number. varAdr is stored exactly as given, so a test can
// compare it with a rate the sheet works out itself.
KeyAccount key(const std::string& hotel, int64_t rowNo, KeyYear thisYear, KeyYear lastYear, double varAdr = 0) {
    KeyAccount k;
    k.hotelCode = hotel;
    k.hotelName = "Hotel " + hotel;
    k.accountName = "Key " + std::to_string(rowNo);
    k.rowNo = rowNo;
    k.thisYear = thisYear;
    k.lastYear = lastYear;
    k.varAdr = varAdr;
    return k;
}

// Each test starts from the period 1–31 March 2024 with AP and TC ticked, and fills `data` before
// writing.
class WowSheetsTest : public ForecastFixture {
protected:
    void SetUp() override {
        ForecastFixture::SetUp();
        options.from = day(2024, 3, 1);
        options.to = day(2024, 3, 31);
        options.callCodes = {"AP", "TC"};
    }
    // Every call writes a new workbook from the current data and options, so a test can change
    // `data` and write again.
    wb::Workbook& write() {
        {
            // The inner block ends out's lifetime before the newest workbook is taken from screen.
            ExcelOutput out(app);
            writeWowWorkbook(out.workbook(), data, options);
        }
        return *screen.workbooks.back();
    }
    // This writes a fresh book on every call, so a sheet taken earlier belongs to an older book.
    wb::Worksheet& sheet(const char* name) { return write().sheets().item(name); }
    // An empty cell reads as null. empty() tells it apart from a zero or from blank text.
    static std::string text(wb::Worksheet& s, const std::string& cell) { return s.range(cell).value().toString(); }
    static double number(wb::Worksheet& s, const std::string& cell) { return s.range(cell).value().toDouble(); }
    static bool empty(wb::Worksheet& s, const std::string& cell) { return s.range(cell).value().isNull(); }

    WowData data;
    WowOptions options;
};

// With keyAccounts set there are seven sheets. Only the fourth changes with actuals: its name,
// title and rate column header follow it, while the arrival header stays. The last sheet, Key
// Accounts, is the active one.
TEST_F(WowSheetsTest, SevenSheetsInTabOrder) {
    for (bool actuals : {false, true}) {
        options.actuals = actuals;
        options.keyAccounts = true;
        wb::Workbook& book = write();
        std::vector<std::string> names;
        for (int i = 1; i <= book.sheetCount(); ++i) names.push_back(book.sheets().item(i).name());
        EXPECT_EQ(names, (std::vector<std::string>{"Activity Stats", "Top Accounts", "Key Accounts2",
                                                   actuals ? "Group Actuals" : "Top Inhouse Groups", "Groups Booked",
                                                   "New LNR ES Contracts", "Key Accounts"}));
        wb::Worksheet& groups = book.sheets().item(4);
        EXPECT_EQ(text(groups, "C1"), actuals ? "Group Actuals" : "Top Inhouse Groups");
        EXPECT_EQ(text(groups, "I5"), actuals ? "ACTUALS" : "NET");
        EXPECT_EQ(text(groups, "E5"), "ARRIVAL");
        EXPECT_EQ(book.activeSheet().name(), "Key Accounts");
    }
}

// A book that cannot be saved is never announced as finished: the save's
// failure ends the run before its last message.
TEST_F(WowSheetsTest, ABookThatCannotBeSavedIsNotAnnouncedAsFinished) {
    screen.saveWorkbooks = true;
    app.setOutputFolder(root / "gone");
    // The output folder is a path under root that the test itself creates nowhere.
    EXPECT_THROW(runDeroWow(unit, options, app), wb::SaveError);
    EXPECT_TRUE(screen.messages().empty());
}

// Five counts arrive for two hotels. XX is not ticked, so it gets no column: E6 stays empty. Rows
// alternate between no fill (row 6) and colour index 15 (row 7). The print area runs two rows past
// the last hotel row, ending at J9.
TEST_F(WowSheetsTest, ActivityRowsPerHotelWithEveryOtherShaded) {
    data.calls = {{"First", "F", "AP", 3}, {"First", "F", "TC", 0}, {"First", "F", "XX", 7}, {"Second", "S", "AP", 0},
                  {"Second", "S", "TC", 0}};
    wb::Worksheet& s = sheet("Activity Stats");
    EXPECT_EQ(text(s, "E1"), "Sales Activity Report");
    EXPECT_EQ(text(s, "E2"), "Date Range: 03/01/24 - 03/31/24");
    EXPECT_EQ(text(s, "A5"), "HOTEL");
    EXPECT_EQ(text(s, "C5"), "AP");
    EXPECT_EQ(text(s, "D5"), "TC");
    EXPECT_EQ(text(s, "A6"), "First");
    EXPECT_EQ(number(s, "C6"), 3);  // the unticked type leaves the count alone
    EXPECT_EQ(number(s, "D6"), 0);
    EXPECT_TRUE(empty(s, "E6"));
    EXPECT_EQ(text(s, "A7"), "Second");
    EXPECT_EQ(s.style(6, 1).interiorColorIndex, wb::xl::None);
    EXPECT_EQ(s.style(7, 15).interiorColorIndex, 15);
    EXPECT_EQ(s.pageSetup().printArea(), "A1:J9");
}

// Both hotels are named Twin but have different codes. The rows must match those written for each
// hotel alone, which shows that rows follow the code and not the name.
TEST_F(WowSheetsTest, ActivityRowOfEachSameNamedHotelAsWhenTickedAlone) {
    const std::vector<CallCount> first{{"Twin", "T1", "AP", 3}, {"Twin", "T1", "TC", 1}};
    const std::vector<CallCount> second{{"Twin", "T2", "AP", 5}, {"Twin", "T2", "TC", 0}};
    // Rows 6 and 7: hotel, AP and TC counts.
    const auto rowsOf = [&](const std::vector<CallCount>& calls) {
        data.calls = calls;
        wb::Worksheet& s = sheet("Activity Stats");
        std::vector<std::string> rows;
        for (const char* r : {"6", "7"})
            rows.push_back(text(s, std::string("A") + r) + "|" + text(s, std::string("C") + r) + "|" +
                           text(s, std::string("D") + r));
        return rows;
    };
    // Index 0 is the only hotel row when one hotel's counts are written alone.
    const std::string firstAlone = rowsOf(first)[0], secondAlone = rowsOf(second)[0];
    EXPECT_EQ(firstAlone, "Twin|3|1");
    EXPECT_EQ(secondAlone, "Twin|5|0");
    std::vector<CallCount> both = first;
    both.insert(both.end(), second.begin(), second.end());
    EXPECT_EQ(rowsOf(both), (std::vector<std::string>{firstAlone, secondAlone}));
}

// H1 has two accounts, in rows 6 and 7. Its total is in row 8: 60 rooms and 4000 revenue, at a
// rate of 4000 / 60 ≈ 66.67. Row 9 stays blank, and H2's block follows at rows 10 and 11. With
// yearToDate set, the header starts on 1 January and shows a four-digit year.
TEST_F(WowSheetsTest, TopAccountsBlocksWithTotals) {
    data.topAccounts = {account("H1", 40, 3000), account("H1", 20, 1000), account("H2", 10, 0)};
    options.yearToDate = true;
    wb::Worksheet& s = sheet("Top Accounts");
    EXPECT_EQ(text(s, "C2"), "Date Range: 01/01/2024 - 03/31/24");
    EXPECT_EQ(text(s, "E5"), "RM REV");
    EXPECT_EQ(text(s, "A6"), "Hotel H1");
    // 3000 / 40 = 75.
    EXPECT_EQ(number(s, "F6"), 75);
    EXPECT_EQ(text(s, "B8"), "Total");
    EXPECT_EQ(number(s, "D8"), 60);
    EXPECT_EQ(number(s, "E8"), 4000);
    EXPECT_DOUBLE_EQ(number(s, "F8"), 4000.0 / 60);
    EXPECT_TRUE(empty(s, "A9"));
    EXPECT_EQ(text(s, "A10"), "Hotel H2");
    EXPECT_EQ(text(s, "B11"), "Total");
    // H2 has zero revenue, so its total shows no rate. Its row rate is 0 / 10 = 0.
    EXPECT_TRUE(empty(s, "F11"));  // no revenue: no rate
    EXPECT_EQ(s.pageSetup().printArea(), "A1:J13");
}

// In house, H1's one group is in row 7 and its total in row 8. In the booked sheet, H2's
// placeholder is in row 10: it has no date and 0 rooms, and its total in row 11 has no rate.
TEST_F(WowSheetsTest, GroupSheetsRows) {
    TopGroup g;
    g.hotelName = "Hotel H1";
    g.hotelCode = "H1";
    g.bookName = "Friday Group";
    g.arrival = day(2024, 3, 1);
    g.departure = day(2024, 3, 4);
    g.definite = day(2024, 3, 15);
    g.los = 3;
    g.rooms = 30;
    g.revenue = 3000;
    g.adr = 100;
    g.status = "Definite";
    TopGroup none;
    none.hotelName = "Hotel H2";
    none.hotelCode = "H2";
    none.bookName = kNoGroupsBooked;
    data.inHouse = {g};
    data.booked = {g, none};
    wb::Workbook& book = write();
    wb::Worksheet& inHouse = book.sheets().item("Top Inhouse Groups");
    EXPECT_EQ(text(inHouse, "B7"), "Friday Group");
    // The arrival, 1 March 2024, fell on a Friday.
    EXPECT_EQ(text(inHouse, "E7"), "Fri");
    EXPECT_EQ(number(inHouse, "K7"), 3);
    EXPECT_EQ(number(inHouse, "H8"), 30);
    wb::Worksheet& booked = book.sheets().item("Groups Booked");
    EXPECT_EQ(text(booked, "E5"), "DEFINITE");
    EXPECT_EQ(number(booked, "F7"), 30);
    EXPECT_EQ(text(booked, "J7"), "Definite");
    EXPECT_EQ(text(booked, "B10"), kNoGroupsBooked);
    EXPECT_TRUE(empty(booked, "D10"));
    EXPECT_EQ(number(booked, "F10"), 0);
    EXPECT_EQ(text(booked, "B11"), "Total");
    EXPECT_TRUE(empty(booked, "H11"));
}

// There are two header rows, 5 and 6. The three agreements fill rows 7 to 9, and the total is in
// row 11. Rooms total 60 and revenue 6000, so the rate is 6000 / 60 = 100. With no agreements, the
// print area shrinks to A1:J9.
TEST_F(WowSheetsTest, AgreementsRowsAndTotal) {
    data.agreements = {agreement("H1", 10, 1000), agreement("H1", 20, 2000), agreement("H1", 30, 3000)};
    wb::Worksheet& s = sheet("New LNR ES Contracts");
    EXPECT_EQ(text(s, "D5"), "CREATE");
    EXPECT_EQ(text(s, "D6"), "DATE");
    for (int r = 7; r <= 9; ++r) EXPECT_EQ(text(s, "A" + std::to_string(r)), "Hotel H1");
    // The cell holds a date value, not text.
    EXPECT_EQ(s.range("D7").value().toDate(), day(2024, 3, 2));  // a short date, entered as typed
    EXPECT_EQ(text(s, "D11"), "Total");
    EXPECT_EQ(number(s, "G11"), 60);
    EXPECT_EQ(number(s, "I11"), 100);
    EXPECT_EQ(s.pageSetup().printArea(), "A1:J13");

    data.agreements = {};
    EXPECT_EQ(sheet("New LNR ES Contracts").pageSetup().printArea(), "A1:J9");
}

// H1's two accounts fill rows 6 and 7, with their total in row 8. H2's account is in row 10 with
// its total in row 11. H1's rooms rise from 100 to 120, giving 20. H2 had no production last year,
// so its rate and room variance cells stay empty.
TEST_F(WowSheetsTest, KeyAccountComparisonAcrossTwoHotels) {
    options.keyAccounts = true;
    data.keyAccounts = {key("H1", 1, {120, 600, 12000, 100.5, 0.2}, {100, 500, 9000, 91.5, 0.2}, 8),
                        key("H1", 2, {0, 600, 0, 0, 0}, {0, 500, 0, 0, 0}),
                        key("H2", 3, {10, 10, 1000, 100, 1}, {0, 0, 0, 0, 0})};
    wb::Workbook& book = write();
    wb::Worksheet& s = book.sheets().item("Key Accounts2");
    EXPECT_EQ(text(s, "C1"), "Key Accounts");
    EXPECT_EQ(text(s, "I4"), "LY");
    EXPECT_EQ(text(s, "B6"), "Key 1");
    // 100.5 − 91.5 = 9. The stored varAdr of 8 is not used on this sheet.
    EXPECT_DOUBLE_EQ(number(s, "N6"), 9.0);  // from the unrounded rates
    EXPECT_EQ(text(s, "B8"), "Total");
    EXPECT_EQ(number(s, "L8"), 20);
    EXPECT_TRUE(empty(s, "A9"));
    EXPECT_EQ(text(s, "B10"), "Key 3");
    EXPECT_EQ(text(s, "B11"), "Total");
    EXPECT_EQ(text(s, "C11"), " ");
    // This year H2 made 1000 from 10 rooms, a rate of 100.
    EXPECT_EQ(number(s, "F11"), 100);
    EXPECT_TRUE(empty(s, "J11"));  // no last-year production: no rate
    EXPECT_TRUE(empty(s, "L11"));
    EXPECT_EQ(s.pageSetup().printArea(), "A1:J13");

    // The summary: a hotel line where the hotel changes from the last agreement's, five-row blocks.
    wb::Worksheet& summary = book.sheets().item("Key Accounts");
    // The summary puts a shaded hotel line in row 7. Each account then takes a five-row block
    // starting with its number: rows 8, 13 and, after H2's line in row 18, row 19. An unset
    // modified date shows as 12/30/99. F11 shows the stored varAdr, 8.
    EXPECT_EQ(text(summary, "B2"), "Key Account Production Summary");
    EXPECT_EQ(text(summary, "B4"), "Date Range: 01/01/24 - 03/31/24");
    EXPECT_EQ(text(summary, "D6"), "Totals");
    EXPECT_EQ(text(summary, "A7"), "Hotel H1");
    EXPECT_EQ(summary.style(7, 10).interiorColorIndex, 15);
    EXPECT_EQ(text(summary, "A8"), "1");
    EXPECT_EQ(text(summary, "C8"), "Created On: 12/30/99");
    EXPECT_EQ(text(summary, "C11"), "Average Daily Rate");
    EXPECT_EQ(number(summary, "F11"), 8);
    EXPECT_EQ(summary.range("D12").numberFormat(), "#.0%");
    EXPECT_TRUE(summary.mergeArea(8, 2).has_value());
    EXPECT_EQ(text(summary, "A13"), "2");
    EXPECT_EQ(text(summary, "A18"), "Hotel H2");
    EXPECT_EQ(text(summary, "A19"), "3");
}

// H1 already has an agreement, so the summary starts account blocks at row 7 with no hotel line.
// Blocks fall at rows 7 and 12, and nothing follows at row 17.
TEST_F(WowSheetsTest, KeyAccountSummaryWithoutHotelLineForTheAgreementsHotel) {
    options.keyAccounts = true;
    data.agreements = {agreement("H1", 1, 1)};
    data.keyAccounts = {key("H1", 1, {}, {}), key("H1", 2, {}, {})};
    wb::Worksheet& s = sheet("Key Accounts");
    EXPECT_EQ(text(s, "A7"), "1");
    EXPECT_EQ(text(s, "A12"), "2");
    EXPECT_TRUE(empty(s, "A17"));
}

}  // namespace
}  // namespace reports::forecast::testing
