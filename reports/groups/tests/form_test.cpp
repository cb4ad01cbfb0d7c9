// The group reports run as a user runs them: the first report form on a
// generated data folder (xBase hotels with SQL twins, two hotels sharing a
// database), every hotel ticked, the workbook read back and checked against
// the tables themselves.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <set>

#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/workbook/workbook.h"
#include "platform/xbase/table.h"
#include "reports/frame/date_edit.h"
#include "reports/frame/openers.h"
#include "reports/frame/report_form.h"
#include "reports/frame/writes/table_file_copies.h"
#include "reports/groups/groups_routines.h"
#include "reports/groups/tests/group_fixture.h"
#include "session/my_globals.h"
#include "reports/frame/testing/generated_data.h"
#include "tools/sample-data/sample_set.h"

namespace reports::groups::testing {
namespace {

// The sample data is generated once per suite into static members and shared by every test. Each
// test only fills in the form and reads back the last workbook.
class GroupsForm : public GroupsFixture {
protected:
    static void SetUpTestSuite() {
        // The process id in the folder name keeps concurrent runs of the suite apart.
        suiteRoot_ = fs::temp_directory_path() / ("groups_form" + std::to_string(::getpid()));
        fs::remove_all(suiteRoot_);
        // sqlTwins gives each hotel an SQL database, so every expected figure can be queried
        // directly and compared with the sheet.
        set_ = reports::testing::generateSampleData(
            suiteRoot_ / "data", {.seed = 17, .hotels = 5, .rows = 300, .today = day(2024, 4, 10), .sqlTwins = true});
    }
    static void TearDownTestSuite() { fs::remove_all(suiteRoot_); }

    void SetUp() override {
        GroupsFixture::SetUp();
        // Routines and the data folder are set again before each test, after the base fixture's
        // own SetUp.
        registerGroupRoutines();
        reports::testing::useDataFolder(suiteRoot_ / "data");
    }

    // OK on `code` with every hotel ticked and the two dates set.
    void run(const std::string& code, const char* fromEdit, core::Date from, const char* toEdit, core::Date to,
             const std::function<void(ReportForm&)>& options = {}) {
        // The form calls this back once it opens. It ticks the hotels, sets the two dates, applies
        // any extra options and presses OK last.
        screen.user = [=](ReportForm& f) {
            f.checkAll();
            f.dateEdit(fromEdit)->setDate(from);
            f.dateEdit(toEdit)->setDate(to);
            if (options) options(f);
            f.pressOk();
        };
        OpenReportForm(code);
        // The message is only built when the check fails, so front() is read only when an error
        // exists.
        ASSERT_TRUE(screen.errors().empty()) << screen.errors().front();
        ASSERT_EQ(screen.workbooks.size(), 1u);
        EXPECT_FALSE(screen.hourglass());
    }
    // Sum of a column over the sheet rows from row 7 whose column `marker` holds a text.
    double columnSum(int column, int marker) {
        double sum = 0;
        // Scans rows 7 to 4999. Rows whose marker cell is blank after trimming are skipped, so
        // only rows with text in that column add to the sum.
        for (int r = 7; r < 5000; ++r)
            if (!core::trimmed(text(r, marker)).empty()) sum += number(r, column);
        return sum;
    }
    int64_t sumOverHotels(const std::function<std::string(const sample::SetHotel&)>& statement) {
        int64_t n = 0;
        for (const sample::SetHotel& h : set_.hotels)
            n += sql::Database(h.sqlFolder).query(statement(h)).rows.value(0, 0).toInt();
        return n;
    }

