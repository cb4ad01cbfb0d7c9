// The room allotment variance report on xBase folders: which dates are listed,
// the variance of each basis in red, the skipped hotels, and the tab layout's
// sheet names.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

#include "platform/workbook/workbook.h"
#include "reports/frame/testing/cut_runs.h"
#include "reports/frame/writes/table_file_copies.h"
#include "reports/groups/allotment_variance.h"
#include "reports/groups/auth_calendar.h"
#include "reports/groups/tests/group_fixture.h"

namespace reports::groups::testing {
namespace {

// An AUTH_TOT row: authorised, booked gross and net rooms for one hotel and day.
Row calendarDay(const std::string& loc, core::Date d, int auth, int gross, int net) {
    return {{"LOCCODE", loc}, {"BLK_DATE", d}, {"AUTH_RMS", auth}, {"BOOK_RMS", gross}, {"NET_RMS", net}};
}

class VarianceTest : public GroupsFixture {
protected:
    void SetUp() override {
        GroupsFixture::SetUp();
        o.from = day(2024, 5, 1);
        o.to = day(2024, 5, 31);
        // May 2024 range with rebuilding off, so each test reads the calendar rows it writes.
        o.rebuild = false;
    }
    void addHotel(const std::string& code, const std::string& name, std::vector<Row> days) {
        // The xbase folder holds only AUTH_TOT, and the listing names no database.
        writeXbase(code, {{"AUTH_TOT", days}});
        listHotel(code, name, schema::Dialect::Xbase, {});
    }
    std::vector<VarianceRow> gather(std::vector<std::string> codes) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherVariances(unit, o);
    }
    VarianceOptions o;
};

TEST_F(VarianceTest, VariancesOnlyListsDatesBookedBeyondTheAuthorisation) {
    // May 1 is over on gross (12 > 10), May 2 is over on net (12 > 10), May 3 sits at the limit;
    // the H2 row and June 1 fall outside the hotel or the range.
    addHotel("H1", "Alpha",
             {calendarDay("H1", day(2024, 5, 1), 10, 12, 9), calendarDay("H1", day(2024, 5, 2), 10, 9, 12),
              calendarDay("H1", day(2024, 5, 3), 10, 10, 10), calendarDay("H2", day(2024, 5, 4), 1, 50, 50),
              calendarDay("H1", day(2024, 6, 1), 1, 50, 50)});
    o.variancesOnly = true;
    // On the default net basis, only May 2 qualifies.
    auto rows = gather({"H1"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, core::shortDate(day(2024, 5, 2)));
    EXPECT_EQ(rows[0].weekday, "Thu");
    // variance(false) is authorised minus net: 10 − 12 = −2.
    EXPECT_EQ(rows[0].variance(false), -2);

    // On the gross basis May 1 qualifies instead, again 10 − 12 = −2.
    o.gross = true;
    rows = gather({"H1"});
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].date, core::shortDate(day(2024, 5, 1)));

    unit.SelectedLocCodes = {"H1"};
    runCheckAllotment(unit, o, app);
    EXPECT_EQ(number(7, 8), -2);
    // The negative variance is shown in red in H7.
    EXPECT_EQ(lastSheet().style(7, 8).fontColor, wb::xl::Red);
    EXPECT_EQ(text("E4"), "GROSS Rooms");
}

TEST_F(VarianceTest, EveryDateOfTheRangeOrNoDatesAndHotelsWithoutCalendarOrFolderSkipped) {
    // Days written out of order come back sorted, and with variancesOnly off every range day is
    // listed: May 1 with net 7 gives 10 − 7 = 3 on row 7.
    addHotel("H1", "Alpha", {calendarDay("H1", day(2024, 5, 2), 10, 10, 10), calendarDay("H1", day(2024, 5, 1), 10, 8, 7)});
    addHotel("H2", "Beta", {calendarDay("H2", day(2024, 7, 1), 10, 10, 10)});
    listHotel("H3", "Gamma", schema::Dialect::Xbase, {});  // folder without AUTH_TOT
    // H4 copies H3's listing with its data path blank.
    THotelEntry noFolder = unit.HotelList.back();
    noFolder[kHotelCode] = "H4";
    noFolder[kHotelDataPath] = "";
    unit.HotelList.push_back(noFolder);
    // H9 is not listed at all. H3's folder lacks AUTH_TOT and is skipped without a message, since
    // only two messages appear.
    unit.SelectedLocCodes = {"H1", "H2", "H3", "H4", "H9"};
    runCheckAllotment(unit, o, app);
    // Date texts enter the sheet as dates, as typed.
    EXPECT_EQ(number(7, 3), day(2024, 5, 1).serial());
    EXPECT_EQ(number(7, 8), 3);
    EXPECT_EQ(number(8, 3), day(2024, 5, 2).serial());
    // Beta's only day is in July, so it gets a "No Dates" line with a single space in D.
    EXPECT_EQ(text("A10") + "|" + text("C10") + "|" + text("D10"), "Beta|No Dates| ");
    EXPECT_EQ(text("A11"), "");
    EXPECT_EQ(text("H6"), "VARIANCE");
    const auto messages = screen.messages();
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_NE(messages[0].find("H4"), std::string::npos);
    EXPECT_NE(messages[1].find("H9"), std::string::npos);
}

