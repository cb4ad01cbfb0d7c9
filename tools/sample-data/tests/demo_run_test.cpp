// The demo as a newcomer meets it: laid out in a deep folder, its hotel folders
// stored as C:\ORVR\DEMO\ and found through the program folder's settings, the
// sales call statistics for last January show figures for every hotel, and the
// rooms pace report shows figures for every hotel, xBase ones too, with
// Atlanta's last year calculated (an xBase folder without HOTELS2.DBF stops it),
// the pace reports show new business booked last year, and a segment of three
// characters, as the form takes it, selects group rooms in the annual report.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "platform/core/c_locale.h"
#include "platform/core/clock.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/annual/annual_routines.h"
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
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "sample_demo_run_tests";
            static char* argv[] = {name, nullptr};
            app_ = new QApplication(argc, argv);
            core::keepCNumbers();  // as the program does
        }
        top_ = fs::temp_directory_path() / ("demo_run_" + std::to_string(::getpid()));
        root_ = top_ / std::string(70, 'n') / "demo";
        sample::DemoOptions o;
        o.today = kToday;
        o.rows = 300;
        sample::buildDemo(root_, o);
        reports::registerCallStatsRoutines();
        reports::registerPaceRoutines();
        reports::registerAnnualRoutines();
    }
    static void TearDownTestSuite() {
        fs::remove_all(top_);
        delete app_;
        app_ = nullptr;
    }
    void SetUp() override {
        MyGlobals::ResetAll();
        reports::reportsUnit().reset();
        session::useSettings(session::loadSettings(root_ / "program" / session::kSettingsFileName));
    }
    void TearDown() override { session::useSettings(session::defaultSettings()); }

    // Per hotel of the list, the total (column C) of the first row captioned
    // `caption` in column A below the hotel's name.
    static std::map<std::string, double> totalsBelowHotels(wb::Worksheet& s, const std::string& caption) {
        xbase::Table list((root_ / "data").string(), "HOTELS.DBF");
        list.open();
        std::set<std::string> names;
        for (list.first(); !list.eof(); list.next()) names.insert(list["LOCNAME"].asString());
        std::map<std::string, double> out;
        std::string hotel;
        for (int row = 1; row < 2000; ++row) {
            const std::string a = s.cells(row, 1).value().toString();
            if (names.count(a))
                hotel = a;
            else if (a == caption && !hotel.empty() && !out.count(hotel))
                out[hotel] = s.cells(row, 3).value().toDouble();
        }
        return out;
    }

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

TEST_F(DemoRun, RoomsPaceShowsEveryHotelAndStopsWithoutAnXbaseHotels2) {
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
    std::map<std::string, int64_t> roomsByHotel;
    for (int row = 1; row < 400; ++row) {
        const std::string a = s.cells(row, 1).value().toString();
        calced += a == "Same Time Last Year (calced)";
        const bool hotelRow = !a.empty() && a.rfind("Same Time Last Year", 0) != 0;
        if (hotelRow && s.cells(row, 2).value().toString() == "Rooms")
            roomsByHotel[a] += s.cells(row, 3).value().toInt();
    }
    EXPECT_GE(calced, 1);
    EXPECT_EQ(roomsByHotel.size(), 8u);
    for (const auto& [hotel, rooms] : roomsByHotel) EXPECT_GT(rooms, 0) << hotel;

    // The demo is shared by the tests: HOTELS2.DBF goes back after the run.
    const fs::path hotels2 = root_ / "data" / "hotels" / "NYC01" / "HOTELS2.DBF", aside = top_ / "HOTELS2.DBF";
    fs::rename(hotels2, aside);
    const reports::ReportRun stopped = reports::runReport(r);
    fs::rename(aside, hotels2);
    ASSERT_EQ(stopped.errors.size(), 1u);
    EXPECT_NE(stopped.errors[0].find("HOTELS2.DBF of hotel NYC01"), std::string::npos) << stopped.errors[0];
    EXPECT_TRUE(stopped.workbooks.empty());
}

// The change log holds groups booked definite, re-bookings and cancellations:
// booked over last year, new business is positive for most hotels in both pace
// reports that show it.
TEST_F(DemoRun, PaceReportsShowNewBusinessBookedLastYear) {
    const int year = kToday.year() - 1;
    const core::Date from = core::Date::fromYmd(year, 1, 1), to = core::Date::fromYmd(year, 12, 31);
    struct Case {
        const char* code;
        std::function<void(reports::ReportForm&)> options;
    };
    const Case cases[] = {
        {"12",
         [&](reports::ReportForm& f) {
             f.comboBox("ComboBox4")->setCurrentText("01");
             f.spinEdit("RzSpinEdit3")->setValue(year);
             f.dateEdit("RzDateTimeEdit15")->setDate(from);
             f.dateEdit("RzDateTimeEdit16")->setDate(to);
         }},
        {"17",
         [&](reports::ReportForm& f) {
             f.comboBox("ComboBox5")->setCurrentText("01");
             f.comboBox("ComboBox6")->setCurrentText("01");
             f.spinEdit("RzSpinEdit4")->setValue(year);
             f.spinEdit("RzSpinEdit6")->setValue(year);
             f.dateEdit("RzDateTimeEdit23")->setDate(from);
             f.dateEdit("RzDateTimeEdit24")->setDate(to);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        reports::ReportRequest r;
        r.code = c.code;
        r.dataFolder = (root_ / "data").string() + "/";
        r.options = c.options;
        const reports::ReportRun run = reports::runReport(r);
        ASSERT_TRUE(run.errors.empty()) << run.errors.front();
        const auto rooms = totalsBelowHotels(run.sheet(), "New Business Booked");
        EXPECT_EQ(rooms.size(), 8u);
        int positive = 0;
        for (const auto& [hotel, total] : rooms) positive += total > 0;
        EXPECT_GE(positive, 6);
    }
}

TEST_F(DemoRun, AThreeCharacterSegmentSelectsGroupRoomsInTheAnnualReport) {
    std::map<std::string, double> bySegment;
    for (const char* segment : {"", "COR", "ASN"}) {
        reports::ReportRequest r;
        r.code = "2";
        r.dataFolder = (root_ / "data").string() + "/";
        r.options = [segment](reports::ReportForm& f) {
            f.spinEdit("RzSpinEditYear")->setValue(kToday.year());
            f.edit("RzButtonEditSegment")->setText(segment);
        };
        const reports::ReportRun run = reports::runReport(r);
        ASSERT_TRUE(run.errors.empty()) << run.errors.front();
        wb::Worksheet& s = run.sheet();
        for (int row = 7; row < 400; ++row)
            if (s.cells(row, 1).value().toString().rfind("Totals-All Properties-", 0) == 0)
                bySegment[segment] = s.cells(row, 3).value().toDouble();
    }
    EXPECT_GT(bySegment["COR"], 0);
    EXPECT_GT(bySegment["ASN"], 0);
    EXPECT_LT(bySegment["COR"] + bySegment["ASN"], bySegment[""]);
}

}  // namespace