    static inline fs::path suiteRoot_;
    static inline sample::SampleSet set_;
};

// The SQL literals in the tests below spell out these same dates, so both must change together.
const core::Date kFrom = day(2023, 7, 1), kTo = day(2024, 3, 31);

TEST_F(GroupsForm, NewGroupsListsTheBookedDefinitesOfEveryHotel) {
    // Report "9" with the two booked-date edits set.
    run("9", "RzDateTimeEdit9", kFrom, "RzDateTimeEdit10", kTo);
    const int64_t rooms = sumOverHotels([](const sample::SetHotel& h) {
        // This mirrors the booked kind with definites in groupsCondition: book_date or defdate
        // within the range, status D, not cancelled, restricted to one hotel. The hotel
        // restriction keeps hotels that share a database from being counted twice.
        return "select sum(wash_rms) from groups where ((book_date >= DATE '2023-07-01' and book_date <= DATE "
               "'2024-03-31') or (defdate >= DATE '2023-07-01' and defdate <= DATE '2024-03-31')) and status = 'D' "
               "and cancel <> 'Y' and loccode = '" + h.info.code + "'";
    });
    // Keeps the comparison below from passing on two empty sums.
    EXPECT_GT(rooms, 100);
    EXPECT_EQ(columnSum(17, 4), static_cast<double>(rooms));  // Q over the rows with a sales person in D
    EXPECT_EQ(text("F2"), "New Group Report");
}

TEST_F(GroupsForm, NewGroupsAccountOnlyGrossWithContactInfo) {
    // With these options set, the expected sum is taken from rm_block rather than wash_rms, and
    // the header reads GROSS Rooms.
    run("9", "RzDateTimeEdit9", kFrom, "RzDateTimeEdit10", kTo, [](ReportForm& f) {
        f.radioButton("RzRadioButton29")->setChecked(true);
        f.radioButton("RzRadioButton7")->setChecked(true);
        f.checkBox("CheckBox39")->setChecked(true);
    });
    const int64_t rooms = sumOverHotels([](const sample::SetHotel& h) {
        return "select sum(rm_block) from groups where ((book_date >= DATE '2023-07-01' and book_date <= DATE "
               "'2024-03-31') or (defdate >= DATE '2023-07-01' and defdate <= DATE '2024-03-31')) and status = 'D' "
               "and cancel <> 'Y' and loccode = '" + h.info.code + "'";
    });
    EXPECT_EQ(columnSum(17, 4), static_cast<double>(rooms));
    EXPECT_EQ(text("F5"), "GROSS Rooms");
    int total = 0;
    // Stops at the first row whose column 12 reads TOTAL, because total becomes nonzero.
    for (int r = 8; r < 5000 && !total; ++r)
        if (text(r, 12) == "TOTAL") total = r;
    ASSERT_GT(total, 8);
    EXPECT_EQ(number(total, 17), static_cast<double>(rooms));
    // Column 33 is checked only with the contact-info option ticked.
    EXPECT_FALSE(text(8, 33).empty()) << "street with contact info";
}

TEST_F(GroupsForm, ArrivalKindWithoutArrivalDatesSendsNothing) {
    screen.user = [](ReportForm& f) {
        f.checkAll();
        f.dateEdit("RzDateTimeEdit9")->setDate(kFrom);
        f.dateEdit("RzDateTimeEdit10")->setDate(kTo);
        // Only the booked-date edits are filled, so choosing this option leaves the form without
        // the dates it asks for. No workbook is made and only the message is shown.
        f.radioButton("RzRadioButton17")->setChecked(true);
        f.pressOk();
    };
    OpenReportForm("9");
    EXPECT_TRUE(screen.workbooks.empty());
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Please Choose Dates for Report!"});
}

TEST_F(GroupsForm, BookedKindWithOnlyArrivalDatesSelectsTheZeroDate) {
    // Only the arrival-date edits are set while the booked kind stays chosen. Each hotel is
    // expected to show exactly one "No New Groups" placeholder, so the count equals the number of
    // hotels.
    run("9", "RzDateTimeEdit26", kFrom, "RzDateTimeEdit27", kTo);
    int placeholders = 0;
    for (int r = 8; r < 100; ++r) placeholders += text(r, 4) == "No New Groups";
    EXPECT_EQ(placeholders, static_cast<int>(set_.hotels.size()));
}

TEST_F(GroupsForm, LostBusinessListsEveryLostRecordOfTheRange) {
    run("15", "RzDateTimeEdit21", kFrom, "RzDateTimeEdit22", kTo);
    // Each database once: the shared one lists each of its hotels' rows under that hotel.
    std::set<fs::path> databases;
    for (const sample::SetHotel& h : set_.hotels) databases.insert(h.sqlFolder);
    // The check below only proves something when at least two hotels share one database.
    ASSERT_LT(databases.size(), set_.hotels.size()) << "no shared database";
    int64_t lost = 0;
    // Counts per database rather than per hotel and without a hotel-code filter, so each LOSTBUS
    // row of a shared database is counted once.
    for (const fs::path& db : databases)
        lost += sql::Database(db)
                    .query("select count(*) from lostbus where \"date\" >= DATE '2023-07-01' and \"date\" <= DATE "
                           "'2024-03-31'")
                    .rows.value(0, 0)
                    .toInt();
    EXPECT_GT(lost, 5);
    int listed = 0;
    for (int r = 7; r < 5000; ++r)
        if (!core::trimmed(text(r, 12)).empty()) ++listed;
    EXPECT_EQ(listed, lost);
    EXPECT_EQ(text("E2"), "Lost Business Report");
}

TEST_F(GroupsForm, AllotmentVarianceRebuildsAndListsTheXbaseHotelsInTabs) {
    run("14", "RzDateTimeEdit17", day(2024, 5, 1), "RzDateTimeEdit18", day(2024, 5, 31),
        [](ReportForm& f) { f.checkBox("CheckBox10")->setChecked(true); });
    int xbaseHotels = 0;
    for (const auto& h : set_.hotels) xbaseHotels += h.dialect == schema::Dialect::Xbase;
    ASSERT_GT(xbaseHotels, 0);
    int listed = 0;
    for (int r = 7; r < 2000; ++r)
        if (!text(r, 3).empty()) ++listed;
    // May has 31 days, so each xBase hotel is expected to list 31 rows.
    EXPECT_EQ(listed, 31 * xbaseHotels);
    // One sheet per hotel plus one more.
    EXPECT_EQ(screen.workbooks.back()->sheetCount(), static_cast<int>(set_.hotels.size()) + 1);
    bool posting = false, finished = false;
    // Progress texts reach the screen as events on Label39. Both a posting line and the finishing
    // line must appear.
    for (const auto& e : screen.events) {
        posting |= e.text.starts_with("Label39=Posting ") && e.text.find(" For ") != std::string::npos;
        finished |= e.text == "Label39=All Finished...";
    }
    EXPECT_TRUE(posting) << "the group and night being posted";
    EXPECT_TRUE(finished);
}

// Browse Files holds a hotel's calendar open: the rebuild cannot rewrite it,
// and the box says so and what lets it run, in the account list's words.
TEST_F(GroupsForm, AllotmentVarianceRebuildRefusedWhileBrowseFilesHoldsTheCalendar) {
    const sample::SetHotel* xbase = nullptr;
    for (const auto& h : set_.hotels)
        if (h.dialect == schema::Dialect::Xbase && !xbase) xbase = &h;
    ASSERT_NE(xbase, nullptr);
    xbase::Table browsed(xbase->folder.string(), "AUTH_TOT.DBF");
    // Holds AUTH_TOT open for editing, the way Browse Files does, so the rebuild cannot rewrite
    // it.
    TableFileCopies::openForEditing(browsed);
    screen.user = [](ReportForm& f) {
        f.checkAll();
        f.dateEdit("RzDateTimeEdit17")->setDate(day(2024, 5, 1));
        f.dateEdit("RzDateTimeEdit18")->setDate(day(2024, 5, 31));
        f.checkBox("CheckBox12")->setChecked(true);
        f.pressOk();
    };
    OpenReportForm("14");
    // Exactly one error is expected.
    ASSERT_EQ(screen.errors().size(), 1u);
    const std::string said = screen.errors().front();
    for (const char* part : {"Cannot rebuild the authorization calendar AUTH_TOT in '",
                             "the table is open elsewhere, and it cannot be rewritten while it is open.",
                             "Close it where it is open (in Browse Files, or in the other program that has it) and "
                             "run the report again; the table was left as it was."})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    // The refusal must not be worded as a read failure.
    EXPECT_EQ(said.find("Cannot read"), std::string::npos) << said;
}

}  // namespace
}  // namespace reports::groups::testing