TEST_F(VarianceTest, TabsTakeValidUniqueNamesAndTheFirstHoldsTheRows) {
    // 35 characters, past the 31 a sheet name may hold.
    const std::string longName(35, 'N');
    addHotel("H1", "Rooms: East/West", {calendarDay("H1", day(2024, 5, 1), 10, 10, 10)});
    addHotel("H2", longName + "A", {calendarDay("H2", day(2024, 5, 1), 10, 10, 10)});
    addHotel("H3", longName + "B", {calendarDay("H3", day(2024, 5, 1), 10, 10, 10)});
    o.tabs = true;
    unit.SelectedLocCodes = {"H1", "H2", "H3"};
    runCheckAllotment(unit, o, app);
    ASSERT_EQ(screen.workbooks.size(), 1u);
    wb::Workbook& book = *screen.workbooks.back();
    ASSERT_EQ(book.sheetCount(), 4);
    // Both long names cut to the same 31 N's, so one takes " (2)" and is cut to 27 to keep the
    // whole at 31.
    EXPECT_EQ(book.sheetAt(1).name(), std::string(27, 'N') + " (2)");
    EXPECT_EQ(book.sheetAt(2).name(), std::string(31, 'N'));
    // The colon and the slash are dropped.
    EXPECT_EQ(book.sheetAt(3).name(), "Rooms EastWest");
    EXPECT_EQ(&book.activeSheet(), &book.sheetAt(1));
    // The rows still show the full hotel names.
    EXPECT_EQ(text("A7"), "Rooms: East/West");
    EXPECT_EQ(text("A11"), longName + "B");
}

// A rebuild killed at any point of its writing leaves the report reading the
// old calendar or the new one, never a mix of both.
TEST_F(VarianceTest, ARebuildKilledWhileWritingReadsAsTheOldCalendarOrTheNew) {
    // 1000 days from May 1, covering every row written.
    o.to = day(2024, 5, 1).addDays(999);
    const int delaysUs[] = {0, 50, 100, 200, 500};
    for (int k = 0; k < 5; ++k) {
        const int delayUs = delaysUs[k];
        const std::string code = "K" + std::to_string(k);
        std::vector<Row> days, nights;
        for (int i = 0; i < 1000; ++i) {
            const core::Date d = day(2024, 5, 1).addDays(i);
            days.push_back(calendarDay(code, d, 10, 99, 99));
            // Each night is a definite, uncancelled night of one event with SING 2 and N_SING 1; a
            // finished rebuild is expected to read 2 gross and 1 net per day against the 99/99
            // written.
            nights.push_back({{"LOCCODE", code}, {"TRANS_DATE", d}, {"STATUS", "D"}, {"CANCEL", "N"},
                              {"EVENT_NO", "E1"}, {"SING", 2}, {"N_SING", 1}});
        }
        const fs::path folder = writeXbase(code, {{"SYSTEM", {{{"MISC2", "N"}}}}, {"DAILYRM", nights}, {"AUTH_TOT", days}});
        listHotel(code, code, schema::Dialect::Xbase, {});

        // The rebuild runs in a child process so it can be killed with SIGKILL in the middle of
        // its writing.
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // An exception makes the child exit with 1. _exit skips atexit handlers and stdio
            // flushing in the forked copy.
            try {
                rebuildAuthCalendar(folder.string() + "/");
            } catch (...) {
                ::_exit(1);
            }
            ::_exit(0);
        }
        // Killed once the copies are aside and the writing has begun (or done).
        auto writing = [&] {
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().extension() == ".list") return true;
            return false;
        };
        int status = 0;
        // WNOHANG returns 0 while the child still runs, so the loop spins until a .list file
        // appears or the child has exited.
        while (::waitpid(pid, &status, WNOHANG) == 0 && !writing()) {
        }
        // Delays of 0 to 500 µs put the kill at different points of the writing.
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);

        std::set<std::string> seen;
        for (const VarianceRow& r : gather({code}))
            seen.insert(std::to_string(r.gross) + "/" + std::to_string(r.net));
        // Every day must read as the old 99/99, or every day as the rebuilt 2/1.
        EXPECT_TRUE(seen == std::set<std::string>{"99/99"} || seen == std::set<std::string>{"2/1"})
            << "killed " << delayUs << " us into the writing: " << ::testing::PrintToString(seen);
    }
}

