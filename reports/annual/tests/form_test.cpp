// The three reports run as a user runs them: the first report form on a
// generated data folder, every hotel ticked, the workbooks read back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <map>

#include "reports/annual/annual_routines.h"
#include "reports/annual/consumption_report.h"
#include "reports/annual/goal_lists.h"
#include "reports/annual/tests/hotel_fixture.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "session/my_globals.h"
#include "reports/frame/testing/generated_data.h"
#include "tools/sample-data/sample_set.h"

namespace reports::annual::testing {
namespace {

class AnnualForm : public HotelFixture {
protected:
    // The routines are registered before any form opens. Seed 7 and a fixed today give the same
    // four-hotel data set every run.
    void SetUp() override {
        HotelFixture::SetUp();
        registerAnnualRoutines();
        set = reports::testing::generateSampleData(root / "data", {.seed = 7, .hotels = 4, .rows = 300,
                                                                   .today = day(2024, 4, 10)});
        reports::testing::useDataFolder(root / "data");
    }

    // OK on `code` with every hotel ticked after `options` set the tab.
    wb::Worksheet& run(const char* code, std::function<void(ReportForm&)> options = {}) {
        // Counting workbooks before and after checks that one OK produced exactly one new
        // workbook.
        const size_t before = screen.workbooks.size();
        // Plays the user once the form opens. Every hotel is ticked first, so `options` can still
        // untick or change the choices before OK.
        screen.user = [options](ReportForm& f) {
            f.checkAll();
            if (options) options(f);
            f.pressOk();
        };
        OpenReportForm(code);
        EXPECT_TRUE(screen.errors().empty()) << (screen.errors().empty() ? "" : screen.errors().front());
        // Throws rather than handing back an older sheet.
        if (screen.workbooks.size() != before + 1) throw std::logic_error("no workbook");
        return lastSheet();
    }
    std::string text(wb::Worksheet& s, int r, int c) { return s.value(r, c).toString(); }

