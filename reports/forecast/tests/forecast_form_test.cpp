// Both reports as a user runs them on the demo: Other > DERO Forecast Report
// (first form, code "31") and Other > DERO WOW Report (second form, code "2").

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <set>

#include "platform/core/clock.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/forecast/forecast_routines.h"
#include "reports/forecast/tests/forecast_fixture.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/run/report_run.h"
#include "reports/frame/testing/generated_data.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace reports::forecast::testing {
namespace {

// One demo is built for the whole suite (today 10 April 2024, 200 rows) and removed after the last
// test.
class ForecastForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new fs::path(
            reports::testing::buildSuiteDemo("forecast_demo", {.today = day(2024, 4, 10), .rows = 200}));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*demo_);
        delete demo_;
    }
    // Each test starts from reset globals and demo settings, and it collects the names of the
    // "VA1" hotels, which later tests compare with the sheets; at least one such hotel must exist.
    void SetUp() override {
        MyGlobals::ResetAll();
        // The demo's hotel list stores Windows folders; its settings map them here.
        reports::testing::useDemoSettings(*demo_);
        registerForecastRoutines();
        for (const THotelEntry& e : reports::testing::storedHotelList(*demo_ / "data"))
            if (e.dialect() == "VA1") va1.insert(e.name());
        ASSERT_FALSE(va1.empty());
    }
    // Resets both forms' state and restores the default settings, so the next test starts clean.
    void TearDown() override {
        for (UnitState* u : {&reportsUnit(), &reports2Unit()}) u->reset();
        session::useSettings(session::defaultSettings());
    }
    // Runs report "31" for November 2024; CheckBox31 asks for the summary and CheckBox30 for the
    // details.
    ReportRun forecast(std::vector<std::string> hotels, bool summary, bool details) {
        ReportRequest r;
        r.code = "31";
        r.dataFolder = (*demo_ / "data").string() + "/";
        r.hotels = std::move(hotels);
        r.options = [=](ReportForm& f) {
            f.comboBox("ComboBox8")->setCurrentText("11");
            f.spinEdit("RzSpinEdit8")->setValue(2024);
            f.checkBox("CheckBox31")->setChecked(summary);
            f.checkBox("CheckBox30")->setChecked(details);
        };
        ReportRun run = runReport(r);
        // The streamed message is evaluated only when the expectation fails, so front() is read
        // only when there is an error.
        EXPECT_TRUE(run.errors.empty()) << run.errors.front();
        return run;
    }
    // Collects the string values of one column over the 200 rows from firstRow; other values are
    // skipped.
    static std::set<std::string> namesIn(wb::Worksheet& s, int column, int firstRow) {
        std::set<std::string> names;
        for (int r = firstRow; r < firstRow + 200; ++r)
            if (auto v = s.cells(r, column).value(); v.isString()) names.insert(v.toString());
        return names;
    }

    static fs::path* demo_;
    std::set<std::string> va1;
    // Fixes today at the demo's date.
    core::FixedClock clock{day(2024, 4, 10)};
};

fs::path* ForecastForm::demo_ = nullptr;

TEST_F(ForecastForm, SummaryListsEveryHotelWithFigures) {
    wb::Worksheet& s = forecast({}, true, false).sheet();
    EXPECT_EQ(s.range("E2").value().toString(), "DERO Forecast Summary");
    const std::set<std::string> shown = namesIn(s, 2, 7);
    for (const std::string& name : va1) EXPECT_TRUE(shown.count(name)) << name;
    // The demo's hotels have budgets for the year.
    bool budgeted = false;
    // Column 8 of each hotel row must hold a positive figure for at least one hotel.
    for (int r = 7; r < 7 + int(shown.size()); ++r) budgeted = budgeted || s.cells(r, 8).value().toDouble() > 0;
    EXPECT_TRUE(budgeted);
}

