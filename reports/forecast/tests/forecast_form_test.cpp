// The forecast report as a user runs it: Other > DERO Forecast Report (code
// "31") on the demo, through the first report form.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <set>

#include "platform/core/clock.h"
#include "platform/xbase/table.h"
#include "platform/workbook/workbook.h"
#include "reports/forecast/forecast_routines.h"
#include "reports/frame/date_edit.h"
#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "session/my_globals.h"
#include "session/settings.h"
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
        // The demo's hotel list stores Windows folders; its settings map them here.
        session::useSettings(session::loadSettings(*demo_ / "program" / session::kSettingsFileName));
        registerForecastRoutines();
        installed_ = std::make_unique<ScreenOverride>(screen);
        xbase::Table hotels((*demo_ / "data").string(), "HOTELS.DBF");
        hotels.open();
        for (const THotelEntry& e : readHotelsDbf(hotels).entries) (e.dialect() == "VA1" ? va1 : others).insert(e.name());
    }
    void TearDown() override {
        installed_.reset();
        reportsUnit().reset();
        session::useSettings(session::defaultSettings());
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

// Other > DERO WOW Report (second form, code "2") on the demo for this year.
TEST_F(ForecastForm, SalesActivityWorkbookOnTheDemo) {
    for (bool keyAccounts : {false, true}) {
        screen.user = [keyAccounts](ReportForm& f) {
            f.checkAll();
            f.dateEdit("RzDateTimeEdit1")->setDate(day(2024, 1, 1));
            f.dateEdit("RzDateTimeEdit2")->setDate(day(2024, 4, 10));
            f.checkBox("CheckBox4")->setChecked(keyAccounts);
            f.checkBox("CheckBox5")->setChecked(keyAccounts);
            f.checkBox("CheckBox6")->setChecked(keyAccounts);
            f.pressOk();
        };
        OpenReport2Form("2");
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        ASSERT_FALSE(screen.messages().empty());
        EXPECT_EQ(screen.messages().back(), "All Finished!");
        wb::Workbook& book = *screen.workbooks.back();
        ASSERT_EQ(book.sheetCount(), 7);
        EXPECT_EQ(book.sheets().item(4).name(), keyAccounts ? "Group Actuals" : "Top Inhouse Groups");
        // Every "VA1" hotel has its row of calls; no other hotel has one.
        std::set<std::string> shown;
        wb::Worksheet& activity = book.sheets().item("Activity Stats");
        for (int r = 6; r < 40; ++r)
            if (auto v = activity.cells(r, 1).value(); v.isString()) shown.insert(v.toString());
        EXPECT_EQ(shown, va1);
        // Agreements signed this year, and key accounts when asked for.
        wb::Worksheet& agreements = book.sheets().item("New LNR ES Contracts");
        EXPECT_FALSE(agreements.cells(7, 1).value().isNull());
        wb::Worksheet& keys = book.sheets().item("Key Accounts");
        EXPECT_EQ(keys.cells(2, 2).value().isNull(), !keyAccounts);
        EXPECT_FALSE(screen.hourglass());
    }
}

}  // namespace
}  // namespace reports::forecast::testing
