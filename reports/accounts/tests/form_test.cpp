// The account reports run as a user runs them: the report forms on a generated
// data folder (xBase hotels with SQL twins, two hotels sharing a database),
// every hotel ticked, OK pressed, and the results checked against the tables.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <functional>
#include <memory>

#include <unistd.h>

#include "platform/core/clock.h"
#include "platform/core/files.h"
#include "platform/workbook/application.h"
#include "reports/frame/screen.h"
#include "platform/sql/database.h"
#include "reports/accounts/accounts_routines.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "session/my_globals.h"
#include "session/settings.h"
#include "reports/frame/testing/generated_data.h"
#include "tools/sample-data/sample_set.h"

namespace reports::accounts::testing {
namespace {

namespace fs = std::filesystem;

// The same day the fixed clock and the generated data use, so date ranges in the reports line up
// with the data.
const core::Date kToday = core::Date::fromYmd(2024, 4, 10);

class AccountsForm : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // The process number keeps parallel test processes apart; anything left from an earlier
        // run is removed first.
        root_ = fs::temp_directory_path() / ("accounts_form" + std::to_string(::getpid()));
        fs::remove_all(root_);
        // Generated once for the whole suite: seed 7, five hotels, 400 rows, with SQL twins that
        // countInTables queries.
        set_ = reports::testing::generateSampleData(
            root_ / "data", {.seed = 7, .hotels = 5, .rows = 400, .today = kToday, .sqlTwins = true});
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        // Each test starts from reset globals and units, then points them at the shared data
        // folder.
        MyGlobals::ResetAll();
        reportsUnit().reset();
        reports2Unit().reset();
        reports::testing::useDataFolder(root_ / "data");
        registerAccountRoutines();
        previous_ = session::settings();
        session::Settings s = previous_;
        s.contactExportFile = (root_ / "ContactExport.csv").string();
        session::useSettings(s);
        // The override sends messages, errors and workbooks to the headless screen until TearDown
        // drops it, before the settings are restored.
        use_ = std::make_unique<ScreenOverride>(screen);
    }
    void TearDown() override {
        use_.reset();
        session::useSettings(previous_);
    }

    // OK on `code` with every hotel ticked; `options` sets the tab.
    void run(const std::string& code, const std::function<void(ReportForm&)>& options = {}, bool second = false) {
        // screen.user plays the user when the form opens: tick every hotel, apply the options,
        // press OK; the lambda copies `options` since it runs later.
        screen.user = [=](ReportForm& f) {
            f.checkAll();
            if (options) options(f);
            f.pressOk();
        };
        if (second) OpenReport2Form(code);
        else OpenReportForm(code);
        // The streamed message is evaluated only on failure, so front() is never called on an
        // empty list.
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        EXPECT_FALSE(screen.hourglass());
    }
    wb::Worksheet& sheet() { return screen.workbooks.back()->activeSheet(); }

    // A count over the SQL database of every hotel (shared databases count for each hotel).
    int64_t countInTables(const std::string& statement) {
        int64_t n = 0;
        // Each hotel queries its own SQL folder, so a database two hotels share counts twice, as
        // the sheets show one line per hotel.
        for (const sample::SetHotel& h : set_.hotels) n += sql::Database(h.sqlFolder).query(statement).rows.value(0, 0).toInt();
        return n;
    }
    // The numbers of a sheet column from row 7 on.
    double columnSum(int column) {
        double sum = 0;
        // Rows 7 to 199; blank rows between hotels and empty cells read as 0.
        for (int r = 7; r < 200; ++r) sum += sheet().cells(r, column).value().toDouble();
        return sum;
    }

    core::FixedClock clock{kToday};
    HeadlessScreen screen;
    static inline fs::path root_;
    static inline sample::SampleSet set_;

private:
    session::Settings previous_;
    std::unique_ptr<ScreenOverride> use_;
};

