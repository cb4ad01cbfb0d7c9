// The reports as a user runs them on the demo: Reports > Sales Result Flash
// Report (code "10") through the first report form, and the xBase-only form
// on a form opened in code, which no menu reaches.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <set>

#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/flash/flash_routines.h"
#include "reports/flash/tests/flash_fixture.h"
#include "reports/frame/catalogue.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/testing/generated_data.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace reports::flash::testing {
namespace {

// Picks January 2024 through March 2024 on the form's begin and end controls, so the menu test
// expects the range 01/01/24 - 03/31/24.
void chooseQuarter(ReportForm& f) {
    f.comboBox("ComboBox1")->setCurrentText("01");
    f.spinEdit("RzSpinEdit1")->setValue(2024);
    f.comboBox("ComboBox3")->setCurrentText("03");
    f.spinEdit("RzSpinEdit2")->setValue(2024);
}

// One demo folder is built per suite and shared by every test. It is built with today set to
// 2024-04-10 and 300 rows, and deleted in TearDownTestSuite. Each test resets the globals and the
// reports unit, points them at the demo, registers the flash routines and routes the screen to a
// headless recorder.
class FlashForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        demo_ = new fs::path(reports::testing::buildSuiteDemo("flash_demo", {.today = day(2024, 4, 10), .rows = 300}));
    }
    static void TearDownTestSuite() {
        fs::remove_all(*demo_);
        delete demo_;
    }
    void SetUp() override {
        // The resets come first, so each test starts from what the following lines set rather than
        // from an earlier test's state.
        MyGlobals::ResetAll();
        reportsUnit().reset();
        // The trailing slash is part of the stored folder, so code that appends file names to
        // DataFolder gets a full path.
        MyGlobals::DataFolder = (*demo_ / "data").string() + "/";
        // The demo's hotel list stores Windows folders; its settings map them here.
        reports::testing::useDemoSettings(*demo_);
        registerFlashRoutines();
        // The override lives as long as the test; TearDown drops it before resetting the unit.
        installed_ = std::make_unique<ScreenOverride>(screen);
        entries = reports::testing::storedHotelList(*demo_ / "data");
    }
    void TearDown() override {
        installed_.reset();
        reportsUnit().reset();
        // Puts back the default settings that useDemoSettings replaced, so the next suite does not
        // see the demo's folder mapping.
        session::useSettings(session::defaultSettings());
    }
    // Reads the newest workbook's active sheet; callers first check that a workbook exists.
    wb::Worksheet& sheet() { return screen.workbooks.back()->activeSheet(); }
    // Gathers every string in column A from row 7, the first data row, through row 1999. Numbers
    // and empty cells are skipped, so only hotel names on data rows count.
    std::set<std::string> hotelsOnSheet() {
        std::set<std::string> names;
        for (int r = 7; r < 2000; ++r)
            if (auto v = sheet().cells(r, 1).value(); v.isString()) names.insert(v.toString());
        return names;
    }

    static fs::path* demo_;
    HeadlessScreen screen;
    std::vector<THotelEntry> entries;

private:
    std::unique_ptr<ScreenOverride> installed_;
};

// Stays null until SetUpTestSuite builds the demo.
fs::path* FlashForm::demo_ = nullptr;

TEST_F(FlashForm, MenuRunsTheReportOnTheDemoWithAndWithoutCatering) {
    for (bool catering : {false, true}) {
        // The lambda plays the user on the form: it ticks every box, picks the quarter, sets the
        // catering box to this pass's value and presses OK.
        screen.user = [catering](ReportForm& f) {
            f.checkAll();
            chooseQuarter(f);
            f.checkBox("RzCheckBox14")->setChecked(catering);
            f.pressOk();
        };
        OpenReportForm("10");
        // gtest evaluates the streamed message only on failure, so front() is reached only when
        // the error list is not empty.
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        wb::Worksheet& s = sheet();
        EXPECT_EQ(s.range("A2").value().toString(), "Sales Results Flash Report");
        EXPECT_EQ(s.range("A3").value().toString(), "Date Range: 01/01/24 - 03/31/24");
        // With catering, AO2 holds the catering heading and New Accounts moves seven columns
        // right, from AO1 to AV1.
        EXPECT_EQ(s.range("AO2").value().toString(), catering ? "CATERING PRODUCTION" : "");
        EXPECT_EQ(s.range(catering ? "AV1" : "AO1").value().toString(), "New Accounts");
        // Every "VA1" hotel has rows; an xBase hotel with its call table makes none.
        std::set<std::string> va1;
        for (const THotelEntry& e : entries)
            if (e.dialect() == "VA1") va1.insert(e.name());
        std::set<std::string> shown = hotelsOnSheet();
        for (const std::string& name : va1) EXPECT_TRUE(shown.count(name)) << name;
        EXPECT_FALSE(screen.hourglass());
    }
    // Each pass opens one workbook, so two remain after both passes.
    EXPECT_EQ(screen.workbooks.size(), 2u);
}

