/*
 * Drives the report forms headlessly: each test sets `screen.user` to play the user's part while a
 * form is shown, opens a form by its menu code with `OpenReportForm` or `OpenReport2Form`, and
 * then checks the shared unit state from `reportsUnit()` or `reports2Unit()`, along with the
 * messages, errors and events the screen recorded. `ScopedRoutine` installs a report routine under
 * a form class and routine name for the test's scope, so OK runs it instead of the not-built
 * notice. `screen.user` must be set before each open, because the open calls it during the show,
 * and later opens reuse whatever it still holds.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <stdexcept>
#include <system_error>

#include "platform/sql/errors.h"
#include "platform/ui/prompts.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/dbf_format.h"
#include "reports/frame/check_list.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/hotel_grid.h"
#include "reports/frame/openers.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/frame/tests/form_fixture.h"

namespace reports {
namespace {

// Fixture for report sessions; `okWith` builds the most common user, one who ticks some grid rows
// and presses OK.
class Session : public testing::FormTest {
protected:
    // A session that ticks the hotels at the given grid rows and presses OK.
    void okWith(const std::vector<int>& rows, const std::function<void(ReportForm&)>& more = {}) {
        // `rows` and `more` are captured by value because `screen.user` is called later, during an
        // open, after `okWith` has returned.
        screen.user = [rows, more](ReportForm& f) {
            for (int r : rows) f.hotelGrid().setTicked(r, true);
            if (more) more(f);
            f.pressOk();
        };
    }
};

// Each case starts from the catalogue order BOS, ATL, CHI, replays its header clicks, and expects
// `SelectedLocCodes` in the grid's resulting order. A second click on the same field reverses the
// order and a third brings back ascending. A click on a field with no sort handler leaves the
// previous order in place.
TEST_F(Session, HeaderClicksReorderTheSelection) {
    ScopedRoutine r("TReports", "AnnualRep", [](ReportForm&, const std::string&) {});
    const std::vector<std::string> catalogue{"BOS", "ATL", "CHI"};
    struct Case {
        std::vector<std::string> clicks;
        std::vector<std::string> codes;
    };
    const Case cases[] = {
        {{}, catalogue},
        {{"HOTELNAME"}, {"ATL", "BOS", "CHI"}},
        {{"HOTELNAME", "HOTELNAME"}, {"CHI", "BOS", "ATL"}},
        {{"HOTELNAME", "HOTELNAME", "HOTELNAME"}, {"ATL", "BOS", "CHI"}},
        {{"REGION_NO"}, {"BOS", "CHI", "ATL"}},           // stable within a region
        {{"LOCCODE", "REGION_NAME"}, {"ATL", "BOS", "CHI"}},  // no sort handler on REGION_NAME
        {{"OWNER", "LOCCODE", "SELECTED"}, {"ATL", "BOS", "CHI"}},
    };
    // Every case reopens the form, so each click sequence begins from the catalogue order rather
    // than from the previous case's sort.
    for (const auto& c : cases) {
        // Capturing `c` by reference is fine here because `OpenReportForm` calls the user before
        // this iteration ends.
        screen.user = [&](ReportForm& f) {
            f.checkAll();
            for (const auto& field : c.clicks) f.hotelGrid().headerClicked(field);
            f.pressOk();
        };
        OpenReportForm("2");
        EXPECT_EQ(reportsUnit().SelectedLocCodes, c.codes) << ::testing::PrintToString(c.clicks);
    }
}

// Goes through the Qt header signal rather than `headerClicked`, which shows that the real header
// is wired to the same sort.
TEST_F(Session, HeaderClickOnTheRealHeaderSortsTheTable) {
    screen.user = [](ReportForm& f) {
        f.hotelGrid().setTicked(0, true);  // BOS
        // Column 2 of the grid's layout holds the hotel name, so the click sorts by name and ATL
        // moves to row 0.
        const int hotelNameColumn = 2;
        emit f.hotelGrid().horizontalHeader()->sectionClicked(hotelNameColumn);
        EXPECT_EQ(f.hotelGrid().locCode(0), "ATL");
        // BOS was ticked at row 0; after the sort it sits at row 1 and its tick is still there, so
        // the selection is still BOS.
        EXPECT_TRUE(f.hotelGrid().isTicked(1));  // the tick went with its row
        f.pressOk();
    };
    OpenReportForm("99");
    EXPECT_EQ(reportsUnit().SelectedLocCodes, std::vector<std::string>{"BOS"});
}

// Ticking rows 0 and 2 selects BOS and CHI. A Cancel, and a session that ends with no button
// pressed, both leave that selection alone. A later OK with row 1 alone replaces it with ATL,
// because ticks do not carry over between sessions.
TEST_F(Session, OnlyOkRefillsTheSelections) {
    okWith({0, 2});
    OpenReportForm("99");
    EXPECT_EQ(reportsUnit().SelectedLocCodes, (std::vector<std::string>{"BOS", "CHI"}));
    EXPECT_EQ(reportsUnit().SelectedHotelNames, (std::vector<std::string>{"alias Boston Harbor", "alias Chicago Loop"}));

    screen.user = [](ReportForm& f) {
        f.hotelGrid().setTicked(1, true);
        f.pressCancel();
    };
    OpenReportForm("99");
    // This user presses nothing, so the session ends with the window closed and must not count as
    // an OK.
    screen.user = [](ReportForm& f) { f.hotelGrid().setTicked(1, true); };  // the window is closed
    OpenReportForm("99");
    EXPECT_EQ(reportsUnit().SelectedLocCodes, (std::vector<std::string>{"BOS", "CHI"}));

    okWith({1});
    OpenReportForm("99");
    EXPECT_EQ(reportsUnit().SelectedLocCodes, std::vector<std::string>{"ATL"});
    // The hotel names are appended at every OK and never emptied.
    EXPECT_EQ(reportsUnit().SelectedHotelNames.size(), 3u);
}

// On the second form, Cancel unticks every hotel. On the first form, Cancel after `checkAll`
// leaves row 0 still ticked.
TEST_F(Session, CancelOnTheSecondFormUnticksEveryHotel) {
    screen.user = [](ReportForm& f) {
        f.checkAll();
        f.pressCancel();
        for (int i = 0; i < f.hotelGrid().hotelCount(); ++i) EXPECT_FALSE(f.hotelGrid().isTicked(i));
    };
    OpenReport2Form("5");
    screen.user = [](ReportForm& f) {
        f.checkAll();
        f.pressCancel();
        EXPECT_TRUE(f.hotelGrid().isTicked(0));
    };
    OpenReportForm("99");
}

// The fixture's `hotels` table is edited between shows. The next show lists the added DEN hotel
// and BOS's new region, and the second form sees four hotels too.
TEST_F(Session, EachShowReadsTheCatalogueAfresh) {
    OpenReportForm("99");
    ASSERT_EQ(reportsUnit().HotelList.size(), 3u);
    hotels[0][1] = core::Value("7");  // BOS moves to region 7
    hotels.push_back(testing::hotelRow("DEN", "3", "Denver"));
    OpenReportForm("99");
    ASSERT_EQ(reportsUnit().HotelList.size(), 4u);
    EXPECT_EQ(reportsUnit().findHotel("BOS")->region(), "7");
    OpenReport2Form("5");
    EXPECT_EQ(reports2Unit().HotelList.size(), 4u);
}

// Both routines read the prefix from the unit state while they run, so the prefix and report code
// are set before the form is shown. The values match `kReportsSqlPrefix` and `kReports2SqlPrefix`.
// `ReportCode()` and `Report2Code()` still hold the codes after the sessions end.
TEST_F(Session, CodeAndPrefixAreInPlaceBeforeTheShowAndStay) {
    std::string seen;
    ScopedRoutine r("TReports", "RoomPace", [&](ReportForm& f, const std::string&) {
        seen = f.unit().SqlPrefix + "|" + f.reportCode() + "|" + f.title();
    });
    ScopedRoutine r2("TReports2", "KeyAccts", [&](ReportForm& f, const std::string&) { seen = f.unit().SqlPrefix; });
    okWith({});
    OpenReportForm("3");
    EXPECT_EQ(seen, "#T 300000 |3|Rooms Pace Report");
    OpenReport2Form("4");
    EXPECT_EQ(seen, "#T 200000 ");
    EXPECT_EQ(ReportCode(), "3");
    EXPECT_EQ(Report2Code(), "4");
}

// OK with no hotel ticked still calls the routine once, with an empty `SelectedLocCodes`.
TEST_F(Session, OkWithNoHotelTickedStillRunsTheRoutine) {
    int runs = 0;
    ScopedRoutine r("TReports", "CountContacts", [&](ReportForm& f, const std::string&) {
        ++runs;
        EXPECT_TRUE(f.unit().SelectedLocCodes.empty());
    });
    okWith({});
    OpenReportForm("24");
    EXPECT_EQ(runs, 1);
}

// The same ticked user gets the date message for code 6, whose dates are left empty. For code 2,
// with no routine installed, the user gets only `kNotAvailableNotice`: no workbook and no error.
TEST_F(Session, UnbuiltReportShowsTheNoticeAndNothingElse) {
    okWith({0, 1});
    OpenReportForm("6");  // dates missing: the date message comes first
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Please Choose Dates for Report!"});
    // Clears the recorded messages so that the second check sees only what code 2 produced.
    screen.clear();
    OpenReportForm("2");
    EXPECT_EQ(screen.messages(), std::vector<std::string>{kNotAvailableNotice});
    EXPECT_TRUE(screen.workbooks.empty());
    EXPECT_TRUE(screen.errors().empty());
}

// The routine turns on the hourglass, posts a progress label and then throws. The session shows
// the exception text as an error, turns the hourglass off, counts as a single session, and keeps
// the progress event as `Label70=BOS`.
TEST_F(Session, AnErrorIsShownTheSessionEndsAndTheCursorComesBack) {
    ScopedRoutine r("TReports", "AnnualRep", [](ReportForm& f, const std::string&) {
        reports::screen().setHourglass(true);
        f.setProgress("Label70", "BOS");
        throw std::runtime_error("Hotel BOS cannot be reached");
    });
    okWith({0});
    OpenReportForm("2");
    EXPECT_EQ(screen.errors(), std::vector<std::string>{"Hotel BOS cannot be reached"});
    EXPECT_FALSE(screen.hourglass());
    EXPECT_EQ(screen.sessions, 1);
    ASSERT_FALSE(screen.events.empty());
    EXPECT_EQ(screen.events.front().text, "Label70=BOS");

    // A routine that restores its own cursor leaves the one it found.
    ScopedRoutine r2("TReports", "PrintGoals", [](ReportForm&, const std::string&) {
        // An `Hourglass` scoped inside the routine turns the cursor on only while it lives, so the
        // session ends with the cursor as it found it, off.
        Hourglass busy;
        EXPECT_TRUE(reports::screen().hourglass());
    });
    screen.setHourglass(false);
    OpenReportForm("19");
    EXPECT_FALSE(screen.hourglass());
}

// With events served at every chance, a zero-interval timer fires during the run. It records each
// new `Label70` text and presses OK, Cancel and close, which a running form must ignore. The
// routine reads a 20000-row table for each selected hotel so that ticks land while it reads.
TEST_F(Session, TheWindowIsServedWhileAReportRunsAndItsControlsWait) {
    screen.serveEventsEvery = std::chrono::milliseconds(0);  // as the desktop, at every chance
    ReportForm* running = nullptr;
    bool reading = false;
    std::vector<std::string> labelsSeen;
    int ticksWhileReading = 0;
    // Posted before the run: a timer of the window, and the user pressing OK,
    // Cancel and the close button again and again.
    QTimer ticker;
    // An interval of zero makes the timer fire each time the event loop is served.
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        // `running` stays null until the routine starts and is cleared again before the user's own
        // Cancel, so the timer touches the form only during the run.
        if (!running) return;
        const std::string text = running->text("Label70");
        if (!text.empty() && (labelsSeen.empty() || labelsSeen.back() != text)) labelsSeen.push_back(text);
        ticksWhileReading += reading;
        running->pressOk();
        running->pressCancel();
        running->closeWindow();
    });
    ticker.start();
    // Large enough for the read loop to serve events several times; `ticksWhileReading` must end
    // above zero.
    std::vector<std::vector<core::Value>> rows(20000, {int64_t{1}});
    ScopedRoutine r("TReports", "AnnualRep", [&](ReportForm& f, const std::string&) {
        running = &f;
        EXPECT_TRUE(f.running());
        // During a run the buttons, check box, spin edit and grid are disabled, while the progress
        // label stays enabled.
        for (const char* own : {"BitBtn1", "BitBtn2", "CheckBox1", "RzSpinEditYear", "cxGrid1"})
            EXPECT_FALSE(f.control(own)->isEnabled()) << own;
        EXPECT_TRUE(f.label("Label70")->isEnabled());
        for (const std::string& code : f.unit().SelectedLocCodes) {
            f.setProgress("Label70", code);
            reading = true;
            auto table = testing::memTable({"N:int"}, rows);
            for (table->first(); !table->eof(); table->next()) {
            }
            reading = false;
        }
        // Without this the form would close after OK, and the user lambda could not check the
        // restored controls.
        f.keepOpenAfterOk();
    });
    screen.user = [&](ReportForm& f) {
        f.checkAll();
        f.pressOk();
        // The run is over: the controls are back, but for OK, which a kept form no longer offers.
        EXPECT_FALSE(f.running());
        EXPECT_TRUE(f.checkBox("CheckBox1")->isEnabled());
        EXPECT_TRUE(f.button("BitBtn2")->isEnabled());
        EXPECT_FALSE(f.button("BitBtn1")->isEnabled());
        // Stops the timer from pressing buttons on the form while the user's Cancel closes it.
        running = nullptr;
        f.pressCancel();
    };
    OpenReportForm("2");
    // Each of the three selected codes was shown once on the label, in selection order, so
    // consecutive duplicates were dropped.
    EXPECT_EQ(labelsSeen, reportsUnit().SelectedLocCodes);
    EXPECT_EQ(labelsSeen.size(), 3u);
    EXPECT_GT(ticksWhileReading, 0);
    EXPECT_EQ(screen.sessions, 1);
    EXPECT_TRUE(screen.errors().empty());
}

// Two close requests during a run give one prompt with `kRunningFormText`. The second is not told
// again, and the routine goes on with the form still running.
TEST_F(Session, ACloseDuringARunIsAnsweredOnceAndTheRunGoesOn) {
    std::vector<std::string> told;
    // The override replaces the message prompt, so the text is recorded instead of shown.
    ui::PromptOverride prompts({nullptr, [&](const QString&, const QString& text) { told.push_back(text.toStdString()); }});
    bool ranOn = false;
    ScopedRoutine r("TReports", "AnnualRep", [&](ReportForm& f, const std::string&) {
        f.closeWindow();
        f.closeWindow();
        ranOn = f.running();
    });
    screen.user = [&](ReportForm& f) {
        f.checkAll();
        f.pressOk();
    };
    OpenReportForm("2");
    EXPECT_TRUE(ranOn);
    EXPECT_EQ(told, std::vector<std::string>{kRunningFormText});
    EXPECT_TRUE(screen.errors().empty());
}

// Dataset, connection, xbase, save and plain `runtime_error` exceptions count as ordinary
// problems. `logic_error` and its subclasses, `system_error` (even though it derives from
// `runtime_error`) and a thrown `int` do not. Every one of the ten cases is recorded as an error,
// and the five that are not ordinary are also recorded as faults.
TEST(ScreenErrors, OrdinaryProblemsAreToldPlainlyAndFaultsOfTheProgramAreNot) {
    const std::pair<std::exception_ptr, bool> cases[] = {
        {std::make_exception_ptr(ds::DatasetError("HOTELS.DBF: cannot open")), true},
        {std::make_exception_ptr(sql::ConnectionError("Cannot connect to 10.0.0.9:3000")), true},
        {std::make_exception_ptr(xbase::XbaseError("hotels.cdx: the index file is corrupt")), true},
        {std::make_exception_ptr(wb::SaveError("Cannot write Book1.xlsx")), true},
        {std::make_exception_ptr(std::runtime_error("Cannot read the sales calls of hotel BOS")), true},
        {std::make_exception_ptr(std::logic_error("no workbook is open")), false},
        {std::make_exception_ptr(std::invalid_argument("TReports has no control named X")), false},
        {std::make_exception_ptr(std::out_of_range("index 7 of 3")), false},
        {std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again))),
         false},
        {std::make_exception_ptr(42), false},
    };
    HeadlessScreen headless;
    for (const auto& [error, ordinary] : cases) {
        EXPECT_EQ(isOrdinaryProblem(error), ordinary);
        headless.error(error);
    }
    EXPECT_EQ(headless.errors().size(), 10u);
    EXPECT_EQ(headless.faults().size(), 5u);
}

// Unticking `CheckBox3` and cancelling does not carry into the next session, which starts with the
// box ticked again.
TEST_F(Session, EverySessionStartsFromTheDesign) {
    screen.user = [](ReportForm& f) {
        f.checkBox("CheckBox3")->setChecked(false);
        f.pressCancel();
    };
    OpenReportForm("1");
    screen.user = [](ReportForm& f) {
        EXPECT_TRUE(f.isTicked("CheckBox3"));
        f.pressCancel();
    };
    OpenReportForm("1");
}

// Once the check list is sorted, a line added afterwards takes its sorted place, ahead of ATL.
// `checkAll` ticks every line, and `uncheckAll` unticks every hotel in the grid.
TEST_F(Session, SortButtonSortsTheHotelLinesAndCheckAllTicksThem) {
    screen.user = [](ReportForm& f) {
        f.sortCheckList();
        f.hotelCheckList().addLine("AAA-9--late");
        EXPECT_EQ(f.hotelCheckList().line(0), "AAA-9--late");
        EXPECT_EQ(f.hotelCheckList().line(1).substr(0, 3), "ATL");
        f.checkAll();
        for (int i = 0; i < f.hotelCheckList().lineCount(); ++i) EXPECT_TRUE(f.hotelCheckList().isChecked(i));
        f.uncheckAll();
        for (int i = 0; i < f.hotelGrid().hotelCount(); ++i) EXPECT_FALSE(f.hotelGrid().isTicked(i));
        f.pressCancel();
    };
    OpenReportForm("1");
    EXPECT_FALSE(reportsUnit().HotelList.empty());
}

// A setup runs once for each new `TReports2` form until its handle is removed, so three opens
// count only two.
TEST_F(Session, SetupsAttachHandlersToEveryNewForm) {
    int made = 0;
    const int handle = addReports2Setup([&](TReports2& f) {
        ++made;
        EXPECT_TRUE(f.hasControl("BitBtn3"));
    });
    OpenReport2Form("3");
    OpenReport2Form("3");
    RoutineRegistry::of("TReports2").removeSetup(handle);
    OpenReport2Form("3");
    EXPECT_EQ(made, 2);
}

}  // namespace
}  // namespace reports

namespace reports {
namespace {

// What a new user meets: every menu item's form laid out for its code, hotels
// ticked, dates filled, OK: the report is not built yet, so a notice says so.
TEST_F(Session, EveryMenuCodeOpensItsLayoutAndNoticesAnUnbuiltReport) {
    // Every first-form menu code in menu order: each must show exactly one enabled tab, give only
    // the not-built notice, and select all three hotels.
    const char* first[] = {"6", "7", "27", "28", "1", "5.5", "4", "5", "8", "26", "2", "3", "9", "12", "15", "17",
                           "30", "11", "18", "10", "13", "14", "19", "24", "16", "31", "20", "21", "22", "23",
                           "25", "29", "32"};
    // For these second-form codes, code 5 ends with no message and every other code with one.
    const char* second[] = {"4", "5", "1", "2", "3", "6"};
    auto user = [](ReportForm& f) {
        f.checkAll();
        // Fills every date edit so that no date message comes before the notice.
        for (DateEdit* d : f.findChildren<DateEdit*>()) d->setDate(core::Date::fromYmd(2024, 3, 1));
        f.comboBox("ComboBox7")->setEditText("MASTSEG");
        f.pressOk();
    };
    for (const char* code : first) {
        SCOPED_TRACE(code);
        screen.clear();
        screen.user = [&](ReportForm& f) {
            EXPECT_NE(f.title(), "Sales Call Statistics Report");
            int enabled = 0;
            for (int i = 0; i < f.pageControl()->count(); ++i) enabled += f.pageControl()->isTabEnabled(i);
            EXPECT_EQ(enabled, 1);
            user(f);
        };
        OpenReportForm(code);
        EXPECT_EQ(screen.messages(), std::vector<std::string>{kNotAvailableNotice});
        EXPECT_TRUE(screen.errors().empty());
        EXPECT_EQ(reportsUnit().SelectedLocCodes.size(), 3u);
    }
    for (const char* code : second) {
        SCOPED_TRACE(std::string("second form ") + code);
        screen.clear();
        screen.user = [&](ReportForm& f) {
            // Only second-form layouts that have `ComboBox7` get the full date and combo user; the
            // others just tick all and press OK.
            if (f.hasControl("ComboBox7")) user(f);
            f.checkAll();
            f.pressOk();
        };
        OpenReport2Form(code);
        EXPECT_EQ(screen.messages().size(), std::string(code) == "5" ? 0u : 1u);
        EXPECT_TRUE(screen.errors().empty());
        EXPECT_EQ(reports2Unit().SelectedLocCodes.size(), 3u);
    }
}

}  // namespace
}  // namespace reports

namespace reports {
namespace {

// A routine defines and fills the form's own memory table and shows it in `DBGrid2`. The grid then
// has one row, and looking the table up by name returns the same object.
TEST_F(Session, ARoutineFillsAFormTableThatItsGridShows) {
    ScopedRoutine r("TReports", "ConsumptionvsGoals", [](ReportForm& f, const std::string&) {
        ds::MemTable& t = f.memTable("kbmMemTable3");
        t.setFieldDefs({{"LOCNAME", ds::FieldType::String, 35}, {"ROOMS", ds::FieldType::Integer}});
        t.open();
        t.appendRow({core::Value("Boston"), core::Value(12)});
        f.showInGrid("DBGrid2", t);
        EXPECT_EQ(f.grid("DBGrid2")->model()->rowCount(), 1);
        EXPECT_EQ(&f.memTable("kbmMemTable3"), &t);
    });
    screen.user = [](ReportForm& f) { f.pressOk(); };
    OpenReportForm("30");
    EXPECT_TRUE(screen.errors().empty());
}

}  // namespace
}  // namespace reports
