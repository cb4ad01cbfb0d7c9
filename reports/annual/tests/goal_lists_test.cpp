// The goal lists read from xBase folders and written as three-line blocks.

#include <gtest/gtest.h>

#include "platform/workbook/workbook.h"
#include "reports/annual/goal_lists.h"
#include "reports/annual/tests/hotel_fixture.h"

namespace reports::annual::testing {
namespace {

// Builds a goal record of type G whose rooms fields 1 to 13 hold rooms and whose revenue fields
// hold rooms*100. The exceptions are month 2's rooms and month 3's revenue, which are 0. This
// gives the ADR checks one month with revenue but no rooms and one with rooms but no revenue.
Row goal(const std::string& loc, const std::string& year, const std::string& sid, const std::string& segment,
         int rooms) {
    Row r{{"LOCCODE", loc}, {"YEAR", year}, {"SALES_ID", sid}, {"SEGMENT", segment}, {"TYPE", "G"}};
    for (int m = 1; m <= 13; ++m) {
        r["RM_OCC_" + std::to_string(m)] = m == 2 ? 0 : rooms;
        r["RM_REV_" + std::to_string(m)] = m == 3 ? 0.0 : rooms * 100.0;
    }
    return r;
}

class GoalLists : public HotelFixture {
protected:
    void SetUp() override {
        HotelFixture::SetUp();
        // Both listed hotels share folder DB. Its CGOALS holds H1's two 2024 records, a 2023
        // record that year 2024 drops, and an H10 record that must not appear under H1. Sales id
        // ZZ and segment XX have no MASTPER or MASTSEG row.
        writeDatabase("DB", schema::Dialect::Xbase,
                      {{"HOTELS2", {{{"LOCCODE", "H1"}}, {{"LOCCODE", "H10"}}}},
                       {"DAILYRM", {}},
                       {"MASTPER", {{{"SALES_ID", "AB"}, {"SFIRST", "Ann "}, {"SLAST", "Bee"}}}},
                       {"MASTSEG", {{{"SEGMENT", "GRP"}, {"SEGNAME", "Group"}}}},
                       {"CGOALS", {goal("H1", "2024", "ZZ", "XX", 5), goal("H1", "2024", "AB", "GRP", 10),
                                   goal("H1", "2023", "AB", "GRP", 20), goal("H10", "2024", "AB", "GRP", 30)}},
                       {"PGOALS", {goal("H1", "2024", "AB", "GRP", 40)}}});
        listHotel("H1", "One", "1", schema::Dialect::Sql, "DB");  // read from its folder whatever its dialect
        listHotel("H10", "Ten", "1", schema::Dialect::Xbase, "DB");
        // Folder N gets no tables in this setup, and the test expects its hotel to give a single
        // line carrying kNoGoals.
        listHotel("N", "No Blocks", "1", schema::Dialect::Xbase, "N");
        options.year = 2024;
    }
    // The selection is replaced on each call and kept in the given order, which is the order the
    // lines come back in.
    std::vector<GoalLine> gather(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherGoalLines(unit, options);
    }
    GoalListOptions options;
};

TEST_F(GoalLists, TheYearsRecordsOfEachHotelInTagOrder) {
    const auto lines = gather({"H1", "H10", "N"});
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].salesId, "AB");  // the tag orders by sales id within the year
    EXPECT_EQ(lines[0].salesPerson, "Ann Bee");
    EXPECT_EQ(lines[0].segmentName, "Group");
    // Year figures for 10 rooms: months 1 and 3 to 12 hold 10 and month 2 holds 0, so the year has
    // 110 rooms. Revenue is 11 × 1000 = 11000 because month 3 is 0. The year's ADR is therefore
    // 11000 / 110 = 100.
    EXPECT_EQ(lines[0].rooms[1], 10);
    EXPECT_EQ(lines[0].rooms[13], 110);  // month 2 holds 0; the thirteenth field is not read
    EXPECT_EQ(lines[0].adr[1], 100);
    // Month 2 has revenue but no rooms, and month 3 has rooms but no revenue; both are expected to
    // give an ADR of 0.
    EXPECT_EQ(lines[0].adr[2], 0);
    EXPECT_EQ(lines[0].adr[3], 0);
    EXPECT_DOUBLE_EQ(lines[0].adr[13], 11000.0 / 110);  // from the totals
    EXPECT_EQ(lines[1].salesPerson, "Unknown Salesperson");
    EXPECT_EQ(lines[1].segmentName, "Unknown Segment");
    EXPECT_EQ(lines[2].hotelName, "Ten");  // H10's record only under H10
    EXPECT_EQ(lines[2].rooms[1], 30);
    EXPECT_EQ(lines[3].hotelName, "No Blocks");
    EXPECT_EQ(lines[3].salesPerson, kNoGoals);