constexpr const char* kCutCalendarFolder = "REPORTS_CUT_CALENDAR";

// Run only by the test below (which sets kCutCalendarFolder): the rebuild there.
TEST(CutCalendar, Rebuild) {
    // Without the variable this test does nothing, so a normal run of the suite leaves it inert;
    // the walk sets the variable for the run it starts.
    if (const char* folder = std::getenv(kCutCalendarFolder)) rebuildAuthCalendar(std::string(folder) + "/");
}

// A rebuild killed at each of its file steps, then a shared open appending a
// day and the report's read: the day is read, or the append was refused in
// words while the rebuild's copies wait to be put back.
TEST_F(VarianceTest, AChangeAfterARebuildKilledAtAnyStepIsKeptOrRefused) {
    const fs::path folder = xbaseFolder("C1");
    // Folder, table, the command running CutCalendar.Rebuild, and the variable pointing that run
    // at the folder.
    reports::testing::CutRunWalk walk;
    walk.folder = folder;
    walk.table = "AUTH_TOT.DBF";
    walk.run = {"--gtest_filter=CutCalendar.Rebuild"};
    walk.settings = {std::string(kCutCalendarFolder) + "=" + folder.string()};
    std::vector<Row> days, nights;
    for (int i = 0; i < 3; ++i) {
        const core::Date d = day(2024, 5, 1).addDays(i);
        days.push_back(calendarDay("C1", d, 10, 99, 99));
        nights.push_back({{"LOCCODE", "C1"}, {"TRANS_DATE", d}, {"STATUS", "D"}, {"CANCEL", "N"}, {"EVENT_NO", "E1"},
                          {"SING", 2}, {"N_SING", 1}});
    }
    // C0 holds three days at 99/99 and three nights, the state each cut run starts from.
    const fs::path before = writeXbase("C0", {{"SYSTEM", {{{"MISC2", "N"}}}}, {"DAILYRM", nights}, {"AUTH_TOT", days}});
    // Before each run, C1 is replaced with a copy of C0.
    walk.prepare = [&] {
        fs::remove_all(folder);
        fs::copy(before, folder);
    };
    // The change appends a W1 day dated May 9 to the table.
    walk.change = [](xbase::Table& t) {
        t.append();
        t["LOCCODE"].setValue("W1");
        t["BLK_DATE"].setValue(day(2024, 5, 9));
        t.post();
    };
    walk.changed = [&] {
        xbase::Table t(folder.string(), "AUTH_TOT.DBF");
        t.setReadOnly(true);
        // The reader opens AUTH_TOT read-only through the rebuild's copies, with
        // kAuthCalendarCopySuffix.
        TableFileCopies::openForReading(t, kAuthCalendarCopySuffix);
        for (t.first(); !t.eof(); t.next())
            if (t["LOCCODE"].asString() == "W1") return true;
        return false;
    };
    EXPECT_GT(reports::testing::walkCutRun(walk), 10);
}

TEST(SheetNames, FallBackAndStayUnique) {
    wb::Workbook book;
    // A name made only of characters a sheet name cannot hold falls back to the code.
    EXPECT_EQ(validSheetName(book, "[*?]", "H1"), "H1");
    // "sheet1" clashes with a sheet the fresh book already holds, so it takes " (2)".
    EXPECT_EQ(validSheetName(book, "sheet1", "H1"), "sheet1 (2)");
}

}  // namespace
}  // namespace reports::groups::testing
