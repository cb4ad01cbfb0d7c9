/*
 * Tests the main window's menus, start-up, close guard, short-date format and window placement,
 * with the report openers and login hooks replaced by recording lambdas. The ShellTest fixture
 * resets the session globals and points the program folder at a fresh temporary folder. It then
 * installs hooks that append "R code", "R2 code", "prefix …" or "users" to a shared call list and
 * count logins. Each test builds a MainWindow directly or through startUp, triggers menu actions
 * by component name, and compares the recorded calls, failure messages and globals with tables
 * such as kMenu. TearDown empties the hooks so no lambda outlives the fixture it captures.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDate>
#include <QLocale>
#include <QMenu>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <filesystem>

#include "app/local_files.h"
#include "app/login_hook.h"
#include "app/main_window.h"
#include "app/program_start.h"
#include "session/my_globals.h"
#include "app/report_openers.h"
#include "app/tests/test_support.h"
#include "reports/frame/schema/local_tables.h"
#include "platform/core/date.h"
#include "platform/core/testing/environment.h"
#include "platform/ui/date_format.h"
#include "platform/ui/prompts.h"
#include "platform/ui/placement.h"
#include "reports/frame/screen.h"

namespace fs = std::filesystem;
using apptest::TempFolder;

namespace {

// Every item of the menus: component, caption, submenu, and what it does
// ("R" first report form, "R2" second, "T" a tool window, "-" a submenu).
struct Expected {
    // Key passed to MainWindow::menuItem; every row must resolve to an action whose text equals
    // caption.
    const char* name;
    const char* caption;
    // nullptr marks a top-level menu; otherwise the action must be among the actions of this
    // parent's submenu, and the parent must itself have a menu.
    const char* parent;
    // Only "R" and "R2" rows are triggered by the table loop; "-", "T" and the empty kind of
    // UnZipData1 are only checked for caption and parent.
    const char* kind;
    // Read only for R/R2 rows: the expected call is kind + " " + code, so NewAccounts2 must record
    // exactly "R 6".
    const char* code;
};
// Each row is checked on its own, so the order does not change the outcome, but a child's parent
// row must exist for its parent check to pass.
const Expected kMenu[] = {
    {"Reports2", "Reports", nullptr, "-", ""},
    {"Account1", "Account/Contacts", "Reports2", "-", ""},
    {"NewAccounts2", "New Accounts", "Account1", "R", "6"},
    {"AccountList1", "Account List", "Account1", "R", "7"},
    {"ListContacts2", "List Contacts", "Account1", "R", "27"},
    {"AccountwTraceStats2", "Account w/Trace Stats", "Account1", "R", "28"},
    {"KeyAcctsNationalAccts1", "Key Accts/National Accts", "Account1", "R2", "4"},
    {"AccountProfiles1", "Account Profiles", "Account1", "R2", "5"},
    {"SalesCallTraces1", "Sales Call/Traces", "Reports2", "-", ""},
    {"SalesCallStatistics2", "Sales Call Statistics", "SalesCallTraces1", "R", "1"},
    {"raceDetailReport2", "Trace Detail Report", "SalesCallTraces1", "R", "5.5"},
    {"raceStatisticswDetail1", "Trace Statistics w/Detail", "SalesCallTraces1", "R", "4"},
    {"raceStatisticsSummary1", "Trace Statistics-Summary", "SalesCallTraces1", "R", "5"},
    {"SalesCallDiscrepancyReport2", "Sales Call Discrepancy Report", "SalesCallTraces1", "R", "8"},
    {"SalesCallReport2", "Sales Call Report", "SalesCallTraces1", "R", "26"},
    {"GroupReports1", "Group Reports", "Reports2", "-", ""},
    {"AnnualRevenuebyMonth1", "Annual Revenue by Month", "GroupReports1", "R", "2"},
    {"PaceReport1", "Pace Report", "GroupReports1", "R", "3"},
    {"NewGroupsReport2", "New Groups Report", "GroupReports1", "R", "9"},
    {"PaceReportwNewBusinessBooked1", "Pace Report w/New Business Booked", "GroupReports1", "R", "12"},
    {"LostBusiness2", "Lost Business", "GroupReports1", "R", "15"},
    {"New12MonthPaceReport2", "New 12 Month Pace Report", "GroupReports1", "R", "17"},
    {"GroupConsumptionbySalesPersonvsGoals1", "Group Consumption by Sales Person vs Goals", "GroupReports1", "R",
     "30"},
    {"New24MonthPaceReport1", "New 24 Month Pace Report", "GroupReports1", "R2", "1"},
    {"racking1", "Tracking", "Reports2", "-", ""},
    {"racking2", "Tracking", "racking1", "R", "11"},
    {"rackingwGroupActuals1", "Tracking w/Group Actuals", "racking1", "R", "18"},
    {"SalesResultFlashReport1", "Sales Result Flash Report", "Reports2", "R", "10"},
    {"Reports1", "Other", nullptr, "-", ""},
    {"PaceReportwNewBusinessSortedbyHotelName1", "Pace Report w/New Business Sorted by Hotel Name", "Reports1",
     "R", "13"},
    {"CheckRoomAllocationVariance1", "Check Room Allocation Variance", "Reports1", "R", "14"},
    {"PrintConsumptionProductionGoals1", "Print Consumption/Production Goals", "Reports1", "R", "19"},
    {"CountContactsEmails1", "Count Contacts/Emails", "Reports1", "R", "24"},
    {"ListCodes1", "*List Codes", "Reports1", "R", "16"},
    {"GIFReport1", "DERO Forecast Report", "Reports1", "R", "31"},
    {"GIFWOWReport1", "DERO WOW Report", "Reports1", "R2", "2"},
    {"Tools1", "Tools", nullptr, "-", ""},
    {"BuildHotelList1", "Build Hotel List", "Tools1", "T", ""},
    {"BuildSalesCallCodeList1", "Build Sales Call Code List", "Tools1", "T", ""},
    {"IndexFiles1", "Index Files", "Tools1", "T", ""},
    {"UnZipData1", "UnZip Data", "Tools1", "", ""},
    {"SetDataPath1", "Set Data Path", "Tools1", "T", ""},
    {"BrowseFile1", "Browse File", "Tools1", "T", ""},
    {"CheckGUIDInAPPTS1", "Check GUID", "Tools1", "R", "20"},
    {"SetSalesCallGoalDescriptions1", "Set Sales Call Goal Descriptions", "Tools1", "R", "21"},
    {"CheckLostBusinessFile1", "Check Lost Business File", "Tools1", "R", "22"},
    {"ExecuteSQL1", "Execute SQL", "Tools1", "R", "23"},
    {"CheckPace1", "Check Pace", "Tools1", "R", "25"},
    {"BrowseUsersFile1", "Browse Users File", "Tools1", "T", ""},
    {"RebuildAccountStats1", "Rebuild Account Stats", "Tools1", "R", "29"},
    {"UploadDocument1", "Upload Document", "Tools1", "R2", "3"},
    {"CheckColumnCount1", "Check BEOComplete Column", "Tools1", "R", "32"},
    {"CheckTableStructure1", "Check Table Structure", "Tools1", "R2", "6"},
};

// Visible exactly when the program folder holds a regular file named admin, and hidden for no
// marker or a folder of that name.
const char* const kMarkerShown[] = {"ExecuteSQL1", "BrowseUsersFile1", "CheckColumnCount1", "GIFWOWReport1"};
// Held to the same rule as kMarkerShown in the administrator test: visible only with the marker
// file.
const char* const kHiddenWithoutMarker[] = {"GIFReport1", "BrowseFile1", "CheckGUIDInAPPTS1",
                                            "CheckLostBusinessFile1", "CheckPace1", "CheckTableStructure1"};
// Hidden and disabled in every marker case; triggering them records no opener call.
const char* const kNeverShown[] = {"SalesCallDiscrepancyReport2", "PaceReportwNewBusinessSortedbyHotelName1",
                                   "CheckRoomAllocationVariance1"};

// One string per hook call, in call order, plus a count of login-hook calls.
struct Recorded {
    std::vector<std::string> calls;
    int logins = 0;
};

// Hooks that record what the window asks for; the login answers `loginResult`.
class ShellTest : public ::testing::Test {
protected:
    // MyGlobals::ResetAll runs before each test so DataFolder, AdminMode, LoggedIn and RegionList
    // left by an earlier test cannot leak in.
    void SetUp() override {
        apptest::application();
        MyGlobals::ResetAll();
        // The program folder starts empty, so start-up finds no CRPATH or REGIONS table unless a
        // test writes one.
        app::setProgramFolder(folder_.text());
        // Positional initializer: the first lambda takes first-form codes (recorded "R …"), the
        // second second-form codes ("R2 …"), the third a prefix; none opens anything.
        app::reportOpeners() = {
            [this](const std::string& code) { rec_.calls.push_back("R " + code); },
            [this](const std::string& code) { rec_.calls.push_back("R2 " + code); },
            [this](const std::string& prefix) { rec_.calls.push_back("prefix " + prefix); },
        };
        // The login lambda both sets MyGlobals::LoggedIn and returns the same value, so the global
        // and the window's answer always agree; the second lambda receives the MDI area and only
        // records "users".
        app::loginHooks() = {
            [this](QWidget*) {
                ++rec_.logins;
                MyGlobals::LoggedIn = loginResult_;
                return loginResult_;
            },
            [this](QMdiArea*) { rec_.calls.push_back("users"); },
        };
    }
    // Emptying the hooks keeps a later user of them from calling lambdas that capture this
    // destroyed fixture.
    void TearDown() override {
        app::reportOpeners() = {};
        app::loginHooks() = {};
    }
    // The failure reporter is installed before runStartUp, so messages about unreadable tables
    // land in failures_; loggedIn receives runStartUp's result and the window is returned for menu
    // checks.
    std::unique_ptr<app::MainWindow> startUp(bool& loggedIn) {
        auto w = std::make_unique<app::MainWindow>();
        w->setFailureReporter([this](const std::string& m) { failures_.push_back(m); });
        loggedIn = w->runStartUp();
        return w;
    }

    // A new temporary folder per fixture; SetUp makes it the program folder.
    TempFolder folder_;
    Recorded rec_;
    // Answered by the login hook; WithoutALoginTheProgramEnds sets it to false before calling
    // startUp.
    bool loginResult_ = true;
    std::vector<std::string> failures_;
};

}  // namespace

// The title and the three top-level captions are checked first, then every kMenu row's caption,
// parent and opener call.
TEST_F(ShellTest, MenusCaptionsAndOpenersFollowTheTable) {
    app::MainWindow w;
    EXPECT_EQ(w.windowTitle(), "ORV Corporate Reporting Tervan 3.20");
    std::vector<std::string> topCaptions;
    // Collects only the menu bar's own actions, in their order on the bar.
    for (QAction* a : w.menuBar()->actions()) topCaptions.push_back(a->text().toStdString());
    EXPECT_EQ(topCaptions, (std::vector<std::string>{"Reports", "Other", "Tools"}));

    for (const auto& e : kMenu) {
        QAction* a = w.menuItem(e.name);
        ASSERT_NE(a, nullptr) << e.name;
        EXPECT_EQ(a->text().toStdString(), e.caption) << e.name;
        if (e.parent) {
            QAction* parent = w.menuItem(e.parent);
            ASSERT_TRUE(parent && parent->menu()) << e.name;
            EXPECT_TRUE(parent->menu()->actions().contains(a)) << e.name << " under " << e.parent;
        }
        // The list is cleared before each trigger so it holds only this item's calls.
        if (std::string(e.kind) == "R" || std::string(e.kind) == "R2") {
            rec_.calls.clear();
            a->trigger();
            // Names are compared as std::string because comparing the const char* values would
            // compare pointers.
            const bool neverShown = std::find_if(std::begin(kNeverShown), std::end(kNeverShown), [&](const char* n) {
                                        return std::string(n) == e.name;
                                    }) != std::end(kNeverShown);
            // The three never-shown items are disabled: nothing can start them.
            const auto expected = neverShown ? std::vector<std::string>{}
                                             : std::vector<std::string>{std::string(e.kind) + " " + e.code};
            EXPECT_EQ(rec_.calls, expected) << e.name;
        }
    }
    // Browse Users File goes to the users hook and UnZip Data records nothing, so the list after
    // both is exactly {"users"}.
    rec_.calls.clear();
    w.menuItem("BrowseUsersFile1")->trigger();
    w.menuItem("UnZipData1")->trigger();
    EXPECT_EQ(rec_.calls, std::vector<std::string>{"users"});
}

TEST_F(ShellTest, FormsThatCloseThemselvesLeaveNoEmptyFrame) {
    app::MainWindow w;
    // DataFolder points at the test's folder before either form opens.
    MyGlobals::DataFolder = folder_.text();
    // Index Files' Cancel/Close and Set Data Path's Cancel close the form itself.
    for (auto [item, button] : {std::pair{"IndexFiles1", "BitBtn2"}, std::pair{"SetDataPath1", "BitBtn3"}}) {
        SCOPED_TRACE(item);
        w.menuItem(item)->trigger();
        // Exactly one frame must be open, which also requires the previous iteration to have left
        // none.
        ASSERT_EQ(w.mdiArea()->subWindowList().size(), 1);
        auto* close = w.mdiArea()->findChild<QPushButton*>(button);
        ASSERT_NE(close, nullptr);
        close->click();
        // The form goes first, then its frame.
        for (int i = 0; i < 2; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(w.mdiArea()->subWindowList().isEmpty());
    }
}

TEST_F(ShellTest, AdministratorModeByMarkerFile) {
    // File is a regular file named admin, Folder a directory of that name, which must not switch
    // administrator mode on.
    enum Marker { None, File, Folder };
    for (Marker marker : {None, File, Folder}) {
        // Each case gets its own folder, so a marker written in an earlier iteration cannot be
        // seen.
        TempFolder folder;
        app::setProgramFolder(folder.text());
        if (marker == File) apptest::writeText(folder.path() / "admin", "");
        if (marker == Folder) fs::create_directory(folder.path() / "admin");
        // For File the flag starts false and must become true; for None and Folder it starts true
        // and must become false, so a start-up that left it untouched fails two of three cases.
        MyGlobals::AdminMode = marker != File;  // start-up must set it either way
        bool loggedIn = false;
        auto w = startUp(loggedIn);
        // Only a regular file counts: None and Folder both expect false.
        const bool admin = marker == File;
        EXPECT_EQ(MyGlobals::AdminMode, admin) << marker;
        for (const char* name : kMarkerShown) EXPECT_EQ(w->menuItem(name)->isVisible(), admin) << name << marker;
        for (const char* name : kHiddenWithoutMarker)
            EXPECT_EQ(w->menuItem(name)->isVisible(), admin) << name << marker;
        for (const char* name : kNeverShown) {
            EXPECT_FALSE(w->menuItem(name)->isVisible()) << name << marker;
            EXPECT_FALSE(w->menuItem(name)->isEnabled()) << name << marker;
        }
        // These two hold in every marker case: UnZip Data stays hidden and Set Sales Call Goal
        // Descriptions stays visible.
        EXPECT_FALSE(w->menuItem("UnZipData1")->isVisible());
        EXPECT_TRUE(w->menuItem("SetSalesCallGoalDescriptions1")->isVisible());
    }
}

TEST_F(ShellTest, StartUpReadsDataFolderAndRegionsThenLogsIn) {
    // Two rows; the expected data folder is the first row's value, "/srv/data/".
    apptest::makeTable(folder_.path(), "CRPATH.DBF", schema::local::crPath().fieldDefs(schema::Dialect::Xbase), {{"/srv/data/"}, {"/srv/other/"}});
    // The rows are written with "B" before "A", and the first list entry must be "B", so the list
    // is not sorted ascending by the first field.
    apptest::makeTable(folder_.path(), "REGIONS.DBF", schema::local::regions().fieldDefs(schema::Dialect::Xbase), {{"2", "B"}, {"1", "A"}});
    bool loggedIn = false;
    auto w = startUp(loggedIn);
    EXPECT_TRUE(loggedIn);
    EXPECT_TRUE(failures_.empty());
    EXPECT_EQ(MyGlobals::DataFolder, "/srv/data/");
    ASSERT_EQ(MyGlobals::RegionList.size(), 2u);
    EXPECT_EQ(MyGlobals::RegionList[0].description, "B");
    // Start-up calls the login hook once and the prefix opener once with this exact string,
    // trailing space included, and nothing else.
    EXPECT_EQ(rec_.logins, 1);
    EXPECT_EQ(rec_.calls, std::vector<std::string>{"prefix #T 200000 "});
}

TEST_F(ShellTest, BrokenTablesAreReportedAndTheLoginStillRuns) {
    // CRPATH.DBF holds text that is not a table, and regions.dbf is an empty lower-case file.
    apptest::writeText(folder_.path() / "CRPATH.DBF", "garbage, not a table");
    apptest::writeText(folder_.path() / "regions.dbf", "");
    bool loggedIn = false;
    auto w = startUp(loggedIn);
    EXPECT_EQ(rec_.logins, 1);
    EXPECT_TRUE(loggedIn);
    // Two failures in order, CRPATH first; the REGIONS message names the table in upper case
    // although the file on disk is lower case.
    ASSERT_EQ(failures_.size(), 2u);
    EXPECT_NE(failures_[0].find("CRPATH.DBF"), std::string::npos);
    EXPECT_NE(failures_[1].find("REGIONS.DBF"), std::string::npos);
    // When CRPATH cannot be read, the data folder is left at the program folder.
    EXPECT_EQ(MyGlobals::DataFolder, folder_.text());
}

// TMPDIR naming a folder that is not there: the start says so, goes on in
// the system's temporary folder, and the login comes as always.
TEST_F(ShellTest, AMissingTemporaryFolderIsToldAndTheLoginStillComes) {
    const std::string missing = (folder_.path() / "missing").string();
    // TMPDIR names a folder that does not exist for the lifetime of this object.
    const core::testing::ScopedVariable tmpdir("TMPDIR", missing);
    std::vector<std::string> messages;
    // Only the message slot is supplied; it records the text of each message shown during
    // start-up.
    const ui::PromptOverride prompts(
        {nullptr, [&](const QString&, const QString& text) { messages.push_back(text.toStdString()); }, nullptr});
    app::MainWindow w;
    w.setFailureReporter([this](const std::string& m) { failures_.push_back(m); });
    // startProgram returns true because the login hook answers true.
    EXPECT_TRUE(app::startProgram(w));
    EXPECT_EQ(rec_.logins, 1);
    // The TMPDIR problem reaches a message prompt, not the failure reporter.
    EXPECT_EQ(failures_, std::vector<std::string>{});
    // First; a folder kept from an earlier run in /tmp may be told after it.
    ASSERT_FALSE(messages.empty());
    // The exact wording, including the reason and the fallback folder /tmp.
    EXPECT_EQ(messages[0], "TMPDIR names the folder \"" + missing +
                               "\", which cannot be used (no such file or directory): temporary files go to /tmp "
                               "instead. Set TMPDIR to an existing folder, or unset it.");
}

TEST_F(ShellTest, WithoutALoginTheProgramEnds) {
    // The hook then answers false, so runStartUp returns false after one login attempt and no
    // report of a missing login.
    loginResult_ = false;
    bool loggedIn = true;
    auto w = startUp(loggedIn);
    EXPECT_FALSE(loggedIn);
    EXPECT_EQ(rec_.logins, 1);

    // With no login hook at all, start-up reports a failure containing "No login" and returns
    // false; reassigning w destroys the first window.
    app::loginHooks().login = nullptr;
    loggedIn = true;
    w = startUp(loggedIn);
    EXPECT_FALSE(loggedIn);
    ASSERT_EQ(failures_.size(), 1u);
    EXPECT_NE(failures_[0].find("No login"), std::string::npos);
}

TEST_F(ShellTest, ShortDatesMonthFirstUnderDayFirstLocale) {
    // en-GB prints short dates day first; constructing the window must replace that default.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom));
    app::MainWindow w;
    const QDate march5(2009, 3, 5);
    // After the window exists, 5 March 2009 prints month first as "3/5/09".
    EXPECT_EQ(QLocale().toString(march5, QLocale::ShortFormat), "3/5/09");
    ui::DateEdit edit;
    edit.setDate(march5);
    // The date editor pads month and day to two digits, "03/05/09", and core::shortDate gives the
    // same text.
    EXPECT_EQ(edit.text(), "03/05/09");
    EXPECT_EQ(core::shortDate(core::Date::fromYmd(2009, 3, 5)), "03/05/09");
}

TEST_F(ShellTest, ClosingWhileAReportFormIsOpenOrRunsIsRefusedWithAWord) {
    std::vector<std::string> told;
    // Only the first two slots are given; the second records each message shown while closing is
    // refused.
    ui::PromptOverride prompts({nullptr, [&](const QString&, const QString& text) { told.push_back(text.toStdString()); }});
    app::MainWindow w;
    w.show();
    bool disabledMeanwhile = false;
    // Only the first-form opener is replaced; AnnualRevenuebyMonth1 is an "R" item, so triggering
    // it runs this lambda synchronously.
    app::reportOpeners().report = [&](const std::string&) {
        disabledMeanwhile = !w.isEnabled();
        // The first refusal happens with a form open and says kFormOpenText; the second, inside
        // RunScope, says kRunningText, which is the order told must show.
        EXPECT_FALSE(w.close());
        reports::RunScope run;
        EXPECT_FALSE(w.close());
    };
    w.menuItem("AnnualRevenuebyMonth1")->trigger();
    EXPECT_TRUE(disabledMeanwhile) << "the form keeps the menus out of reach";
    EXPECT_EQ(told, (std::vector<std::string>{app::MainWindow::kFormOpenText, app::MainWindow::kRunningText}));
    // Once the opener returns, the window is visible and enabled again and closing succeeds.
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(w.isEnabled());
    EXPECT_TRUE(w.close()) << "once the form has gone";
}

TEST_F(ShellTest, EveryWindowOpensWithinTheScreensFreeArea) {
    app::MainWindow w;
    w.show();
    const QRect free = w.screen()->availableGeometry();
    // The main window's frame, not just its client area, must fit in the screen's free area.
    EXPECT_TRUE(free.contains(w.frameGeometry())) << "the main window";
    MyGlobals::DataFolder = folder_.text();
    // Set Data Path, Index Files and Set Data Path again: each cascaded, none past the area's edge.
    for (const char* item : {"SetDataPath1", "IndexFiles1", "SetDataPath1", "IndexFiles1"}) w.menuItem(item)->trigger();
    const QList<QMdiSubWindow*> subs = w.mdiArea()->subWindowList(QMdiArea::CreationOrder);
    ASSERT_EQ(subs.size(), 4);
    QWidget* viewport = w.mdiArea()->viewport();
    for (QMdiSubWindow* sub : subs) {
        // A subwindow's geometry is relative to the viewport, so it is mapped to global
        // coordinates before comparing with the screen's free area.
        const QRect global(viewport->mapToGlobal(sub->geometry().topLeft()), sub->size());
        EXPECT_TRUE(viewport->rect().contains(sub->geometry())) << sub->widget()->objectName().toStdString();
        EXPECT_TRUE(free.contains(global)) << sub->widget()->objectName().toStdString();
    }
    // The first two frames must not share a position.
    EXPECT_NE(subs[0]->pos(), subs[1]->pos()) << "cascaded";

    // A table of cases for the rule itself: moved in, shrunk when larger.
    const QRect area(0, 0, 800, 600);
    // The right edge 700 + 300 = 1000 exceeds 800, so x becomes 500; the bottom 500 + 200 = 700
    // exceeds 600, so y becomes 400; the size is kept.
    EXPECT_EQ(ui::placedWithin(QRect(700, 500, 300, 200), area), QRect(500, 400, 300, 200));
    // Larger than the area in both directions (1036 by 754 against 800 by 600), so it is shrunk to
    // the area and placed at its origin.
    EXPECT_EQ(ui::placedWithin(QRect(-50, 10, 1036, 754), area), QRect(0, 0, 800, 600));
    // Already inside the area, so the rectangle comes back unchanged.
    EXPECT_EQ(ui::placedWithin(QRect(10, 20, 100, 100), area), QRect(10, 20, 100, 100));
}
