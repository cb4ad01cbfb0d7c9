// The reports run as a user runs them: the first report form on a generated
// data folder (xBase hotels with SQL twins, two hotels sharing a database),
// every hotel ticked, the workbook read back and its figures checked against
// the tables themselves.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QCheckBox>
#include <QLineEdit>
#include <functional>
#include <memory>

#include "platform/sql/database.h"
#include "platform/workbook/application.h"
#include "reports/calls/call_list_routines.h"
#include "reports/calls/tests/list_fixture.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/testing/generated_data.h"
#include "tools/sample-data/sample_set.h"

namespace reports::calls::testing {
namespace {

// Notes whether the hourglass shows at the hand-over of the workbook.
class WatchingScreen : public HeadlessScreen {
public:
    void handOverWorkbook(wb::Application& a, wb::Workbook& book) override {
        busyAtHandOver.push_back(hourglass());
        HeadlessScreen::handOverWorkbook(a, book);
    }
    std::vector<bool> busyAtHandOver;
};

const char* const kFrom = "2023-07-01";
const char* const kTo = "2024-03-31";

class CallListsForm : public ListsFixture {
protected:
    static void SetUpTestSuite() {
        root_ = fs::temp_directory_path() / ("call_lists_form" + std::to_string(::getpid()));
        fs::remove_all(root_);
        set_ = reports::testing::generateSampleData(
            root_ / "data", {.seed = 11, .hotels = 5, .rows = 400, .today = day(2024, 4, 10), .sqlTwins = true});
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        ListsFixture::SetUp();
        watching_ = std::make_unique<ScreenOverride>(watch);
        registerCallListRoutines();
        reports::testing::useDataFolder(root_ / "data");
    }
    void TearDown() override {
        watching_.reset();
        ListsFixture::TearDown();
    }

    // OK on `code` with every hotel ticked and the tab's dates set from kFrom to kTo.
    // The call reports give back the cursor before they write; the others keep the
    // hourglass until the session ends.
    void run(const std::string& code, const char* fromEdit, const char* toEdit,
             const std::function<void(ReportForm&)>& options = {}) {
        watch.busyAtHandOver.clear();
        watch.user = [=](ReportForm& f) {
            f.checkAll();
            f.dateEdit(fromEdit)->setDate(core::parseIsoDate(kFrom));
            f.dateEdit(toEdit)->setDate(core::parseIsoDate(kTo));
            if (options) options(f);
            f.pressOk();
        };
        OpenReportForm(code);
        ASSERT_TRUE(watch.errors().empty()) << watch.errors().front();
        ASSERT_EQ(watch.workbooks.size(), 1u);
        EXPECT_EQ(watch.busyAtHandOver, std::vector<bool>{code != "26"});
        EXPECT_FALSE(watch.hourglass());
    }
    wb::Worksheet& sheet() { return watch.workbooks.back()->activeSheet(); }
    double cellNumber(int row, int column) { return sheet().cells(row, column).value().toDouble(); }

    // A count over the SQL tables of the hotels that match, each hotel counted
    // on its own database (shared databases count for each hotel).
    int64_t countInTables(const std::string& statement, bool va1Only) {
        int64_t n = 0;
        for (const sample::SetHotel& h : set_.hotels) {
            if (va1Only && h.dialect != schema::Dialect::Sql) continue;
            sql::Database db(h.sqlFolder);
            n += db.query(statement).rows.value(0, 0).toInt();
        }
        return n;
    }
    static std::string range(const char* column) {
        return std::string(column) + " >= DATE '" + kFrom + "' and " + column + " <= DATE '" + kTo + "'";
    }
    // Sum of one column over the sheet's rows from `first` on.
    double columnSum(int column, int first = 6) {
        double sum = 0;
        for (int r = first; r < 2000; ++r) sum += cellNumber(r, column);
        return sum;
    }

