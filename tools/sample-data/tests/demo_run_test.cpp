// The demo as a newcomer meets it: laid out in a deep folder, its hotel folders
// stored as C:\ORVR\DEMO\ and found through the program folder's settings, the
// sales call statistics for last January show figures for every hotel.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <filesystem>
#include <map>

#include "platform/core/clock.h"
#include "platform/workbook/workbook.h"
#include "reports/calls/call_stats_report.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/report_form.h"
#include "reports/frame/run/report_run.h"
#include "reports/frame/unit_state.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "tools/sample-data/demo.h"

namespace {

namespace fs = std::filesystem;

TEST(DemoRun, CallStatisticsForLastJanuaryShowEveryHotel) {
    static int argc = 1;
    static char name[] = "sample_demo_run_tests";
    static char* argv[] = {name, nullptr};
    QApplication app(argc, argv);
    const core::Date today = core::Date::fromYmd(2024, 6, 15);
    core::FixedClock clock(today);
    const fs::path root = fs::temp_directory_path() / ("demo_run_" + std::to_string(::getpid())) /
                          std::string(70, 'n') / "demo";
    sample::DemoOptions o;
    o.today = today;
    o.rows = 300;
    sample::buildDemo(root, o);

    MyGlobals::ResetAll();
    reports::reportsUnit().reset();
    const session::Settings before = session::settings();
    session::useSettings(session::loadSettings(root / "program" / session::kSettingsFileName));
    reports::registerCallStatsRoutines();

    reports::ReportRequest r;
    r.code = "1";
    r.dataFolder = (root / "data").string() + "/";
    r.options = [](reports::ReportForm& f) {
        f.dateEdit("RzDateTimeEdit1")->setDate(core::Date::fromYmd(2024, 1, 1));
        f.dateEdit("RzDateTimeEdit2")->setDate(core::Date::fromYmd(2024, 1, 31));
    };
    const reports::ReportRun run = reports::runReport(r);
    session::useSettings(before);
    ASSERT_TRUE(run.errors.empty()) << run.errors.front();
    wb::Worksheet& s = run.sheet();
    std::map<std::string, int64_t> callsByHotel;
    for (int row = 6; row < 400; ++row) {
        const std::string hotel = s.cells(row, 1).value().toString();
        if (!hotel.empty()) callsByHotel[hotel] += s.cells(row, 6).value().toInt();
    }
    EXPECT_EQ(callsByHotel.size(), 8u);
    for (const auto& [hotel, calls] : callsByHotel) EXPECT_GT(calls, 0) << hotel;
    fs::remove_all(root.parent_path().parent_path());
}

}  // namespace
