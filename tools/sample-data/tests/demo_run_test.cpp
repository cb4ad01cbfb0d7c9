// The demo as a newcomer meets it: laid out in a deep folder, its hotel folders
// stored as C:\ORVR\DEMO\ and found through the program folder's settings, the
// sales call statistics for last January show figures for every hotel, and the
// rooms pace report runs to the end (an xBase folder without HOTELS2.DBF does
// not stop it) with Atlanta's last year calculated.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QSpinBox>
#include <filesystem>
#include <map>

#include "platform/core/clock.h"
#include "platform/workbook/workbook.h"
#include "reports/calls/call_stats_report.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/report_form.h"
#include "reports/frame/run/report_run.h"
#include "reports/frame/unit_state.h"
#include "reports/pace/pace_routines.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace {

namespace fs = std::filesystem;

const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

class DemoRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "sample_demo_run_tests";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        top_ = fs::temp_directory_path() / ("demo_run_" + std::to_string(::getpid()));
        root_ = top_ / std::string(70, 'n') / "demo";
        sample::DemoOptions o;
        o.today = kToday;
        o.rows = 300;
        sample::buildDemo(root_, o);
        reports::registerCallStatsRoutines();
        reports::registerPaceRoutines();
    }
    static void TearDownTestSuite() {
        fs::remove_all(top_);
        delete app_;
    }
    void SetUp() override {
        MyGlobals::ResetAll();
        reports::reportsUnit().reset();
        session::useSettings(session::loadSettings(root_ / "program" / session::kSettingsFileName));
    }
    void TearDown() override { session::useSettings(session::defaultSettings()); }

    static inline QApplication* app_ = nullptr;
    static inline fs::path top_, root_;
    core::FixedClock clock{kToday};
};

TEST_F(DemoRun, CallStatisticsForLastJanuaryShowEveryHotel) {
    const fs::path root = root_;
    reports::ReportRequest r;
    r.code = "1";
    r.dataFolder = (root / "data").string() + "/";
    r.options = [](reports::ReportForm& f) {
        f.dateEdit("RzDateTimeEdit1")->setDate(core::Date::fromYmd(2024, 1, 1));
        f.dateEdit("RzDateTimeEdit2")->setDate(core::Date::fromYmd(2024, 1, 31));
    };
    const reports::ReportRun run = reports::runReport(r);
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    wb::Worksheet& s = run.sheet();
    std::map<std::string, int64_t> callsByHotel;
    for (int row = 6; row < 400; ++row) {
        const std::string hotel = s.cells(row, 1).value().toString();
        if (!hotel.empty()) callsByHotel[hotel] += s.cells(row, 6).value().toInt();
    }
    EXPECT_EQ(callsByHotel.size(), 8u);
    for (const auto& [hotel, calls] : callsByHotel) EXPECT_GT(calls, 0) << hotel;
}

TEST_F(DemoRun, RoomsPaceRunsToTheEndWithoutAnXbaseHotels2) {
    fs::remove(root_ / "data" / "hotels" / "NYC01" / "HOTELS2.DBF");
    reports::ReportRequest r;
    r.code = "3";
    r.dataFolder = (root_ / "data").string() + "/";
    r.options = [](reports::ReportForm& f) {
        f.comboBox("ComboBox2")->setCurrentText("07");
        f.spinEdit("RzSpinEditSetup")->setValue(2024);
    };
    const reports::ReportRun run = reports::runReport(r);
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    wb::Worksheet& s = run.sheet();
    int calced = 0;
    for (int row = 1; row < 400; ++row) calced += s.cells(row, 1).value().toString() == "Same Time Last Year (calced)";
    EXPECT_GE(calced, 1);
}

}  // namespace