    // With production set, goals come from PGOALS, where H10 has no record. The lines follow the
    // selection order, H10 then H1.
    options.production = true;
    const auto production = gather({"H10", "H1"});
    ASSERT_EQ(production.size(), 2u);
    EXPECT_EQ(production[0].salesPerson, kNoGoals);
    EXPECT_EQ(production[1].rooms[1], 40);
}

// Each line fills three rows from row 7: the hotel's name with Rooms, the bold "id-name" sales
// person, and the "code-name" segment with ADR. A spacer row follows each block. The spacer is
// shaded only when the next block belongs to another hotel, which is why row 10 is plain and rows
// 14 and 18 are shaded. Column 4 holds the year and columns 5 to 16 hold the months.
TEST_F(GoalLists, BlocksOfThreeRowsShadedBetweenHotels) {
    const auto lines = gather({"H1", "H10", "N"});
    wb::Workbook book;
    wb::Worksheet& s = book.activeSheet();
    writeGoalListSheet(s, lines, options);
    auto text = [&](int r, int c) { return s.value(r, c).toString(); };
    EXPECT_EQ(text(1, 7), "Consumption Goal Report");
    EXPECT_EQ(text(2, 7), "Year: 2024");
    EXPECT_EQ(text(6, 1), "Property/Sales Person/Segment");
    EXPECT_EQ(s.columnWidth(1), 25);
    EXPECT_EQ(s.columnWidth(2), 5);
    EXPECT_EQ(s.style(9, 2).horizontalAlignment, wb::xl::Center);
    EXPECT_EQ(s.pageSetup().printTitleRows(), "$1:$5");
    EXPECT_EQ(text(6, 5), "Jan-2024");
    EXPECT_EQ(text(6, 16), "Dec-2024");
    EXPECT_EQ(text(7, 1), "One");
    EXPECT_EQ(text(7, 3), "Rooms");
    EXPECT_EQ(s.value(7, 4).toDouble(), 110);
    EXPECT_EQ(text(8, 1), "AB-Ann Bee");
    EXPECT_TRUE(s.style(8, 1).bold);
    EXPECT_EQ(text(9, 1), "GRP-Group");
    EXPECT_EQ(text(9, 2), "G");
    EXPECT_EQ(text(9, 3), "ADR");
    EXPECT_EQ(s.cells(8, 16).numberFormat(), "#,##0_);[Red](#,##0)");
    EXPECT_EQ(s.cells(9, 4).numberFormat(), "#.00");
    EXPECT_EQ(text(12, 1), "ZZ-Unknown Salesperson");
    EXPECT_EQ(text(13, 1), "XX-Unknown Segment");
    EXPECT_EQ(text(15, 1), "Ten");
    // A hotel without goals keeps its block, with an empty sales id before kNoGoals and an empty
    // segment row.
    EXPECT_EQ(text(20, 1), "-" + std::string(kNoGoals));
    EXPECT_EQ(text(21, 1), "-");
    EXPECT_EQ(s.style(6, 1).interiorColorIndex, wb::xl::None);
    EXPECT_EQ(s.style(10, 1).interiorColorIndex, wb::xl::None);  // between one hotel's blocks
    EXPECT_EQ(s.style(14, 1).interiorColorIndex, 15);
    EXPECT_EQ(s.style(14, 16).interiorColorIndex, 15);
    EXPECT_EQ(s.style(18, 1).interiorColorIndex, 15);
}

}  // namespace
}  // namespace reports::annual::testing