// Both cases are refused: one by month within a year, one by year even though month 01 comes
// before 12. Each must leave no workbook, exactly one message, one beep and no progress event,
// which shows the check runs before any hotel.
TEST_F(FlashForm, AnEndingMonthBeforeTheBeginningIsRefusedBeforeAnyHotel) {
    struct Case {
        const char *beginMonth, *endMonth;
        int beginYear, endYear;
        const char* message;
    } cases[] = {
        {"06", "03", 2024, 2024,
         "Beginning Month/Year 06/2024 is after Ending Month/Year 03/2024. Please choose the dates in order."},
        {"01", "12", 2025, 2024,
         "Beginning Month/Year 01/2025 is after Ending Month/Year 12/2024. Please choose the dates in order."},
    };
    for (const Case& c : cases) {
        // Clears the recorder so the first case's message and beep are not counted again in the
        // second.
        screen.clear();
        screen.user = [&c](ReportForm& f) {
            f.checkAll();
            f.comboBox("ComboBox1")->setCurrentText(c.beginMonth);
            f.spinEdit("RzSpinEdit1")->setValue(c.beginYear);
            f.comboBox("ComboBox3")->setCurrentText(c.endMonth);
            f.spinEdit("RzSpinEdit2")->setValue(c.endYear);
            f.pressOk();
        };
        OpenReportForm("10");
        EXPECT_TRUE(screen.workbooks.empty()) << c.message;
        EXPECT_EQ(screen.messages(), std::vector<std::string>{c.message});
        EXPECT_EQ(screen.beeps(), 1);
        for (const auto& e : screen.events) EXPECT_NE(e.kind, HeadlessScreen::Event::Progress) << c.message;
    }
}

// Calls gatherFlashRep1 directly with every hotel selected. For each VA1 hotel it counts that
// hotel's SALECALL rows for Q1 2024 in its own database and compares the count with the calls
// summed over the hotel's grid rows.
TEST_F(FlashForm, CallsOfEachSqlHotelMatchItsTable) {
    UnitState& unit = reportsUnit();
    unit.HotelList = entries;
    unit.SqlPrefix = kReportsSqlPrefix;
    FlashOptions o;
    o.beginMonth = "01";
    o.beginYear = 2024;
    o.endMonth = "03";
    o.endYear = 2024;
    for (const THotelEntry& e : entries) unit.SelectedLocCodes.push_back(e.code());
    const FlashResult r = gatherFlashRep1(unit, o);
    int checked = 0;
    for (const THotelEntry& e : entries) {
        if (e.dialect() != "VA1") continue;
        sql::Database db(session::mapStoredPath(e[kHotelAliasPath]));
        const auto rs = db.query("select count(*) from SALECALL where \"DATE\" >= DATE '2024-01-01' and "
                                 "\"DATE\" <= DATE '2024-03-31'");
        int64_t calls = 0;
        for (const FlashRow& row : r.grid.rows())
            if (row.hotelCode == e.code()) calls += row.calls;
        EXPECT_EQ(calls, rs.rows.value(0, 0).toInt()) << e.name();
        ++checked;
    }
    // Fails when the demo has no VA1 hotel, so the loop cannot pass by checking nothing.
    EXPECT_GT(checked, 0);
}

// Runs FlashRep2 by name from the TReports registry on a form made here, with only non-VA1 hotels
// selected and call codes APP and TEL. The sheet must list exactly those hotels, and DataDialect
// must read VA1 again after the run.
TEST_F(FlashForm, SecondFormRunsByNameOnTheDemoFolders) {
    const auto* routine = RoutineRegistry::of("TReports").find("FlashRep2");
    ASSERT_TRUE(routine);
    TReports form;
    chooseQuarter(form);
    UnitState& unit = form.unit();
    unit.HotelList = entries;
    unit.SelectedCallCodes = {"APP", "TEL"};
    std::set<std::string> xbase;
    for (const THotelEntry& e : entries)
        if (e.dialect() != "VA1") {
            unit.SelectedLocCodes.push_back(e.code());
            xbase.insert(e.name());
        }
    ASSERT_FALSE(xbase.empty());
    MyGlobals::DataDialect = "VA1";
    (*routine)(form, "");
    ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    ASSERT_EQ(screen.workbooks.size(), 1u);
    wb::Worksheet& s = sheet();
    EXPECT_EQ(s.range("A2").value().toString(), "Sales Results Flash Report2");
    EXPECT_EQ(s.range("AO5").value().toString(), "Food");
    EXPECT_EQ(hotelsOnSheet(), xbase);
    EXPECT_EQ(MyGlobals::DataDialect, "VA1");
    // Saves into the demo folder, which TearDownTestSuite deletes.
    screen.workbooks.back()->saveAs(*demo_ / "FlashRep2.xlsx");
}

}  // namespace
}  // namespace reports::flash::testing
