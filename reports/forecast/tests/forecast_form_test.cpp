// The forecast report as a user runs it: Other > DERO Forecast Report (code
// "31") on the demo, through the first report form.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <set>

#include "platform/xbase/table.h"
#include "reports/forecast/forecast_routines.h"
#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "session/my_globals.h"
#include "tools/sample-data/demo.h"

namespace reports::forecast::testing {
namespace {

class ForecastForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new fs::path(fs::temp_directory_path() / ("forecast_demo" + std::to_string(::getpid())));
        fs::remove_all(*demo_);
        sample::DemoOptions o;
        o.today = day(2024, 4, 10);
        o.rows = 200;
        sample::buildDemo(*demo_, o);
    }
    static void TearDownTestSuite() {
        fs::remove_all(*demo_);
        delete demo_;
    }
    void SetUp() override {
        MyGlobals::ResetAll();
        reportsUnit().reset();
        MyGlobals::DataFolder = (*demo_ / "data").string() + "/";
        registerForecastRoutines();
        installed_ = std::make_unique<ScreenOverride>(screen);
        xbase::Table hotels((*demo_ / "data").string(), "HOTELS.DBF");
        hotels.open();
        for (const THotelEntry& e : readHotelsDbf(hotels).entries) (e.dialect() == "VA1" ? va1 : others).insert(e.name());
    }
    void TearDown() override {
        installed_.reset();
        reportsUnit().reset();
    }
    void run(bool tickHotels, bool summary, bool details) {
        screen.user = [=](ReportForm& f) {
            if (tickHotels) f.checkAll();
            f.comboBox("ComboBox8")->setCurrentText("11");
            f.spinEdit("RzSpinEdit8")->setValue(2024);
            f.checkBox("CheckBox31")->setChecked(summary);
            f.checkBox("CheckBox30")->setChecked(details);
            f.pressOk();
        };
        OpenReportForm("31");
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        ASSERT_FALSE(screen.workbooks.empty());
    }
    wb::Worksheet& sheet() { return screen.workbooks.back()->activeSheet(); }
    std::set<std::string> namesInColumnB(int step) {
        std::set<std::string> names;
        for (int r = 7; r < 7 + 60 * step; r += step)
            if (auto v = sheet().cells(r, 2).value(); v.isString()) names.insert(v.toString());
        return names;
    }

    static fs::path* demo_;
    HeadlessScreen screen;
    std::set<std::string> va1, others;
    core::FixedClock clock{day(2024, 4, 10)};

private:
    std::unique_ptr<ScreenOverride> installed_;
};

fs::path* ForecastForm::demo_ = nullptr;

TEST_F(ForecastForm, SummaryListsEveryHotelWithFigures) {
    run(true, true, false);
    wb::Worksheet& s = sheet();
    EXPECT_EQ(s.range("E2").value().toString(), "DERO Forecast Summary");
    ASSERT_FALSE(va1.empty());
    std::set<std::string> shown = namesInColumnB(1);
    for (const std::string& name : va1) EXPECT_TRUE(shown.count(name)) << name;
    // The demo's hotels have budgets and forecasts for the year.
    bool budgeted = false;
    for (int r = 7; r < 7 + int(shown.size()); ++r) budgeted = budgeted || s.cells(r, 8).value().toDouble() > 0;
    EXPECT_TRUE(budgeted);
    EXPECT_FALSE(screen.hourglass());
}

TEST_F(ForecastForm, DetailsAndBothOnTheDemo) {
    run(true, false, true);
    EXPECT_EQ(sheet().range("G2").value().toString(), "DERO Forecast Details");
    EXPECT_EQ(sheet().range("T4").value().toString(), "January");
    run(true, true, true);
    EXPECT_EQ(sheet().range("E2").value().toString(), "DERO Forecast Summary");
    EXPECT_EQ(sheet().range("G7").value().toString(), "Forecast");
    EXPECT_EQ(screen.workbooks.size(), 2u);
}

TEST_F(ForecastForm, NoHotelTickedStillNamesTheMonths) {
    run(false, false, true);
    EXPECT_EQ(sheet().range("J4").value().toString(), "November");
    EXPECT_TRUE(sheet().range("B7").value().isNull());
}

}  // namespace
}  // namespace reports::forecast::testing
