/*
 * Tests the call-code helpers against a unit state's selected codes, the field-name loaders'
 * arrays, and the same helpers reached through a TReports form whose CheckBox26 stands for all
 * call types. The headless screen's collected messages show how many "Bad Result" reports each
 * case produced.
 */
#include <gtest/gtest.h>

#include <QCheckBox>

#include "reports/frame/call_codes.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/tests/form_fixture.h"

namespace reports {
namespace {

using testing::FormTest;

TEST(CallCodeHelpers, MatchExactlyAndLastPositionWins) {
    UnitState unit(13);
    // Matching is exact and case-sensitive, so "A" and "a" are different codes; positions count
    // from 1, and "PH" reports 4 because its later entry wins over position 2.
    unit.SelectedCallCodes = {"A", "PH", "a", "PH"};
    HeadlessScreen screen;
    struct Case {
        const char* code;
        bool allTypes;
        bool chosen;
        int column;   // Calc_Column
        int column2;  // Calc_Column2
        int column3;  // Calc_Column3
        int badResults;
    };
    // For example, "ph" matches nothing: Calc_Column and Calc_Column3 fall back to 1, Calc_Column2
    // falls back to 17, and two "Bad Result" messages appear. With allTypes, "X" counts as chosen
    // but still gets the fallbacks and one message.
    const Case cases[] = {
        {"A", false, true, 1, 1, 1, 0},     {"a", false, true, 3, 3, 3, 0},
        {"PH", false, true, 4, 4, 4, 0},    {"ph", false, false, 1, 17, 1, 2},
        {" PH", false, false, 1, 17, 1, 2}, {"X", true, true, 1, 17, 1, 1},
    };
    for (const auto& c : cases) {
        // The screen is cleared for each case so the message count covers only that case's calls.
        screen.clear();
        EXPECT_EQ(Check_CallCode(unit, c.allTypes, c.code), c.chosen) << c.code;
        EXPECT_EQ(Calc_Column(unit, c.allTypes, c.code, screen), c.column) << c.code;
        EXPECT_EQ(Calc_Column2(unit, c.code), c.column2) << c.code;
        EXPECT_EQ(Calc_Column3(unit, c.code, screen), c.column3) << c.code;
        EXPECT_EQ(screen.messages(), std::vector<std::string>(size_t(c.badResults), "Bad Result")) << c.code;
    }
}

TEST(CallCodeHelpers, EmptySelection) {
    UnitState unit(25);
    HeadlessScreen screen;
    EXPECT_FALSE(Check_CallCode(unit, false, "A"));
    // An empty selection gets the same fallbacks, and only Calc_Column3 reports "Bad Result".
    EXPECT_EQ(Calc_Column2(unit, "A"), 17);
    EXPECT_EQ(Calc_Column3(unit, "A", screen), 1);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Bad Result"});
}

TEST(FieldNameLoaders, LastLoaderWinsAndPlacesAreChecked) {
    UnitState first(13), second(25);
    BudLoad_Fields(first);
    EXPECT_EQ(first.RoomFieldNames[1], "OCCRM_1");
    EXPECT_EQ(first.RevenueFieldNames[13], "RMREV_13");
    // GoalLoad_Fields overwrites the names BudLoad_Fields wrote, so the last loader called decides
    // them.
    GoalLoad_Fields(first);
    EXPECT_EQ(first.RoomFieldNames[5], "RM_OCC_5");
    EXPECT_EQ(first.RevenueFieldNames[10], "RM_REV_10");
    // The arrays are indexed from 1 to the unit's size; index 0 or size+1 throws.
    EXPECT_THROW((void)first.RoomFieldNames[14], std::out_of_range);
    EXPECT_THROW((void)first.RoomFieldNames[0], std::out_of_range);

    BudLoad_Fields(second);
    EXPECT_EQ(second.RoomFieldNames[13], "OCCRM_13");
    // A unit of 25 still gets names only for 1..13, and the rest stay empty.
    EXPECT_EQ(second.RoomFieldNames[14], "");
    EXPECT_EQ(second.RoomFieldNames.size(), 25);

    BudLoadCat_Fields(first);
    EXPECT_EQ(first.FoodFieldNames[9], "FOOD_9");
    EXPECT_EQ(first.BeverageFieldNames[13], "BEV_13");
    EXPECT_EQ(first.RentalFieldNames[1], "RENT_1");
    EXPECT_EQ(first.AudioVisualFieldNames[2], "AV_2");
    EXPECT_EQ(first.OtherFieldNames[12], "OTHER_12");
}

class CallCodeForm : public FormTest {};

TEST_F(CallCodeForm, TotalGoalsForAllCallTypesCountsEveryCode) {
    TReports form;
    form.unit().SelectedCallCodes = {"A"};
    // Without CheckBox26, "Z" is not selected and the column falls back to 1 with one message.
    // Once the box is ticked, the check passes and no message is shown, although the columns keep
    // their fallback values.
    EXPECT_FALSE(form.Check_CallCode("Z"));
    EXPECT_EQ(form.Calc_Column("Z"), 1);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Bad Result"});

    screen.clear();
    form.checkBox("CheckBox26")->setChecked(true);
    EXPECT_TRUE(form.Check_CallCode("Z"));
    EXPECT_EQ(form.Calc_Column("Z"), 1);
    EXPECT_EQ(form.Calc_Column2("Z"), 17);
    EXPECT_TRUE(screen.messages().empty());
}

}  // namespace
}  // namespace reports
