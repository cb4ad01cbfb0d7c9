// The new groups report on hotels listed in both dialects (each read through
// SQL): selection, catering, top N, order, and the sheet read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <string_view>

#include "platform/sql/database.h"
#include "reports/groups/new_groups_report.h"
#include "reports/groups/tests/group_fixture.h"

namespace reports::groups::testing {
namespace {

using schema::Dialect;

// The texts one after another, as the report's keys join them.
std::string concat(std::initializer_list<std::string_view> texts) {
    std::string all;
    for (std::string_view t : texts) all.append(t);
    return all;
}

// Builds one DAILYFB row for an event dated 2024-05-01, with the three A revenue columns at zero.
// Beverage and rent default to zero, so catering("2", 7) carries food only.
Row catering(const std::string& event, double food, double beverage = 0, double rent = 0) {
    return {{"EVENT_NO", event}, {"DATE", day(2024, 5, 1)}, {"FOOD_REV", food}, {"BEV_REV", beverage},
            {"RENT_REV", rent},  {"AFOOD_REV", 0.0},        {"ABEV_REV", 0.0},  {"ARENT_REV", 0.0}};
}

// Each test starts from GroupsFixture and the February 2024 booked range below. A group left at
// the fixture's book date falls inside that range, as the first test's shown date of 2024-02-10
// bears out.
class NewGroupsTest : public GroupsFixture {
protected:
    void SetUp() override {
        GroupsFixture::SetUp();
        // 2024 is a leap year, so the range covers all of February, 1 to 29.
        o.bookedFrom = day(2024, 2, 1);
        o.bookedTo = day(2024, 2, 29);
    }
    // A hotel with its own database, listed in `d`.
    void addHotel(const std::string& code, const std::string& name, Dialect d, std::vector<Row> groups,
                  std::vector<Row> fb = {}) {
        // The hotel's database is named by its code and holds the groups, the catering rows and
        // one sales person S1 whose first name is padded with spaces; the first test expects "Ann
        // Lee", trimmed.
        writeSql(code, {code}, {{"GROUPS", groups}, {"DAILYFB", fb}, {"MASTPER", {person("S1", " Ann ", "Lee")}}});
        listHotel(code, name, d, code);
    }
    // The rows view the texts of the list, kept until the next gathering.
    const std::vector<NewGroupRow>& gather(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        // Storing the list in gathered keeps alive the texts the rows view. The reference returned
        // holds only until the next gather replaces that member, so a test must not keep one
        // across two calls.
        gathered = gatherNewGroups(unit, o, {});
        return gathered.rows;
    }
    // Unlike gather, run drives the whole report through app, so its output is read back from the
    // screen's workbooks and messages.
    void run(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        runNewGroups(unit, o, app);
    }
public:
    // Public and static so the plain NewGroupOrder test can compare orders by event numbers; each
    // row's eventNo is copied into an owned string, in the rows' order.
    static std::vector<std::string> events(const std::vector<NewGroupRow>& rows) {
        std::vector<std::string> e;
        for (const auto& r : rows) e.emplace_back(r.eventNo);
        return e;
    }

protected:
    NewGroupsOptions o;
    NewGroupList gathered;
};

TEST_F(NewGroupsTest, SelectsBookedOrTurnedDefiniteAndShowsTheDateThatQualified) {
    // Only 1 and 2 qualify under the default definites-only, uncancelled choice: 1 by its book
    // date, 2 by its definite date. 3 has neither date in February, 4 is cancelled, 5 is
    // tentative, and 6 carries H2's code in H1's table, so the hotel condition drops it.
    addHotel("H1", "Alpha", Dialect::Sql,
             {group("1", "H1"),                                                              // booked in range
              group("2", "H1", {{"BOOK_DATE", day(2023, 12, 1)}, {"DEFDATE", day(2024, 2, 20)}}),  // turned definite
              group("3", "H1", {{"BOOK_DATE", day(2023, 12, 1)}}),                           // neither
              group("4", "H1", {{"CANCEL", "Y"}}),                                           // cancelled
              group("5", "H1", {{"STATUS", "T"}}),                                           // tentative
              group("6", "H2")});                                                            // another hotel's
    const auto rows = gather({"H1"});
    ASSERT_EQ(events(rows), (std::vector<std::string>{"1", "2"}));
    // The shown date is the one that let the row in: the book date for 1, the definite date
    // 2024-02-20 for 2.
    EXPECT_EQ(rows[0].shownDate, core::shortDate(day(2024, 2, 10)));
    EXPECT_EQ(rows[1].shownDate, core::shortDate(day(2024, 2, 20)));
    EXPECT_EQ(rows[0].salesPersonName, "Ann Lee");
    EXPECT_EQ(rows[0].statusWord, "Definite");
    // Rooms stay a text, and the adr of 100 comes from the fixture's default group.
    EXPECT_EQ(rows[0].rooms, "10");
    EXPECT_DOUBLE_EQ(rows[0].adr.toDouble(), 100.0);
}

TEST_F(NewGroupsTest, QuoteInSegmentFindsItsRows) {
    // The Xbase listing still reads through SQL. The quote in the segment is doubled in the
    // condition, so the filter matches group 1 only and keeps the statement whole.
    addHotel("H1", "Alpha", Dialect::Xbase, {group("1", "H1", {{"SEGMENT", "O'NE"}}), group("2", "H1")});
    o.segment = "O'NE";
    EXPECT_EQ(events(gather({"H1"})), std::vector<std::string>{"1"});
}

TEST_F(NewGroupsTest, RefusedMemoAndMissingArrivalDatesSendNothing) {
    addHotel("H1", "Alpha", Dialect::Sql, {group("1", "H1")});
    unit.SelectedLocCodes = {"H1"};
    // The semicolon makes the memo a second statement, which the run refuses with a message before
    // reading anything.
    o.memo = "; delete from groups";
    runNewGroups(unit, o, app);
    // Clearing the memo lets the second run fail on the dates alone: the arrival kind is chosen
    // with only its start date set.
    o.memo.clear();
    o.kind = DateKind::Arrival;
    o.arrivalFrom = day(2024, 5, 1);
    runNewGroups(unit, o, app);

    // Neither run opens a workbook, and each leaves one message, in the order run.
    EXPECT_TRUE(screen.workbooks.empty());
    const auto messages = screen.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("refused"), std::string::npos);
    EXPECT_EQ(messages[1], "Please Choose Dates for Report!");
    // The groups table still holds its one row, so the refused memo never ran.
    EXPECT_EQ(sql::Database(sqlFolder("H1")).query("select * from groups").rows.size(), 1u);
}

TEST_F(NewGroupsTest, CateringSumsEveryRowOfTheEventWhereverReturned) {
    // Event 1 has two catering rows: food 100 + 50 = 150, beverage 10 + 5 = 15, rent 0 + 300 =
    // 300. The catering row with an empty event number (999) must not reach the group that has
    // none.
    addHotel("H1", "Alpha", Dialect::Sql, {group("1", "H1"), group("2", "H1"), group("", "H1")},
             {catering("1", 100, 10), catering("2", 7), catering("1", 50, 5, 300), catering("", 999)});
    const auto rows = gather({"H1"});
    ASSERT_EQ(rows.size(), 3u);
    // Rows are matched by event number because this test fixes no order; catering indexes 0, 1 and
    // 2 hold food, beverage and rent.
    for (const auto& r : rows) {
        if (r.eventNo == "1") {
            EXPECT_DOUBLE_EQ(r.catering[0].toDouble(), 150);
            EXPECT_DOUBLE_EQ(r.catering[1].toDouble(), 15);
            EXPECT_DOUBLE_EQ(r.catering[2].toDouble(), 300);
        } else if (r.eventNo == "2") {
            EXPECT_DOUBLE_EQ(r.catering[0].toDouble(), 7);
        } else {
            EXPECT_TRUE(r.catering[0].isNull()) << "a group without event number gets no catering";
        }
    }
}

TEST_F(NewGroupsTest, TwoHotelsOfOneDatabaseEachGetTheirOwnGroupsAndCatering) {
    // One database holds both hotels' rows, listed once per dialect under each code. Each hotel
    // must get only the group and catering of its own code.
    writeSql("SHARED", {"H1", "H2"},
             {{"GROUPS", {group("1", "H1"), group("2", "H2")}},
              {"DAILYFB", {catering("1", 10), catering("2", 20)}},
              {"MASTPER", {person("S1", "Ann", "Lee")}}});
    listHotel("H1", "Alpha", Dialect::Sql, "SHARED");
    listHotel("H2", "Beta", Dialect::Xbase, "SHARED");
    const auto rows = gather({"H1", "H2"});
    ASSERT_EQ(rows.size(), 2u);
    // The joined texts have no separator: "Alpha" + "1" + "10" gives "Alpha110".
    EXPECT_EQ(concat({rows[0].hotelName, rows[0].eventNo, rows[0].catering[0].toString()}), "Alpha110");
    EXPECT_EQ(concat({rows[1].hotelName, rows[1].eventNo, rows[1].catering[0].toString()}), "Beta220");
}

TEST_F(NewGroupsTest, TopNReadsTheLargestThenDropsThoseArrivingOutsideAndOrdersRoomsAsText) {
    // A group of H1 with a chosen room block and arrival date.
    auto big = [](const std::string& e, int rooms, core::Date arrival) {
        return group(e, "H1", {{"RM_BLOCK", rooms}, {"ARR_DATE", arrival}});
    };
    addHotel("H1", "Alpha", Dialect::Sql,
             {big("a", 25, day(2024, 5, 10)), big("b", 100, day(2024, 5, 2)), big("c", 90, day(2024, 7, 1)),
              big("d", 10, day(2024, 5, 3))});
    // d, with 10 rooms, is the fourth largest, so a top of three leaves it out before the arrival
    // range is applied; the report then holds two rows, not three.
    o.topCount = 3;
    o.order = GroupOrder::TopRooms;
    o.netRooms = false;
    o.arrivalFrom = day(2024, 5, 1);
    o.arrivalTo = day(2024, 5, 31);
    // 100, 90 and 25 are read; 90 arrives outside the range; "100" sorts before "25".
    EXPECT_EQ(events(gather({"H1"})), (std::vector<std::string>{"b", "a"}));
}

TEST_F(NewGroupsTest, EqualKeysKeepTheirOrder) {
    // With tentatives on, the default order ranks Alpha's Definite rows 1 and 3 before its
    // Tentative 2, though 2 arrives between them. Beta's 4 comes after all of Alpha's rows.
    addHotel("H1", "Alpha", Dialect::Sql,
             {group("1", "H1", {{"ARR_DATE", day(2024, 5, 1)}, {"ACCT_NAME", "Same"}}),
              group("2", "H1", {{"ARR_DATE", day(2024, 5, 2)}, {"ACCT_NAME", "Same"}, {"STATUS", "T"}}),
              group("3", "H1", {{"ARR_DATE", day(2024, 5, 3)}, {"ACCT_NAME", "Same"}})});
    addHotel("H2", "Beta", Dialect::Xbase, {group("4", "H2", {{"ACCT_NAME", "Same"}})});
    o.tentatives = true;
    EXPECT_EQ(events(gather({"H1", "H2"})), (std::vector<std::string>{"1", "3", "2", "4"}));
    // In the account order every key is "Same", so rows keep the order they were gathered in: the
    // hotel ticked first, H2, then H1's rows in table order.
    o.order = GroupOrder::AccountOnly;
    EXPECT_EQ(events(gather({"H2", "H1"})), (std::vector<std::string>{"4", "1", "2", "3"}));
}

TEST_F(NewGroupsTest, GroupedSheetSubTotalsEachHotelAndClosesWithTheLast) {
    // Alpha's three groups fill rows 8 to 10, with its subtotal on 11 and a blank row 12. Beta's
    // two groups fill 13 and 14, with its total on 15.
    addHotel("H1", "Alpha", Dialect::Sql, {group("1", "H1"), group("2", "H1"), group("3", "H1")},
             {catering("1", 100)});
    addHotel("H2", "Beta", Dialect::Xbase, {group("4", "H2", {{"WASH_RMS", 5}}), group("5", "H2")});
    run({"H1", "H2"});
    ASSERT_EQ(screen.workbooks.size(), 1u);
    for (int r : {8, 9, 10, 13, 14}) EXPECT_FALSE(text(r, 1).empty()) << r;
    EXPECT_EQ(text("A8"), "Alpha");
    // The subtotal label sits in F for each hotel but the last, whose total line puts it in L.
    EXPECT_EQ(text("F11"), "TOTAL");
    // Three groups at the default 10 rooms give 30. Beta's 15 is group 4's WASH_RMS of 5 plus 10,
    // matching the "NET Rooms" heading in F5.
    EXPECT_EQ(number(11, 17), 30);   // Q: rooms
    EXPECT_EQ(number(11, 25), 100);  // Y: food
    EXPECT_EQ(text("A12"), "");
    EXPECT_EQ(text("A13"), "Beta");
    EXPECT_EQ(text("L15"), "TOTAL");
    EXPECT_EQ(number(15, 17), 15);
    EXPECT_EQ(text("K8"), "g1@x.com");
    EXPECT_EQ(text("F2"), "New Group Report");
    EXPECT_EQ(text("F4"), "Definites");
    EXPECT_EQ(text("F5"), "NET Rooms");
    EXPECT_EQ(text("N6"), "BOOKED or");
    // Column AK of the header row stays empty.
    EXPECT_EQ(text("AK7"), "");
}

TEST_F(NewGroupsTest, SameNamedHotelsEachKeepTheirRowsAndSubTotalInEveryOrder) {
    // Two hotels named "Twin" whose groups interleave in every hotel order when
    // the name alone decides: statuses, arrival dates and rooms alternate.
    const auto groupOf = [](const char* event, const char* loc, const char* status, int arrival, int rooms) {
        // Each group sets status, May arrival day and WASH_RMS, so T1 and T2 alternate in status
        // (D, T), in arrival (days 1 to 4) and in rooms.
        return group(event, loc, {{"STATUS", status}, {"ARR_DATE", day(2024, 5, arrival)}, {"WASH_RMS", rooms}});
    };
    addHotel("T1", "Twin", Dialect::Sql, {groupOf("1", "T1", "D", 1, 10), groupOf("2", "T1", "T", 3, 20)});
    addHotel("T2", "Twin", Dialect::Xbase, {groupOf("3", "T2", "D", 2, 5), groupOf("4", "T2", "T", 4, 40)});
    o.tentatives = true;
    // Hotel, sales person, rooms, room revenue, food and event of each row and subtotal.
    const auto blocksOf = [&](std::vector<std::string> codes) {
        run(std::move(codes));
        // Rows 8 to 30 are read as blocks, each ending in a subtotal, over columns A, D, Q, S, Y
        // and AF.
        return sheetBlocks(8, 30, {1, 4, 17, 19, 25, 32});
    };
    for (GroupOrder order : {GroupOrder::SalesPersonStatus, GroupOrder::StatusSalesPerson, GroupOrder::ArrivalDate,
                             GroupOrder::TopRooms}) {
        SCOPED_TRACE(int(order));
        o.order = order;
        // In the top order, 5 exceeds each hotel's two groups, so the top count cuts nothing and
        // the blocks stay comparable with the other orders.
        o.topCount = order == GroupOrder::TopRooms ? 5 : 0;
        std::vector<std::vector<std::string>> alone;
        for (const char* code : {"T1", "T2"}) {
            // Each hotel run alone gives its own block of two groups and a subtotal, the reference
            // for the combined run.
            const auto own = blocksOf({code});
            ASSERT_EQ(own.size(), 1u) << code;
            ASSERT_EQ(own.front().size(), 3u) << code;  // two groups and the subtotal
            alone.push_back(own.front());
        }
        // By name, then code, whichever is ticked first.
        EXPECT_EQ(blocksOf({"T2", "T1"}), alone);
    }
}

TEST_F(NewGroupsTest, AccountOnlySheetIsOneListWithOneTotal) {
    // Five groups across two hotels form one list on rows 8 to 12 with no hotel subtotals; the
    // single total on row 13 sums 5 × 10 = 50 rooms.
    addHotel("H1", "Alpha", Dialect::Sql, {group("1", "H1"), group("2", "H1"), group("3", "H1")});
    addHotel("H2", "Beta", Dialect::Xbase, {group("4", "H2"), group("5", "H2")});
    o.order = GroupOrder::AccountOnly;
    run({"H1", "H2"});
    for (int r = 8; r <= 12; ++r) {
        EXPECT_FALSE(text(r, 6).empty()) << r;
        EXPECT_EQ(text(r, 11), "") << "no contacts in the account layout";
    }
    EXPECT_EQ(text("L13"), "TOTAL");
    EXPECT_EQ(number(13, 17), 50);
    // The EMAIL heading stays in K7 while every cell under it is empty.
    EXPECT_EQ(text("K7"), "EMAIL");
}

TEST_F(NewGroupsTest, NoHotelAndNoGroupSheets) {
    // With no hotel ticked, the sheet still closes with a zero total on row 8.
    run({});
    EXPECT_EQ(text("L8"), "TOTAL");
    EXPECT_EQ(text("Q8"), "0");
    EXPECT_EQ(text("S8"), "0");

    // The only group was booked in 2023, outside February, so Alpha shows one "No New Groups" row
    // with zero food before its total on row 9.
    addHotel("H1", "Alpha", Dialect::Sql, {group("1", "H1", {{"BOOK_DATE", day(2023, 1, 1)}})});
    run({"H1"});
    EXPECT_EQ(text("A8"), "Alpha");
    EXPECT_EQ(text("D8"), "No New Groups");
    EXPECT_EQ(number(8, 25), 0);
    EXPECT_EQ(text("L9"), "TOTAL");
    EXPECT_EQ(text("Q9"), "0");
}

// The key of an order is its pieces joined into one text, the hotel's code
// after its name: a hotel whose pieces begin another hotel's, pieces that split
// differently and two hotels of one name order as the joined texts do, in every
// order, equal keys keeping their place.
TEST(NewGroupOrder, OrdersAsTheJoinedKeyTexts) {
    struct Hotel {
        const char *region, *sortOrder, *name, *code;
    };
    // The hotels make joined keys nest or collide. "Ab" starts with H2's "A". H3's empty sort
    // order and name "1A" join to "011A", just as H2's "1" and "A" do. H0 repeats H2's region,
    // sort order and name, so only the code after the name parts separates them. H4 sits in
    // another region.
    const Hotel hotels[] = {{"01", "1", "Ab", "H1"}, {"01", "1", "A", "H2"}, {"01", "", "1A", "H3"},
                            {"02", "", "A", "H4"},   {"01", "1", "A", "H0"}};  // the last the second's namesake
    // People, words and texts hold repeats and empty texts so that equal keys occur; "1", "10" and
    // "9" order as text, not as numbers.
    const char* people[] = {"bc", "Ann", "", "b", "Ann"};
    const char* words[] = {"Definite", "", "Tentative"};
    const char* texts[] = {"1", "10", "9", "", "b"};
    std::vector<NewGroupRow> rows;
    std::deque<std::string> numbers;  // the event numbers the rows view
    for (size_t h = 0; h < std::size(hotels); ++h)
        for (size_t i = 0; i < 6; ++i) {
            NewGroupRow r;
            r.region = hotels[h].region;
            r.sortOrder = hotels[h].sortOrder;
            r.hotelName = hotels[h].name;
            r.hotelCode = hotels[h].code;
            r.salesPersonName = people[(h + i) % std::size(people)];
            r.statusWord = words[i % std::size(words)];
            // The same text serves as arrival date and rooms, so both orders compare them as
            // strings.
            r.arrivalDate = r.rooms = texts[(h * 3 + i) % std::size(texts)];
            r.accountName = people[i % std::size(people)];
            // A deque's emplace_back never moves earlier elements, so each eventNo keeps viewing
            // its number while more are added; a vector could reallocate under the earlier views.
            // Numbers run "0" to "29", one per row (5 hotels × 6).
            r.eventNo = numbers.emplace_back(std::to_string(rows.size()));
            rows.push_back(r);
        }
    // Each order is paired with the key it must sort by: the hotel parts, then its own fields. The
    // account order uses the account name alone, and the top order skips region and sort order.
    const std::pair<GroupOrder, std::string (*)(const NewGroupRow&)> orders[] = {
        {GroupOrder::SalesPersonStatus,
         [](const NewGroupRow& r) {
             return concat({r.region, r.sortOrder, r.hotelName, r.hotelCode, r.salesPersonName, r.statusWord});
         }},
        {GroupOrder::StatusSalesPerson,
         [](const NewGroupRow& r) {
             return concat({r.region, r.sortOrder, r.hotelName, r.hotelCode, r.statusWord, r.salesPersonName});
         }},
        {GroupOrder::ArrivalDate,
         [](const NewGroupRow& r) {
             return concat({r.region, r.sortOrder, r.hotelName, r.hotelCode, r.arrivalDate});
         }},
        {GroupOrder::AccountOnly, [](const NewGroupRow& r) { return concat({r.accountName}); }},
        {GroupOrder::TopRooms, [](const NewGroupRow& r) { return concat({r.hotelName, r.hotelCode, r.rooms}); }},
    };
    for (const auto& [order, joined] : orders) {
        std::vector<NewGroupRow> expected = rows;
        // stable_sort keeps equal keys in their original order, which orderNewGroupRows must
        // reproduce.
        std::stable_sort(expected.begin(), expected.end(),
                         [&](const NewGroupRow& a, const NewGroupRow& b) { return joined(a) < joined(b); });
        // In two parts, as two hotels' rows come.
        std::vector<std::vector<NewGroupRow>> parts{{rows.begin(), rows.begin() + 10}, {rows.begin() + 10, rows.end()}};
        // The two parts go in as gathered lists and must come out as one list in the expected
        // event order.
        EXPECT_EQ(NewGroupsTest::events(orderNewGroupRows(parts, order)), NewGroupsTest::events(expected)) << int(order);
    }
}

}  // namespace
}  // namespace reports::groups::testing
