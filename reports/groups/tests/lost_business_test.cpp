// The lost business report on hotels listed in both dialects (each read
// through SQL): the arrival window of the group e-mails, the code
// descriptions, the placeholder and the totals in the sheet.

#include <gtest/gtest.h>

#include "platform/sql/tests/older_server.h"
#include "reports/groups/lost_business.h"
#include "reports/groups/tests/group_fixture.h"

namespace reports::groups::testing {
namespace {

using schema::Dialect;

// The row is dated 2024-03-15, inside the March range that SetUp sets. It carries 10 rooms by
// default, a rate of 150.5 and room revenue of 1500.4.
Row lost(const std::string& event, const std::string& code, const std::string& email, int rooms = 10) {
    return {{"EVENT_NO", event}, {"LOST_CODE", code},  {"EMAIL", email},     {"DATE", day(2024, 3, 15)},
            {"SALES_ID", "S1"},  {"ACCT_NAME", "Acme"}, {"ROOMS", rooms},    {"ADR", 150.5},
            {"RM_REV", 1500.4},  {"FOOD_REV", 200.0},  {"BEV_REV", 50.0},   {"RM_RENT", 25.0}};
}

class LostBusinessTest : public GroupsFixture {
protected:
    void SetUp() override {
        GroupsFixture::SetUp();
        // Every test gathers or runs over 2024-03-01 to 2024-03-31 unless it changes o itself.
        o.from = day(2024, 3, 1);
        o.to = day(2024, 3, 31);
    }
    std::vector<LostRow> gather(std::vector<std::string> codes) {
        // Selection is replaced on each call, so gather can run repeatedly with different hotel
        // lists.
        unit.SelectedLocCodes = std::move(codes);
        return gatherLostBusiness(unit, o);
    }
    LostBusinessOptions o;
};

TEST_F(LostBusinessTest, GroupEmailComesFromGroupsArrivingWithinSixtyDays) {
    // 2024-03-01 less 60 days is 2024-01-01; 2024-03-31 plus 60 days is 2024-05-30.
    writeSql("H1", {"H1"},
             {{"LOSTBUS",
               {lost("E1", "PR", "own1"), lost("E2", "PR", "own2"), lost("E3", "PR", "own3"),
                lost("E4", "PR", "own4"), lost("E5", "PR", "own5"), lost("", "PR", "own6"),
                lost("E9", "PR", "own7")}},
              {"GROUPS",
               {group("E1", "H1", {{"ARR_DATE", day(2024, 1, 1)}, {"EMAIL", "g1"}}),
                group("E2", "H1", {{"ARR_DATE", day(2023, 12, 31)}, {"EMAIL", "g2"}}),
                group("E3", "H1", {{"ARR_DATE", day(2024, 5, 30)}, {"EMAIL", "g3"}}),
                group("E4", "H1", {{"ARR_DATE", day(2024, 5, 31)}, {"EMAIL", "g4"}}),
                group("E5", "H1", {{"ARR_DATE", day(2024, 4, 1)}, {"EMAIL", ""}}),
                group("", "H1", {{"ARR_DATE", day(2024, 4, 1)}, {"EMAIL", "nobody"}})}},
              {"LOSTCODE", {{{"LOST_CODE", "PR"}, {"LOST_DESC", " Price  "}}}}});
    // Listed as xBase, yet read through its SQL database named H1.
    listHotel("H1", "Alpha", Dialect::Xbase, "H1");
    const auto rows = gather({"H1"});
    std::vector<std::string> emails;
    for (const auto& r : rows) emails.push_back(r.email);
    // E1 arrives on the window's first day and E3 on its last, so both take the group e-mail. E2
    // arrives one day early and E4 one day late, so both keep their own. E5 is inside the window
    // with a blank group e-mail, which still replaces its own. The blank event matches no group,
    // and E9 has no group at all.
    EXPECT_EQ(emails, (std::vector<std::string>{"g1", "own2", "g3", "own4", "", "own6", "own7"}));
    // The stored " Price  " comes back trimmed.
    EXPECT_EQ(rows[0].description, "Price");
}

TEST_F(LostBusinessTest, CodesMatchExactlyElseUnknown) {
    writeSql("H1", {"H1"},
             {{"LOSTBUS", {lost("", "PR", "a"), lost("", " PR", "b"), lost("", "", "c")}},
              {"GROUPS", {}},
              {"LOSTCODE", {{{"LOST_CODE", "PR"}, {"LOST_DESC", "Price"}}, {{"LOST_CODE", ""}, {"LOST_DESC", "Blank"}}}}});
    listHotel("H1", "Alpha", Dialect::Sql, "H1");
    const auto rows = gather({"H1"});
    ASSERT_EQ(rows.size(), 3u);
    // Codes match exactly. " PR" with a leading space does not match PR, and a blank code does not
    // match the blank LOSTCODE entry, so both read "Unknown Code".
    EXPECT_EQ(rows[0].description, "Price");
    EXPECT_EQ(rows[1].description, "Unknown Code");
    EXPECT_EQ(rows[2].description, "Unknown Code");
}

TEST_F(LostBusinessTest, SheetTotalsEachHotelAndPlacesTheEmptyHotel) {
    const Tables codes{{"GROUPS", {}}, {"LOSTCODE", {}}};
    Tables h1 = codes, h2 = codes;
    h1.push_back({"LOSTBUS", {lost("", "PR", "a", 10), lost("", "PR", "b", 5)}});
    // Dated 2024-04-02, outside the March range, so H2 has no rows and gets the placeholder.
    h2.push_back({"LOSTBUS", {with(lost("", "PR", "c"), {{"DATE", day(2024, 4, 2)}})}});
    writeSql("H1", {"H1"}, h1);
    writeSql("H2", {"H2"}, h2);
    listHotel("H1", "Alpha", Dialect::Sql, "H1");
    listHotel("H2", "Beta", Dialect::Xbase, "H2");
    unit.SelectedLocCodes = {"H1", "H2"};
    runLostBusiness(unit, o, app);
    ASSERT_EQ(screen.workbooks.size(), 1u);
    // Layout traced: Alpha's rows at 7 and 8, its total at 9, a blank row at 10, Beta's
    // placeholder at 11 and its total at 12.
    EXPECT_EQ(text("A7"), "Alpha");
    EXPECT_EQ(text("A8"), "Alpha");
    EXPECT_EQ(text("K9"), "Total");
    // 10 + 5 rooms.
    EXPECT_EQ(number(9, 15), 15);    // O: rooms
    EXPECT_EQ(number(9, 17), 3000);  // Q: room revenue, whole numbers summed
    EXPECT_EQ(text("A10"), "");
    EXPECT_EQ(text("A11"), "Beta");
    // The placeholder holds a single space in column C.
    EXPECT_EQ(text("C11"), " ");
    EXPECT_EQ(number(11, 16), 0);  // P: rate of the placeholder
    EXPECT_EQ(text("K12"), "Total");
    EXPECT_EQ(number(12, 15), 0);
    // The first row's rate, as stored.
    EXPECT_EQ(number(7, 16), 150.5);
    EXPECT_EQ(text("E2"), "Lost Business Report");
    EXPECT_EQ(text("J5"), "LOST");
    EXPECT_EQ(text("K6"), "DESCRIPTION");
}

TEST_F(LostBusinessTest, SameNamedHotelsEachKeepTheirRowsAndTotal) {
    const Tables codes{{"GROUPS", {}}, {"LOSTCODE", {}}};
    // Both hotels of each case are named "Twin". Running them together must give exactly the
    // blocks that each gives when run alone.
    struct Case {
        const char* name;
        std::vector<Row> first, second;  // an empty list gives the hotel its placeholder
    } cases[] = {
        {"both lost business", {lost("", "PR", "a", 10), lost("", "PR", "b", 5)}, {lost("", "PR", "c", 7)}},
        {"the second without", {lost("", "PR", "a", 10)}, {}},
        {"the first without", {}, {lost("", "PR", "c", 7)}},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        unit.HotelList.clear();
        std::vector<std::string> ticked;
        for (const std::vector<Row>* rows : {&c.first, &c.second}) {
            // n keeps counting across cases, so every hotel gets its own code and database, T1 to
            // T6.
            const std::string code = "T" + std::to_string(++n);
            Tables t = codes;
            t.push_back({"LOSTBUS", *rows});
            writeSql(code, {code}, t);
            listHotel(code, "Twin", Dialect::Sql, code);
            ticked.push_back(code);
        }
        // Hotel, e-mail, description or "Total", rooms and room revenue of each block.
        const auto blocksOf = [&](std::vector<std::string> selected) {
            unit.SelectedLocCodes = std::move(selected);
            runLostBusiness(unit, o, app);
            return sheetBlocks(7, 30, {1, 9, 11, 15, 17});
        };
        std::vector<std::vector<std::string>> alone;
        for (const std::string& code : ticked) {
            const auto own = blocksOf({code});
            ASSERT_EQ(own.size(), 1u) << code;
            alone.push_back(own.front());
        }
        // The joint run must equal the alone runs laid end to end.
        EXPECT_EQ(blocksOf(ticked), alone);
    }
}

TEST_F(LostBusinessTest, ADatabaseOfSeveralHotelsListsEachRowOnce) {
    // H1 and H2 share one database; its row without a hotel code goes to the
    // first of them ticked. H3 has a database of its own with rows of another code.
    auto at = [](Row r, const std::string& loc) { return with(std::move(r), {{"LOCCODE", loc}}); };
    const Tables empty{{"GROUPS", {}}, {"LOSTCODE", {}}};
    Tables shared = empty, own = empty;
    shared.push_back({"LOSTBUS", {at(lost("", "PR", "a1", 1), "H1"), at(lost("", "PR", "b1", 2), "H2"),
                                  at(lost("", "PR", "a2", 4), "H1"), at(lost("", "PR", "blank", 8), "")}});
    own.push_back({"LOSTBUS", {at(lost("", "PR", "c1", 16), "XX")}});
    writeSql("S", {"H1", "H2"}, shared);
    writeSql("H3", {"H3"}, own);
    listHotel("H1", "Alpha", Dialect::Sql, "S");
    listHotel("H2", "Beta", Dialect::Xbase, "S");
    listHotel("H3", "Gamma", Dialect::Sql, "H3");
    // Hotels are listed in ticked order. The blank-code row goes to whichever of H1 and H2 is
    // ticked first: Alpha in the first case, Beta in the second and third. H3's row coded XX is
    // still listed under Gamma, since its database holds no other hotel.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"H1", "H2", "H3"}, "Alpha:a1 Alpha:a2 Alpha:blank Beta:b1 Gamma:c1"},
        {{"H3", "H2", "H1"}, "Gamma:c1 Beta:b1 Beta:blank Alpha:a1 Alpha:a2"},
        {{"H2"}, "Beta:b1 Beta:blank"},
    };
    for (const auto& [codes, expected] : cases) {
        std::string listed;
        for (const LostRow& r : gather(codes)) listed += (listed.empty() ? "" : " ") + r.hotel + ":" + r.email;
        EXPECT_EQ(listed, expected) << codes.front();
    }
    unit.SelectedLocCodes = {"H1", "H2", "H3"};
    runLostBusiness(unit, o, app);
    // Totals fall at rows 10, 13 and 16: Alpha has three rows from 7, then a blank row before
    // Beta's two, then another blank row before Gamma's one.
    for (const char* total : {"K10", "K13", "K16"}) EXPECT_EQ(text(total), "Total") << total;
    // 31 rooms in total. Each row's power-of-two room count shows that every row is counted once
    // and only once.
    EXPECT_EQ(number(10, 15) + number(13, 15) + number(16, 15), 1 + 2 + 4 + 8 + 16) << "every row counted once";
}

// A hotel whose row reaches a shared database through a query server that
// cannot say which folder it serves is never taken in silence as one more
// database: its rows of no hotel are listed under each of them, and the
// report says which hotels' databases could not be told apart.
TEST_F(LostBusinessTest, HotelsWhoseDatabasesCannotBeToldApartAreNamed) {
    auto at = [](Row r, const std::string& loc) { return with(std::move(r), {{"LOCCODE", loc}}); };
    Tables shared{{"GROUPS", {}}, {"LOSTCODE", {}}};
    shared.push_back({"LOSTBUS", {at(lost("", "PR", "a1", 1), "H1"), at(lost("", "PR", "b1", 2), "H2"),
                                  at(lost("", "PR", "blank", 4), " ")}});  // a blank code names no hotel
    writeSql("S", {"H1", "H2"}, shared);
    listHotel("H1", "Alpha", Dialect::Sql, "S");
    listHotel("H2", "Beta", Dialect::Sql, "S");
    // The older server serves the databases folder but cannot say which folder it serves. H2,
    // listed last, is switched to reach it remotely.
    sql::testing::OlderServer older(root / "databases");
    THotelEntry& remote = unit.HotelList.back();
    remote[kHotelConnectionType] = "Remote";
    remote[kHotelIp] = "127.0.0.1";
    remote[kHotelPort] = std::to_string(older.port());
    remote[kHotelTransport] = "STANDARD";
    unit.SelectedLocCodes = {"H1", "H2"};
    LostDatabasesWords words;
    std::string listed;
    for (const LostRow& r : gatherLostBusiness(unit, o, {}, &words))
        listed += (listed.empty() ? "" : " ") + r.hotel + ":" + r.email;
    // The row with a blank code is listed under both hotels.
    EXPECT_EQ(listed, "Alpha:a1 Alpha:blank Beta:b1 Beta:blank");
    const std::string& notice = words.notice;
    for (const std::string& part : {std::string("The databases of hotels H1 and H2 could not be told apart: which "
                                                "database hotel H2 is kept in cannot be told here (the query server at "
                                                "127.0.0.1:" + std::to_string(older.port())),
                                    std::string("older than this program"),
                                    std::string("Where they are one, the lost business rows that name no hotel are "
                                                "listed under each of them.")})
        EXPECT_NE(notice.find(part), std::string::npos) << part << "\n" << notice;
    runLostBusiness(unit, o, app);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{notice});
    // The book says it under Beta's total, which counts the row that names no
    // hotel, marked: Alpha's rows in 7 and 8, Beta's in 11 and 12.
    EXPECT_EQ((std::vector<std::string>{text(7, 1), text(8, 1), text(11, 1), text(12, 1)}),
              (std::vector<std::string>{"Alpha", "Alpha", "Beta", "Beta *"}));
    EXPECT_EQ(text("K9"), "Total");
    EXPECT_EQ(text("K13"), "Total");
    // Beta's total of 6 includes the 4 rooms of the row that names no hotel.
    EXPECT_EQ(number(13, 15), 2 + 4);
    EXPECT_EQ(text("K14"), "Marked *: may be counted twice");
    // The marked line repeats the 4 rooms of that row, which may be counted twice.
    EXPECT_EQ(number(14, 15), 4);
    EXPECT_EQ(text("A15"), words.bookNote);
    // The book note begins with the same notice, followed by the line about H2's marked rows.
    EXPECT_EQ(words.bookNote.rfind(notice + " Those listed under hotel H2 are marked *", 0), 0u) << words.bookNote;
}

TEST_F(LostBusinessTest, NoHotelGivesOneTotalRowAndARefusedMemoSendsNothing) {
    // With no hotel ticked, the sheet holds only a total row at row 7, with 0 rooms.
    unit.SelectedLocCodes = {};
    runLostBusiness(unit, o, app);
    EXPECT_EQ(text("K7"), "Total");
    EXPECT_EQ(number(7, 15), 0);

    // A memo carrying a second statement is refused. The workbook count stays at the one from the
    // first run, and the error details quote the memo.
    o.memo = " AND (1 = 1); delete from lostbus";
    runLostBusiness(unit, o, app);
    EXPECT_EQ(screen.workbooks.size(), 1u);
    ASSERT_EQ(screen.errors().size(), 1u);
    EXPECT_NE(screen.errors()[0].find("refused"), std::string::npos);
    EXPECT_NE(screen.errorDetails()[0].find("delete from lostbus"), std::string::npos);
}

}  // namespace
}  // namespace reports::groups::testing