    WatchingScreen watch;
    static inline fs::path root_;
    static inline sample::SampleSet set_;

private:
    std::unique_ptr<ScreenOverride> watching_;
};

TEST_F(CallListsForm, SalesCallReportListsEveryCallOfTheSqlHotels) {
    run("26", "RzDateTimeEdit28", "RzDateTimeEdit29");
    EXPECT_EQ(watch.messages(), std::vector<std::string>{"All Finished!"});
    EXPECT_EQ(watch.beeps(), 1);
    int progress = 0;
    for (const auto& e : watch.events)
        if (e.kind == HeadlessScreen::Event::Progress && e.text.rfind("Label86=", 0) == 0) ++progress;
    EXPECT_EQ(progress, static_cast<int>(set_.hotels.size()));

    int64_t listed = 0;
    for (int r = 7; r < 6000; ++r)
        if (sheet().cells(r, 1).interior().colorIndex() == 15) ++listed;
    const int64_t calls = countInTables("select count(*) from SaleCall where " + range("\"DATE\""), true);
    EXPECT_GT(calls, 50);
    EXPECT_EQ(listed, calls);
}

// Saves the books as the desktop does, under a file-size limit when one is
// given (as `ulimit -f` sets it, with the signal ignored as the program's main
// does), and notes how many books were on disk at each message.
class SavingScreen : public HeadlessScreen {
public:
    SavingScreen() { saveWorkbooks = true; }
    void handOverWorkbook(wb::Application& a, wb::Workbook& book) override {
        rlimit before{};
        ::getrlimit(RLIMIT_FSIZE, &before);
        const auto previousSignal = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{limit, before.rlim_max};
        if (limit) ::setrlimit(RLIMIT_FSIZE, &limited);
        struct Restore {
            rlimit before;
            sighandler_t signal;
            ~Restore() {
                ::setrlimit(RLIMIT_FSIZE, &before);
                ::signal(SIGXFSZ, signal);
            }
        } restore{before, previousSignal};
        HeadlessScreen::handOverWorkbook(a, book);
    }
    void message(const std::string& text) override {
        HeadlessScreen::message(text + " (" + std::to_string(savedFiles.size()) + " saved)");
    }
    rlim_t limit = 0;
};

// For each start of the spreadsheet program, the messages shown by then.
class StartRecorder : public wb::HandOver {
public:
    explicit StartRecorder(std::vector<std::vector<std::string>>& starts) : starts_(starts) {}
    bool open(const fs::path&) override {
        starts_.push_back(dynamic_cast<HeadlessScreen&>(screen()).messages());
        return true;
    }

private:
    std::vector<std::vector<std::string>>& starts_;
};

// A report whose book cannot be saved is never announced as finished: under
// a file-size limit the sales call report shows the save's failure and no
// "All Finished!". Saved, the book is on disk before "All Finished!" shows and
// the spreadsheet program is started only after the run.
TEST_F(CallListsForm, SalesCallReportIsFinishedOnlyOnceItsBookIsSaved) {
    wb::Application& app = wb::Application::shared();
    const fs::path books = root_ / "books";
    fs::create_directories(books);
    app.setOutputFolder(books);
    std::vector<std::vector<std::string>> starts;
    app.setHandOver(std::make_unique<StartRecorder>(starts));
    struct Case {
        const char* name;
        rlim_t limit;
    };
    for (const Case c : {Case{"under a file-size limit", 4096}, Case{"saved", 0}}) {
        SCOPED_TRACE(c.name);
        starts.clear();
        SavingScreen saving;
        saving.limit = c.limit;
        ScreenOverride use(saving);
        saving.user = [](ReportForm& f) {
            f.checkAll();
            f.dateEdit("RzDateTimeEdit28")->setDate(core::parseIsoDate(kFrom));
            f.dateEdit("RzDateTimeEdit29")->setDate(core::parseIsoDate(kTo));
            f.pressOk();
        };
        OpenReportForm("26");
        if (c.limit) {
            ASSERT_EQ(saving.errors().size(), 1u);
            EXPECT_EQ(saving.errors()[0].rfind("Cannot save the workbook Book", 0), 0u) << saving.errors()[0];
            EXPECT_NE(saving.errors()[0].find("in the folder " + books.string() +
                                              ": the file is larger than this user may write (a file-size limit). "
                                              "Ask for the limit to be raised (ulimit -f)"),
                      std::string::npos)
                << saving.errors()[0];
            EXPECT_TRUE(saving.messages().empty()) << saving.messages()[0];
            EXPECT_TRUE(starts.empty());
        } else {
            EXPECT_TRUE(saving.errors().empty()) << saving.errors()[0];
            EXPECT_EQ(saving.messages(), std::vector<std::string>{"All Finished! (1 saved)"});
            EXPECT_EQ(starts, std::vector<std::vector<std::string>>{saving.messages()});
            ASSERT_EQ(saving.savedFiles.size(), 1u);
            EXPECT_TRUE(fs::exists(saving.savedFiles[0]));
        }
    }
    app.setHandOver(nullptr);
    app.setOutputFolder({});
}

TEST_F(CallListsForm, PrintStatsOnlyCountsTheCallsPerSalesPerson) {
    run("26", "RzDateTimeEdit28", "RzDateTimeEdit29",
        [](ReportForm& f) { f.checkBox("CheckBox25")->setChecked(true); });
    EXPECT_TRUE(watch.messages().empty());
    EXPECT_EQ(sheet().range("E4").value().toString(), "Total");
    const int64_t calls = countInTables("select count(*) from SaleCall where " + range("\"DATE\""), true);
    EXPECT_EQ(columnSum(5), static_cast<double>(calls));
}

TEST_F(CallListsForm, TraceStatisticsBothWaysAgreeWithTheTables) {
    const int64_t open =
        countInTables("select count(*) from Traces where STATUS = 'O' and " + range("TRACE_DATE"), false);
    const int64_t closed = countInTables(
        "select count(*) from Traces where STATUS = 'C' and COMP_DATE is not null and " + range("TRACE_DATE"), false);
    const int64_t during = countInTables("select count(*) from Traces where " + range("COMP_DATE"), false);
    ASSERT_GT(open, 0);
    ASSERT_GT(closed, 0);
    for (const char* code : {"4", "5"}) {
        watch.clear();
        run(code, "RzDateTimeEdit3", "RzDateTimeEdit4");
        EXPECT_EQ(sheet().range("A2").value().toString(), "Trace Statistics Report") << code;
        EXPECT_EQ(columnSum(7), static_cast<double>(open)) << code;
        EXPECT_EQ(columnSum(8), static_cast<double>(closed)) << code;
        EXPECT_EQ(columnSum(9), static_cast<double>(during)) << code;
    }
}

TEST_F(CallListsForm, TraceDetailsListEachTraceOfTheRange) {
    run("5.5", "RzDateTimeEdit3", "RzDateTimeEdit4");
    int64_t listed = 0;
    for (int r = 6; r < 2000; ++r) {
        const std::string person = sheet().cells(r, 4).value().toString();
        if (!person.empty() && person != "No Traces") ++listed;
    }
    EXPECT_EQ(listed, countInTables("select count(*) from Traces where " + range("TRACE_DATE"), false));
}

TEST_F(CallListsForm, DiscrepancyReportFromItsHiddenCode) {
    run("8", "RzDateTimeEdit7", "RzDateTimeEdit8");
    EXPECT_TRUE(watch.messages().empty());
    int64_t listed = 0;
    for (int r = 8; r < 2000; ++r)
        if (!sheet().cells(r, 1).value().toString().empty()) ++listed;
    const int64_t changed = countInTables("select count(*) from SaleCall where " + range("\"DATE\"") + " and ((" +
                                              range("CODE_CHG") + ") or (" + range("DATE_CHG") + ") or (" +
                                              range("SID_CHG") + "))",
                                          false);
    EXPECT_GT(changed, 0);
    EXPECT_EQ(listed, changed);
}

}  // namespace
}  // namespace reports::calls::testing
