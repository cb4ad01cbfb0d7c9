// The tracking reports run as a user runs them: the first report form on a
// generated data folder (SQL and xBase hotels, the xBase ones with SQL twins),
// every hotel ticked, boxes set, OK pressed, the workbooks read back.

#include <QCheckBox>
#include <QLineEdit>

#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/tracking/tests/tracking_fixture.h"
#include "reports/tracking/tracking_routines.h"
#include "session/my_globals.h"
#include "reports/frame/testing/generated_data.h"
#include "tools/sample-data/sample_set.h"

namespace reports::tracking::testing {
namespace {

// Drives the tracking reports end to end through OpenReportForm on generated sample data holding
// SQL and xBase hotels. SetUp registers the tracking routines and points the reports at the
// generated folder. run then installs a screen.user callback that fills the form when it opens and
// presses OK. reportOf tells each resulting workbook apart by its headings, and reportsMade saves
// it. Tests clear the screen before each run because messages, events and workbooks pile up across
// runs.
class TrackingForm : public TrackingFixture {
protected:
    void SetUp() override {
        TrackingFixture::SetUp();
        // Routines are registered before OpenReportForm looks up a form's code.
        registerTrackingRoutines();
        // A fixed seed and a fixed today make the four generated hotels and their rows the same on
        // every run.
        set = reports::testing::generateSampleData(
            root / "data", {.seed = 7, .hotels = 4, .rows = 300, .today = day(2024, 4, 10), .sqlTwins = true});
        reports::testing::useDataFolder(root / "data");
    }

    // OK on `code` with every hotel ticked, March 2024 (the ending date left out on request).
    void run(const std::string& code, const std::vector<std::string>& ticked, bool withEndDate = true,
             const std::string& accounts = "20") {
        // Runs when the form opens. It ticks every hotel, sets March, ticks the given boxes, types
        // the account count and presses OK. It then keeps what Edit3 shows, so a test can see
        // whether the count was rewritten.
        screen.user = [=, this](ReportForm& f) {
            f.checkAll();
            f.dateEdit("RzDateTimeEdit13")->setDate(day(2024, 3, 1));
            // Leaving the ending date unset is how a test gets the missing-date notice.
            if (withEndDate) f.dateEdit("RzDateTimeEdit14")->setDate(day(2024, 3, 31));
            for (const std::string& box : ticked) f.checkBox(box)->setChecked(true);
            f.edit("Edit3")->setText(QString::fromStdString(accounts));
            f.pressOk();
            accountsAfter = f.text("Edit3");
        };
        OpenReportForm(code);
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
    }

    // Which report wrote a sheet, told by its headings.
    static std::string reportOf(wb::Worksheet& s) {
        auto at = [&](const char* cell) { return s.range(cell).value().toString(); };
        // The checks run in order and the first match names the report; headings that match
        // nothing give "?".
        if (at("G7") == "DIFFERENCE") return "Rep5";
        if (at("D6") == "SALESPERSON") return "Rep2";
        if (at("D6") == "ACCOUNT NAME") return "Rep4";
        if (at("E6") == "ROOMS") return "Rep3";
        if (at("D6") == "ROOMS") return "Rep";
        return "?";
    }
    std::vector<std::string> reportsMade() {
        std::vector<std::string> made;
        for (wb::Workbook* b : screen.workbooks) {
            made.push_back(reportOf(b->activeSheet()));
            // The count in the file name keeps two sheets of one report from overwriting each
            // other.
            b->saveAs(root / (made.back() + std::to_string(made.size()) + ".xlsx"));
        }
        return made;
    }

