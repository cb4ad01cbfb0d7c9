// A report driven without the window on a generated data folder: the ticks,
// the options and OK reach the routine, and what it showed comes back.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <filesystem>

#include "platform/core/c_locale.h"
#include "platform/core/clock.h"
#include "platform/workbook/application.h"
#include "platform/workbook/workbook.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/report_form.h"
#include "reports/frame/routines.h"
#include "reports/frame/run/report_run.h"
#include "reports/frame/screen.h"
#include "reports/frame/unit_state.h"
#include "session/my_globals.h"
#include "tools/sample-data/sample_set.h"

namespace {

namespace fs = std::filesystem;
using namespace reports;

const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

class ReportRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "reports_run_tests";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
            core::keepCNumbers();  // as the program does
        }
        root_ = fs::temp_directory_path() / ("report_run_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        sample::SetOptions o;
        o.hotels = 3;
        o.scale = sample::Scale::fromRows(30);
        o.today = kToday;
        set_ = sample::generateSet(root_ / "data", o);
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }
    void SetUp() override {
        MyGlobals::ResetAll();
        reportsUnit().reset();
    }

    // A stand-in for the rooms pace routine: one row per hotel the step reaches,
    // and the month the user chose.
    static void paceStandIn(ReportForm& f, const std::string&) {
        HotelSession session;
        wb::Application& app = wb::Application::shared();
        wb::Workbook& book = app.workbooks().add();
        wb::Worksheet& s = book.activeSheet();
        s.cells(1, 1).setValue("Month " + f.text("ComboBox2"));
        int row = 2;
        for (const std::string& code : f.unit().SelectedLocCodes) {
            f.setProgress("Label67", code);
            const HotelStep step = TryConnectToHotel(f.unit(), session, "CallStats5", code);
            s.cells(row, 1).setValue(step.code);
            s.cells(row++, 2).setValue(step.process);
        }
        screen().message("All Finished!");
        screen().handOverWorkbook(app, book);
    }

    static inline QApplication* app_ = nullptr;
    static inline fs::path root_;
    static inline sample::SampleSet set_;
    core::FixedClock clock{kToday};
    ScopedRoutine routine{"TReports", "RoomPace", &ReportRunTest::paceStandIn};
};

TEST_F(ReportRunTest, TicksOptionsAndOkReachTheRoutine) {
    ReportRequest r;
    r.code = "3";
    r.dataFolder = (root_ / "data").string() + "/";
    r.hotels = {set_.hotels[2].info.code, set_.hotels[0].info.code};
    r.options = [](ReportForm& f) { f.comboBox("ComboBox2")->setCurrentText("07"); };
    const ReportRun run = runReport(r);
    ASSERT_EQ(run.workbooks.size(), 1u);
    wb::Worksheet& s = run.sheet();
    EXPECT_EQ(s.cells(1, 1).value().toString(), "Month 07");
    // Ticked hotels in the grid's order, each reached through its own folder.
    EXPECT_EQ(s.cells(2, 1).value().toString(), set_.hotels[0].info.code);
    EXPECT_EQ(s.cells(3, 1).value().toString(), set_.hotels[2].info.code);
    EXPECT_TRUE(s.cells(2, 2).value().toBool());
    EXPECT_TRUE(s.cells(3, 2).value().toBool());
    EXPECT_EQ(run.messages, std::vector<std::string>{"All Finished!"});
    EXPECT_EQ(run.progress.size(), 2u);
    EXPECT_TRUE(MyGlobals::DataFolder.empty());  // the caller's folder is put back

    r.hotels.clear();  // every hotel
    EXPECT_EQ(runReport(r).progress.size(), set_.hotels.size());
}

TEST_F(ReportRunTest, MistakesAreNamed) {
    ReportRequest r;
    r.code = "3";
    r.dataFolder = (root_ / "data").string() + "/";
    r.hotels = {"NOPE1"};
    try {
        runReport(r);
        FAIL() << "an unknown hotel code must throw";
    } catch (const std::invalid_argument& e) {
        EXPECT_NE(std::string(e.what()).find("NOPE1"), std::string::npos);
    }
    // A code whose routine is not registered hands over nothing; asking for its sheet says what was shown.
    r.hotels.clear();
    r.code = "24";
    const ReportRun run = runReport(r);
    EXPECT_TRUE(run.workbooks.empty());
    try {
        run.sheet();
        FAIL() << "no workbook to read";
    } catch (const std::out_of_range& e) {
        EXPECT_NE(std::string(e.what()).find("not available"), std::string::npos) << e.what();
    }
}

}  // namespace
