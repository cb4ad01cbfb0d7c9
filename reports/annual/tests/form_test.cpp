// The three reports run as a user runs them: the first report form on a
// generated data folder, every hotel ticked, the workbooks read back.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QTableView>

#include "reports/annual/annual_routines.h"
#include "reports/annual/tests/hotel_fixture.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "session/my_globals.h"
#include "tools/sample-data/sample_set.h"

namespace reports::annual::testing {
namespace {

class AnnualForm : public HotelFixture {
protected:
    void SetUp() override {
        HotelFixture::SetUp();
        registerAnnualRoutines();
        sample::SetOptions o;
        o.seed = 7;
        o.hotels = 4;
        o.scale = sample::Scale::fromRows(300);
        o.today = day(2024, 4, 10);
        o.threads = 2;
        set = sample::generateSet(root / "data", o);
        MyGlobals::DataFolder = (root / "data").string() + "/";
    }

    // OK on `code` with every hotel ticked after `options` set the tab.
    wb::Worksheet& run(const char* code, std::function<void(ReportForm&)> options = {}) {
        const size_t before = screen.workbooks.size();
        screen.user = [options](ReportForm& f) {
            f.checkAll();
            if (options) options(f);
            f.pressOk();
        };
        OpenReportForm(code);
        EXPECT_TRUE(screen.errors().empty()) << (screen.errors().empty() ? "" : screen.errors().front());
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
    wb::Worksheet& sorted = run("2", [](ReportForm& f) { f.checkBox("CheckBox7")->setChecked(true); });
    std::vector<std::string> names;
    for (int r = 7; r < 400; ++r)
        if (text(sorted, r, 2) == "Rooms" && text(sorted, r, 1).rfind("Totals-", 0) != 0)
            names.push_back(text(sorted, r, 1));
    EXPECT_EQ(names.size(), set.hotels.size());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(text(sorted, 5, 1), "");
}

}  // namespace
}  // namespace reports::annual::testing