    sample::SampleSet set;
    std::string accountsAfter;
};

TEST_F(TrackingForm, CodeElevenRunsOneReportPerTickedBox) {
    struct Case {
        std::vector<std::string> boxes;
        std::vector<std::string> reports;
    } cases[] = {
        {{}, {"Rep"}},
        {{"CheckBox13"}, {"Rep2"}},
        {{"CheckBox14"}, {"Rep3"}},
        {{"CheckBox14", "CheckBox34"}, {"Rep5"}},
        {{"CheckBox14", "CheckBox35"}, {"Rep3", "Rep5"}},
        {{"CheckBox15"}, {"Rep4"}},
        {{"CheckBox13", "CheckBox14", "CheckBox15"}, {"Rep2", "Rep3", "Rep4"}},
    };
    // CheckBox14 alone makes Rep3. With CheckBox34 it makes Rep5 instead, and with CheckBox35 it
    // makes both. Several boxes run in the order 13, 14, 15.
    for (const Case& c : cases) {
        // Clearing the screen drops the previous case's workbooks, so reportsMade sees only this
        // run's.
        screen.clear();
        run("11", c.boxes);
        EXPECT_EQ(reportsMade(), c.reports) << c.boxes.size();
        EXPECT_TRUE(screen.messages().empty()) << screen.messages().front();
        EXPECT_FALSE(screen.hourglass());
    }
    // Every hotel has a line in the by-hotel sheet, and the account reports show each code as they go.
    screen.clear();
    run("11", {"CheckBox15"});
    int progress = 0;
    // Progress events whose text starts with "Label74=" are counted; rfind from position 0 tests
    // only the prefix.
    for (const auto& e : screen.events)
        if (e.kind == HeadlessScreen::Event::Progress && e.text.rfind("Label74=", 0) == 0) ++progress;
    // With CheckBox15, each generated hotel must report its code once.
    EXPECT_EQ(progress, static_cast<int>(set.hotels.size()));
    EXPECT_GT(lastSheet().cells(7, 5).value().toInt(), 0);
}

TEST_F(TrackingForm, MissingDateStopsTheReportWithANotice) {
    // Passing false leaves RzDateTimeEdit14 empty.
    run("11", {"CheckBox13"}, false);
    EXPECT_TRUE(screen.workbooks.empty());
    // The notice comes with at least one beep and no workbook.
    EXPECT_GE(screen.beeps(), 1);
    ASSERT_FALSE(screen.messages().empty());
    EXPECT_EQ(screen.messages().front(), "Please Choose Dates for Report!");
}

TEST_F(TrackingForm, CodeEighteenWithAndWithoutGroupActuals) {
    for (bool group : {false, true}) {
        screen.clear();
        // CheckBox20 turns on group actuals for code 18.
        run("18", group ? std::vector<std::string>{"CheckBox20"} : std::vector<std::string>{});
        ASSERT_EQ(screen.workbooks.size(), 1u);
        EXPECT_EQ(text(2, group ? 7 : 5), "Tracking Report");
        EXPECT_EQ(text(6, 8), group ? "ROOMS" : "");
        // Every selected hotel has its line, in hotel-list order.
        int lines = 0;
        // Rows 7 to 29 are scanned and blank rows are not counted, so the count equals the hotel
        // count only if each hotel has exactly one line.
        for (int r = 7; r < 30; ++r)
            if (!text(r, 1).empty()) ++lines;
        EXPECT_EQ(lines, static_cast<int>(set.hotels.size()));
        if (group) {
            int64_t groupRooms = 0;
            for (int r = 7; r < 30; ++r) groupRooms += lastSheet().cells(r, 8).value().toInt();
            EXPECT_GT(groupRooms, 0);
        }
    }
}

// Code "18": the month-to-date report (no dates needed) runs first; the tracking
// part then refuses empty dates as code "11" does, instead of summing all time.
TEST_F(TrackingForm, CodeEighteenRefusesEmptyDatesAfterTheMonthToDateReport) {
    // A value of -1 marks that the month-to-date routine never ran. Otherwise it holds how many
    // messages existed when it ran.
    int messagesBeforeMonthToDate = -1;
    // The month-to-date routine is swapped for a lambda that only records the message count.
    ScopedRoutine monthToDate("TReports", "RoomPace4", [&](ReportForm&, const std::string&) {
        messagesBeforeMonthToDate = static_cast<int>(screen.messages().size());
    });
    struct Case {
        bool monthToDate;
        std::vector<std::string> dated;
    } cases[] = {{true, {}}, {false, {}}, {false, {"RzDateTimeEdit13"}}, {true, {"RzDateTimeEdit14"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dated.size()) + (c.monthToDate ? " with month to date" : ""));
        screen.clear();
        messagesBeforeMonthToDate = -1;
        screen.user = [&](ReportForm& f) {
            f.checkAll();
            f.checkBox("RzCheckBox16")->setChecked(c.monthToDate);
            for (const std::string& edit : c.dated) f.dateEdit(edit)->setDate(day(2024, 3, 1));
            f.pressOk();
        };
        OpenReportForm("18");
        // A value of 0 shows the month-to-date routine ran before the date notice appeared.
        EXPECT_EQ(messagesBeforeMonthToDate, c.monthToDate ? 0 : -1);
        EXPECT_TRUE(screen.workbooks.empty());
        EXPECT_EQ(screen.messages(), std::vector<std::string>{"Please Choose Dates for Report!"});
        // Exactly one beep shows the refusal is not repeated.
        EXPECT_EQ(screen.beeps(), 1);
    }
}

TEST_F(TrackingForm, NumberOfAccountsIsCheckedBeforeAnyHotelIsRead) {
    struct Case {
        const char* typed;
        bool runs;
        const char* after;
    } cases[] = {{"abc", false, "abc"}, {"-3", false, "-3"}, {"0", true, "1000"}, {"5", true, "5"}};
    for (const Case& c : cases) {
        screen.clear();
        run("11", {"CheckBox14"}, true, c.typed);
        EXPECT_EQ(screen.workbooks.size(), c.runs ? 1u : 0u) << c.typed;
        EXPECT_EQ(screen.messages().empty(), c.runs) << c.typed;
        EXPECT_EQ(accountsAfter, c.after);
        bool anyProgress = false;
        // Any progress event means a hotel was read, so a refused count must produce none.
        for (const auto& e : screen.events) anyProgress |= e.kind == HeadlessScreen::Event::Progress;
        EXPECT_EQ(anyProgress, c.runs) << c.typed;
    }
}

}  // namespace
}  // namespace reports::tracking::testing