    sample::SampleSet set;
};

TEST_F(AnnualForm, PrintActualsClearsUseActuals) {
    screen.user = [](ReportForm& f) {
        QCheckBox* useActuals = f.checkBox("CheckBox1");
        ASSERT_TRUE(useActuals->isChecked());
        f.checkBox("CheckBox37")->click();  // with "Print Actuals" clear: nothing
        EXPECT_TRUE(useActuals->isChecked());
        f.checkBox("CheckBox23")->click();
        EXPECT_FALSE(useActuals->isChecked());
        useActuals->setChecked(true);
        f.checkBox("CheckBox37")->click();  // the same handler, "Print Actuals" still ticked
        EXPECT_FALSE(useActuals->isChecked());
        f.pressCancel();
    };
    OpenReportForm("2");
}

TEST_F(AnnualForm, BothLayoutsAndTheNameOrderOnTheDemoSet) {
    const int hotels = static_cast<int>(set.hotels.size());
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "definite/tentative layout" : "budget layout");
        wb::Worksheet& s = run("2", [separate](ReportForm& f) { f.checkBox("CheckBox37")->setChecked(separate); });
        EXPECT_EQ(text(s, 1, 7), "Annual Report By Month");
        EXPECT_EQ(text(s, 7, 2), separate ? "Definite Rms" : "Rooms");
        EXPECT_EQ(text(s, 5, 3), "TOTALS");
        // The company rooms are the sum of the hotels' year rooms.
        double hotelRooms = 0, companyRooms = 0;
        const std::string roomsLabel = separate ? "Total Rms" : "Rooms";
        // Sums each hotel's rooms line down to the company total row. That row's hotel count must
        // equal the data set's.
        for (int r = 7; r < 400; ++r) {
            if (text(s, r, 1).rfind("Totals-All Properties-", 0) == 0) {
                EXPECT_EQ(text(s, r, 1), "Totals-All Properties-" + std::to_string(hotels));
                companyRooms = s.value(r, 3).toDouble();
                break;
            }
            if (text(s, r, 2) == roomsLabel) hotelRooms += s.value(r, 3).toDouble();
        }
        EXPECT_GT(companyRooms, 0);
        EXPECT_EQ(companyRooms, hotelRooms);
    }
    // CheckBox7 orders the hotels by name. Only hotel rooms lines are collected, not totals.
    wb::Worksheet& sorted = run("2", [](ReportForm& f) { f.checkBox("CheckBox7")->setChecked(true); });
    std::vector<std::string> names;
    for (int r = 7; r < 400; ++r)
        if (text(sorted, r, 2) == "Rooms" && text(sorted, r, 1).rfind("Totals-", 0) != 0)
            names.push_back(text(sorted, r, 1));
    EXPECT_EQ(names.size(), set.hotels.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(text(sorted, 5, 1), "");
}

TEST_F(AnnualForm, ConsumptionOptionsWithoutTheirOwnControlsComeFromOtherTabs) {
    screen.user = [](ReportForm& f) {
        // The consumption form has no controls of its own for these options. The defaults give a
        // year of 2013 and net figures.
        ConsumptionOptions o = readConsumptionOptions(f);
        EXPECT_EQ(o.year, 2013);
        EXPECT_TRUE(o.net);
        EXPECT_EQ(o.status, StatusRestriction::None);
        EXPECT_EQ(o.goalSegment, "");
        EXPECT_FALSE(o.transient);
        // Clearing CheckBox4 drops prospects. Clearing CheckBox3 as well keeps only definites.
        f.checkBox("CheckBox4")->setChecked(false);
        EXPECT_EQ(readConsumptionOptions(f).status, StatusRestriction::NoProspects);
        f.checkBox("CheckBox3")->setChecked(false);
        EXPECT_EQ(readConsumptionOptions(f).status, StatusRestriction::DefinitesOnly);
        f.edit("RzButtonEditSegment")->setText("GRP");
        f.checkBox("CheckBox6")->setChecked(true);
        // RzRadioButton27 switches to gross.
        f.radioButton("RzRadioButton27")->setChecked(true);
        o = readConsumptionOptions(f);
        EXPECT_EQ(o.goalSegment, "GRP");
        EXPECT_TRUE(o.transient);
        EXPECT_FALSE(o.net);
        f.pressCancel();
    };
    OpenReportForm("30");
}

TEST_F(AnnualForm, ConsumptionAndGoalListsOnTheDemoSet) {
    wb::Worksheet& consumption = run("30", [](ReportForm& f) { f.spinEdit("RzSpinEdit7")->setValue(2024); });
    EXPECT_EQ(text(consumption, 1, 7), "Consumption by Sales Person vs Goals");
    EXPECT_EQ(text(consumption, 2, 7), "Blocked Net Rooms");
    EXPECT_EQ(text(consumption, 6, 1), "LOCNAME");
    EXPECT_EQ(text(consumption, 6, 212), "REGION");
    EXPECT_EQ(text(consumption, 7, 1), set.hotels.front().info.name);
    double goals = 0;
    // Column 94 is field 93: three leading fields, six groups of 13, then the thirteenth field of
    // the seventh group.
    for (int r = 7; !text(consumption, r, 1).empty(); ++r) goals += consumption.value(r, 3 + 6 * 13 + 13).toDouble();
    EXPECT_GT(goals, 0);  // GRPGOALRMSTOT

    wb::Worksheet& list = run("19", [](ReportForm& f) { f.spinEdit("RzSpinEdit5")->setValue(2024); });
    EXPECT_EQ(text(list, 1, 7), "Consumption Goal Report");
    // Folders are read whatever the dialect: an SQL hotel's folder has no DAILYRM.DBF.
    std::map<std::string, int> firstBlock;
    // Steps four rows per goal record, with "Rooms" on its first line. The first record of each
    // hotel name is kept.
    for (int r = 7; !text(list, r, 1).empty(); r += 4) {
        EXPECT_EQ(text(list, r, 3), "Rooms");
        firstBlock.emplace(text(list, r, 1), r);
    }
    ASSERT_EQ(firstBlock.size(), set.hotels.size());
    for (const sample::SetHotel& h : set.hotels) {
        SCOPED_TRACE(h.info.code);
        const int r = firstBlock.at(h.info.name);
        // An SQL hotel's folder gives the no-goals line under its first row. An xBase hotel shows
        // goal rooms.
        if (h.dialect == schema::Dialect::Sql) EXPECT_EQ(text(list, r + 1, 1), "-" + std::string(kNoGoals));
        else EXPECT_GT(list.value(r, 4).toDouble(), 0);
    }
}

}  // namespace
}  // namespace reports::annual::testing