TEST_F(AccountsForm, EveryListReachesItsWorkbook) {
    struct Case {
        const char* code;
        std::function<void(ReportForm&)> options;
        const char* cell;
        const char* title;
    };
    const std::vector<Case> cases = {
        {"6",
         [](ReportForm& f) {
             // Report 6 covers the year up to today.
             f.dateEdit("RzDateTimeEdit5")->setDate(kToday.addDays(-365));
             f.dateEdit("RzDateTimeEdit6")->setDate(kToday);
         },
         "A2", "New Account Report"},
        {"7", {}, "A2", "Account List"},
        {"24", {}, "C2", "List Contact Stats"},
        {"27", {}, "C2", "List Contact Stats"},
        {"28", {}, "C2", "List Account/Trace Stats"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Each report must add exactly one workbook, so the title is read from its own sheet.
        const size_t before = screen.workbooks.size();
        run(c.code, c.options);
        ASSERT_EQ(screen.workbooks.size(), before + 1);
        EXPECT_EQ(sheet().range(c.cell).value().toString(), c.title);
    }
}

TEST_F(AccountsForm, ContactCountsAgreeWithTheTables) {
    run("24");
    // Column 3 holds all contacts, column 4 those with an email.
    EXPECT_EQ(columnSum(3), double(countInTables("select count(*) from Contacts")));
    EXPECT_EQ(columnSum(4), double(countInTables("select count(*) from Contacts where Email <> ''")));
}

TEST_F(AccountsForm, QuickSaveWritesOneLinePerContact) {
    run("27", [](ReportForm& f) { f.checkBox("CheckBox38")->setChecked(true); });
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Contacts Saved!"});
    // The quick save (report 27 with CheckBox38 ticked) writes the CSV and opens no workbook.
    EXPECT_TRUE(screen.workbooks.empty());
    const std::string csv = core::readFile(root_ / "ContactExport.csv");
    // Read as a spreadsheet program reads CSV: quoted fields, "" inside them.
    int64_t lines = 0;
    size_t fields = 1;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (c == '"') quoted = !quoted;
        else if (!quoted && c == ',') ++fields;
        else if (!quoted && c == '\n') {
            EXPECT_EQ(fields, 17u) << "line " << lines + 1;
            ++lines;
            fields = 1;
        }
        // A line break inside quotes would split a record; the %c/%n escaping is what keeps this
        // false.
        EXPECT_FALSE(quoted && (c == '\r' || c == '\n')) << "a line break inside a value, line " << lines + 1;
    }
    // One header line plus one line per contact across every hotel.
    EXPECT_EQ(lines, 1 + countInTables("select count(*) from Contacts"));
    EXPECT_NE(csv.find("\"Smith, Jr.\""), std::string::npos);
}

TEST_F(AccountsForm, RebuildThenTraceStats) {
    // The rebuild runs first so NEXT_TRACE holds fresh values for the trace counts.
    run("29");
    // core::today is the fixed clock's day, so the count matches what the report counts as from
    // today on.
    const std::string traces = "select count(*) from Account where Next_Trace >= DATE '" + core::isoDate(core::today()) + "'";
    run("28");
    EXPECT_EQ(columnSum(3), double(countInTables("select count(*) from Account")));
    EXPECT_EQ(columnSum(4), double(countInTables(traces)));
    // Guards against both sides agreeing at zero.
    EXPECT_GT(columnSum(4), 0);
}

TEST_F(AccountsForm, KeyAccountsWriteTwoSheets) {
    // The third argument opens the form through OpenReport2Form.
    run("4", {}, true);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"All Finished!"});
    wb::Workbook& book = *screen.workbooks.back();
    EXPECT_EQ(book.sheetAt(1).name(), "Key Accounts");
    EXPECT_EQ(book.sheetAt(2).name(), "National Accts");
    EXPECT_EQ(book.sheetAt(1).range("C1").value().toString(), "Key Accounts");
    EXPECT_FALSE(book.sheetAt(1).range("A7").value().toString().empty());
}

}  // namespace
}  // namespace reports::accounts::testing
