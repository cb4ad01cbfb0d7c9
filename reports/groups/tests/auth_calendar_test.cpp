// The authorised-rooms calendar rebuild on xBase folders: what each counted
// room block adds, which rows count, and that the table is either rebuilt or
// left byte for byte as it was.

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "platform/core/files.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/xbase/table.h"
#include "reports/frame/writes/table_file_copies.h"
#include "reports/groups/auth_calendar.h"
#include "reports/groups/tests/group_fixture.h"
#include "tools/sample-data/sample_set.h"

namespace reports::groups::testing {
namespace {

Row night(const std::string& loc, core::Date d, const std::string& status, const std::string& cancel,
          std::array<int, 12> n) {
    const char* names[] = {"SING",   "MULTI",   "TRIP",    "QUAD",    "N_SING",  "N_MULTI",
                           "N_TRIP", "N_QUAD",  "PICK_SG", "PICK_DB", "PICK_TR", "PICK_QD"};
    Row r{{"LOCCODE", loc}, {"TRANS_DATE", d}, {"STATUS", status}, {"CANCEL", cancel}, {"EVENT_NO", "E1"}};
    for (size_t i = 0; i < 12; ++i) r[names[i]] = n[i];
    return r;
}

// The worked example: 2 singles, 3 doubles, 1 triple; net 2, 2, 1; picked up 1 single, 2 doubles.
constexpr std::array<int, 12> kExample{2, 3, 1, 0, 2, 2, 1, 0, 1, 2, 0, 0};

Row calendarDay(const std::string& loc, core::Date d, int stale = 99) {
    Row r{{"LOCCODE", loc}, {"BLK_DATE", d}, {"AUTH_RMS", 40}};
    for (const char* c : {"BOOK_RMS", "BOOK_SG", "BOOK_DB", "NET_RMS", "PICK_RMS", "PICK_SG", "PICK_DB"}) r[c] = stale;
    return r;
}

class AuthCalendarTest : public GroupsFixture {
protected:
    std::string folder(const std::string& misc2, std::vector<Row> nights, std::vector<Row> days) {
        return writeXbase("F", {{"SYSTEM", {{{"MISC2", misc2}}}}, {"DAILYRM", nights}, {"AUTH_TOT", days}})
                   .string() + "/";
    }
    // "BOOK_SG,BOOK_DB,BOOK_RMS,NET_RMS,PICK_SG,PICK_DB,PICK_RMS" of each record in tag order.
    std::vector<std::string> counters(const std::string& dir) {
        xbase::Table t(dir, "AUTH_TOT.DBF");
        t.setIndexName("DATE");
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) {
            std::string s;
            for (const char* c : {"BOOK_SG", "BOOK_DB", "BOOK_RMS", "NET_RMS", "PICK_SG", "PICK_DB", "PICK_RMS"})
                s += (s.empty() ? "" : ",") + t[c].asString();
            out.push_back(s);
        }
        return out;
    }
    const core::Date d1 = day(2024, 5, 1), d2 = day(2024, 5, 2);
};

TEST_F(AuthCalendarTest, CountsEachNightIntoItsHotelAndDate) {
    const std::string dir = folder("N", {night("H1", d1, "D", "N", kExample),
                                         night("H1", d2, "T", "N", kExample), night("H1", d2, "D", "N", kExample),
                                         night("H2", d1, "D", "N", kExample),
                                         night("H1", day(2030, 1, 1), "D", "N", kExample)},  // no calendar day
                                    {calendarDay("H1", d1), calendarDay("H1", d2), calendarDay("H2", d1),
                                     calendarDay("H2", d2)});
    EXPECT_EQ(rebuildAuthCalendar(dir), 4);
    EXPECT_EQ(counters(dir), (std::vector<std::string>{"2,4,6,5,1,2,3", "4,8,12,10,2,4,6", "2,4,6,5,1,2,3",
                                                       "0,0,0,0,0,0,0"}));
    EXPECT_EQ(rebuildAuthCalendar(dir), 0) << "a second run changes nothing";
}

// Counters written whose flush fails as the table closes may be lost, what
// a later flush says notwithstanding (the system tells such a failure once):
// the rebuild stops and puts the table back from its copies, or keeps them
// for the next reader where the put-back's flush fails too. Run again, it
// rebuilds the table.
TEST_F(AuthCalendarTest, ARebuildWhoseFlushFailsOnceStopsAndPutsTheTableBack) {
    if (!core::testing::withFileCallFaults()) return;
    for (const bool putBackFails : {false, true}) {
        SCOPED_TRACE(putBackFails ? "the close's and the put-back's flush fail" : "the close's flush fails");
        fs::remove_all(xbaseFolder("F"));
        const std::string dir = folder("N", {night("H1", d1, "D", "N", kExample)}, {calendarDay("H1", d1)});
        // The table's first flush is its mark before the run writes it; the close's comes next.
        core::testing::failFlush("/AUTH_TOT.DBF", 2);
        // The table's flush once it is put back fails as the drive fails it.
        if (putBackFails)
            TableFileCopies::setFlushCheck([](const fs::path& p) {
                if (p.filename() == "AUTH_TOT.DBF") core::testing::failFlush("/AUTH_TOT.DBF", 1);
            });
        std::string thrown;
        try {
            rebuildAuthCalendar(dir);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        TableFileCopies::setFlushCheck({});
        core::testing::disarmFileCalls();
        EXPECT_NE(thrown.find("could not be flushed to the disk (input/output error)"), std::string::npos) << thrown;
        EXPECT_NE(thrown.find("; the table was left as it was."), std::string::npos) << thrown;
        EXPECT_EQ(fs::exists(fs::path(dir) / ("AUTH_TOT.DBF" + std::string(kAuthCalendarCopySuffix) + ".list")),
                  putBackFails)
            << "the copies are kept until the table put back is on the disk";
        EXPECT_EQ(counters(dir), (std::vector<std::string>{"99,99,99,99,99,99,99"}));
        EXPECT_EQ(rebuildAuthCalendar(dir), 1);
        EXPECT_EQ(counters(dir), (std::vector<std::string>{"2,4,6,5,1,2,3"}));
    }
}

TEST_F(AuthCalendarTest, ShowsTheGroupAndNightItPosts) {
    // Rows that do not count are passed over silently; a night outside the calendar still shows.
    const std::string dir = folder("N", {with(night("H1", d1, "D", "Y", kExample), {{"EVENT_NO", "E6"}}),
                                         with(night("H1", d2, "P", "N", kExample), {{"EVENT_NO", "E7"}}),
                                         with(night("H1", d2, "D", "N", kExample), {{"EVENT_NO", "E8"}})},
                                   {calendarDay("H1", d1)});
    std::vector<std::string> lines;
    rebuildAuthCalendar(dir, [&](const std::string& line) { lines.push_back(line); });
    EXPECT_EQ(lines, (std::vector<std::string>{"Resetting Calendar Totals...", "Posting E8 For 05/02/24",
                                               "All Finished..."}));
}

TEST_F(AuthCalendarTest, CancelledNeverCountsAndProspectsOnlyWithTheFlag) {
    for (const auto& [misc2, prospects] : std::vector<std::pair<std::string, bool>>{
             {"YN", true}, {"y", false}, {"", false}, {"NY", false}}) {
        const std::string dir = folder(misc2, {night("H1", d1, "P", "N", kExample), night("H1", d1, "D", "Y", kExample)},
                                       {calendarDay("H1", d1)});
        rebuildAuthCalendar(dir);
        EXPECT_EQ(counters(dir)[0], prospects ? "2,4,6,5,1,2,3" : "0,0,0,0,0,0,0") << "misc2 '" << misc2 << "'";
        fs::remove_all(dir);
    }
}

TEST_F(AuthCalendarTest, AFailedWriteLeavesTheTableByteForByte) {
    // The second day's singles overflow the counter's eight digits after the first day was written.
    const std::array<int, 12> huge{60000000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const std::string dir = folder("N", {night("H1", d1, "D", "N", kExample), night("H1", d2, "D", "N", huge),
                                         night("H1", d2, "D", "N", huge)},
                                   {calendarDay("H1", d1), calendarDay("H1", d2)});
    const std::string dbf = core::readFile(fs::path(dir) / "AUTH_TOT.DBF");
    const std::string cdx = core::readFile(*core::findNoCase(dir, "AUTH_TOT.cdx"));
    try {
        rebuildAuthCalendar(dir);
        FAIL() << "the overflow was not reported";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("left as it was"), std::string::npos) << e.what();
    }
    EXPECT_EQ(core::readFile(fs::path(dir) / "AUTH_TOT.DBF"), dbf);
    EXPECT_EQ(core::readFile(*core::findNoCase(dir, "AUTH_TOT.cdx")), cdx);
    for (const auto& f : fs::directory_iterator(dir))
        EXPECT_EQ(f.path().string().find("copy"), std::string::npos) << "left behind: " << f.path();
}

// The last flush of the rebuilt table fails (once): the run reports it instead
// of finishing, and puts the old table back at once.
TEST_F(AuthCalendarTest, AFailedFinalFlushIsTheRunsFailure) {
    const std::string dir = folder("N", {night("H1", d1, "D", "N", kExample)}, {calendarDay("H1", d1)});
    const std::string dbf = core::readFile(fs::path(dir) / "AUTH_TOT.DBF");
    struct FlushFails {
        FlushFails() {
            TableFileCopies::setFlushCheck([failed = false](const fs::path& p) mutable {
                if (p.filename() == "AUTH_TOT.DBF" && !std::exchange(failed, true))
                    throw std::runtime_error("Cannot flush " + p.string() + " to disk: Input/output error");
            });
        }
        ~FlushFails() { TableFileCopies::setFlushCheck({}); }
    } fails;
    std::vector<std::string> lines;
    try {
        rebuildAuthCalendar(dir, [&](const std::string& line) { lines.push_back(line); });
        ADD_FAILURE() << "the failed flush was not reported";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("Rebuild of AUTH_TOT in " + dir + " stopped (Cannot flush "),
                  std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("the table was left as it was"), std::string::npos) << e.what();
    }
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "All Finished..."), 0);
    EXPECT_EQ(core::readFile(fs::path(dir) / "AUTH_TOT.DBF"), dbf);
    for (const auto& f : fs::directory_iterator(dir))
        EXPECT_EQ(f.path().string().find("copy"), std::string::npos) << "left behind: " << f.path();
}

TEST_F(AuthCalendarTest, AGeneratedFolderAlreadyHoldsTheRebuiltCounters) {
    sample::SetOptions o;
    o.seed = 5;
    o.hotels = 2;
    o.forms = sample::FormsMode::Xbase;
    o.today = day(2024, 4, 10);
    o.threads = 1;
    const auto set = sample::generateSet(root / "set", o);
    for (const auto& h : set.hotels) {
        const std::string dir = h.folder.string() + "/";
        const std::string before = core::readFile(*core::findNoCase(dir, "AUTH_TOT.DBF"));
        EXPECT_EQ(rebuildAuthCalendar(dir), 0) << h.info.code;
        EXPECT_EQ(core::readFile(*core::findNoCase(dir, "AUTH_TOT.DBF")), before) << h.info.code;
    }
}

}  // namespace
}  // namespace reports::groups::testing