TEST_F(ForecastForm, DetailsAndBothOnTheDemo) {
    wb::Worksheet& details = forecast({}, false, true).sheet();
    EXPECT_EQ(details.range("G2").value().toString(), "DERO Forecast Details");
    // January is the third month after November and December.
    EXPECT_EQ(details.range("T4").value().toString(), "January");
    wb::Worksheet& both = forecast({}, true, true).sheet();
    EXPECT_EQ(both.range("E2").value().toString(), "DERO Forecast Summary");
    // Walks column B to the last summary row; the details heading sits two rows below it, and five
    // rows further on, the first "Forecast" line repeats the first summary hotel.
    int last = 7;
    while (!both.cells(last + 1, 2).value().toString().empty()) ++last;
    EXPECT_EQ(both.cells(last + 2, 7).value().toString(), "DERO Forecast Details");
    EXPECT_EQ(both.cells(last + 7, 7).value().toString(), "Forecast");
    EXPECT_EQ(both.cells(last + 7, 2).value().toString(), both.cells(7, 2).value().toString());
}

// With all hotels unticked and only the details asked for, the month headings are still written
// and no hotel row appears.
TEST_F(ForecastForm, NoHotelTickedStillNamesTheMonths) {
    ReportRequest r;
    r.code = "31";
    r.dataFolder = (*demo_ / "data").string() + "/";
    r.options = [](ReportForm& f) {
        f.uncheckAll();
        f.comboBox("ComboBox8")->setCurrentText("11");
        f.checkBox("CheckBox30")->setChecked(true);
    };
    wb::Worksheet& s = runReport(r).sheet();
    EXPECT_EQ(s.range("J4").value().toString(), "November");
    EXPECT_TRUE(s.range("B7").value().isNull());
}

TEST_F(ForecastForm, SalesActivityWorkbookOnTheDemo) {
    // Runs report "2" twice: once with the three check boxes cleared and once with them ticked.
    for (bool keyAccounts : {false, true}) {
        ReportRequest r;
        r.form = ReportFormKind::Reports2;
        r.code = "2";
        r.dataFolder = (*demo_ / "data").string() + "/";
        r.options = [keyAccounts](ReportForm& f) {
            f.dateEdit("RzDateTimeEdit1")->setDate(day(2024, 1, 1));
            f.dateEdit("RzDateTimeEdit2")->setDate(day(2024, 4, 10));
            for (const char* box : {"CheckBox4", "CheckBox5", "CheckBox6"}) f.checkBox(box)->setChecked(keyAccounts);
        };
        const ReportRun run = runReport(r);
        ASSERT_TRUE(run.errors.empty()) << run.errors.front();
        ASSERT_FALSE(run.messages.empty());
        EXPECT_EQ(run.messages.back(), "All Finished!");
        EXPECT_EQ(run.beeps, 1);
        wb::Workbook& book = run.workbook();
        // The workbook has seven sheets either way; only the fifth sheet's name depends on the key
        // accounts.
        ASSERT_EQ(book.sheetCount(), 7);
        EXPECT_EQ(book.sheets().item(4).name(), keyAccounts ? "Group Actuals" : "Top Inhouse Groups");
        // Every "VA1" hotel has its row of calls; no other hotel has one.
        EXPECT_EQ(namesIn(book.sheets().item("Activity Stats"), 1, 6), va1);
        EXPECT_FALSE(book.sheets().item("New LNR ES Contracts").cells(7, 1).value().isNull());
        // B2 of the Key Accounts sheet is filled only when the key accounts are ticked.
        EXPECT_EQ(book.sheets().item("Key Accounts").cells(2, 2).value().isNull(), !keyAccounts);
    }
}

// With no dates chosen, the report writes no workbook and shows exactly one message.
TEST_F(ForecastForm, SalesActivityWithoutDatesIsNotRun) {
    ReportRequest r;
    r.form = ReportFormKind::Reports2;
    r.code = "2";
    r.dataFolder = (*demo_ / "data").string() + "/";
    const ReportRun run = runReport(r);
    EXPECT_TRUE(run.workbooks.empty());
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_EQ(run.messages[0], "Please Choose Dates for Report!");
}

}  // namespace
}  // namespace reports::forecast::testing
