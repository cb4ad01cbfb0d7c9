#include <sqlite3.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <thread>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/own_process.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/xbase/table.h"
#include "reports/frame/error_text.h"
#include "reports/frame/testing/cut_runs.h"
#include "reports/frame/testing/report_fixture.h"
#include "reports/frame/writes/table_file_copies.h"
#include "reports/tools/appointment_guids.h"
#include "reports/tools/guid_fill.h"
#include "reports/tools/tests/tool_fixture.h"

namespace reports::tools {
namespace {

using testing::ToolTest;
namespace fs = std::filesystem;

class GuidFill : public ToolTest {
protected:
    // SGUID by AUTOID of every table the fill names, for one hotel.
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> keys(const std::string& code) {
        std::set<std::string> tables;
        for (const auto& t : guidFirstPass()) tables.insert(t.table);
        for (const auto& t : guidSecondPass()) tables.insert(t);
        std::map<std::string, std::vector<std::pair<std::string, std::string>>> out;
        auto db = database(code);
        for (const auto& t : tables) {
            if (!db->tableExists(t)) continue;
            for (const auto& row : rows(code, t)) out[t].push_back({row.at("AUTOID"), row.at("SGUID")});
        }
        return out;
    }
    // Makes `table` a table of `rows` rows with the GUID `guid`, each with a
    // note of `noteBytes`: a hotel grown past what a tool may hold in memory.
    void grow(const std::string& code, const std::string& table, int rows, size_t noteBytes,
              const std::string& guid = {}) {
        auto db = database(code);
        db->dropTable(table);
        db->createTable(table, {{"AUTOID", ds::FieldType::AutoInc}, {"SGUID", ds::FieldType::String, 38},
                                {"NOTE", ds::FieldType::Memo}});
        auto add = db->inserter(table, {"AUTOID", "SGUID", "NOTE"});
        for (int i = 1; i <= rows; ++i)
            add.add({core::Value(int64_t{i}), core::Value(guid), core::Value(std::string(noteBytes, 'a' + i % 26))});
        add.commit();
    }
    static int emptyKeys(const std::map<std::string, std::vector<std::pair<std::string, std::string>>>& k) {
        int n = 0;
        for (const auto& [t, rs] : k)
            for (const auto& [id, guid] : rs) n += guid.empty();
        return n;
    }
};

TEST_F(GuidFill, FillsEmptyKeysOnceAndLeavesAutoidZeroOutsideAccountAndBlankKeys) {
    const std::string code = codes(schema::Dialect::Sql).front();
    select({code, codes(schema::Dialect::Xbase).front()});  // the xBase hotel is passed over
    const auto before = keys(code);
    ASSERT_GT(emptyKeys(before), 5);

    FillGuidKeys(run());
    const auto after = keys(code);
    EXPECT_EQ(screen.messages(), std::vector<std::string>{});

    for (const auto& [table, rs] : after) {
        for (size_t i = 0; i < rs.size(); ++i) {
            const auto& [id, guid] = rs[i];
            const std::string& was = before.at(table)[i].second;
            if (!was.empty()) {
                EXPECT_EQ(guid, was) << table << " " << id;  // a filled key, blanks included, stays
            } else if (id == "0" && table != "ACCOUNT") {
                EXPECT_EQ(guid, "") << table;  // the second pass fills only positive AUTOIDs
            } else {
                EXPECT_EQ(guid.size(), 38u) << table << " " << id;
                EXPECT_EQ(guid.front(), '{');
            }
        }
    }
    bool groupsZero = false, accountZero = false, blank = false;
    for (const auto& [id, guid] : after.at("GROUPS")) {
        groupsZero |= id == "0" && guid.empty();
        blank |= guid == "   ";
    }
    for (const auto& [id, guid] : after.at("ACCOUNT")) accountZero |= id == "0" && guid.size() == 38;
    EXPECT_TRUE(groupsZero && accountZero && blank);

    FillGuidKeys(run());
    EXPECT_EQ(keys(code), after);
}

TEST_F(GuidFill, AMissingSecondPassTableIsReportedAndTheRestFilled) {
    const std::string code = codes(schema::Dialect::Sql).front();
    database(code)->dropTable("UFILE3");
    select({code});
    FillGuidKeys(run());
    EXPECT_EQ(screen.messages(), std::vector<std::string>{"Table UFILE3 Not Found"});
    for (const auto& row : rows(code, "UFILE5")) EXPECT_FALSE(row.at("SGUID").empty());
}

TEST_F(GuidFill, AMissingFirstPassTableEndsTheToolBeforeTheHotelIsWritten) {
    const auto sql = codes(schema::Dialect::Sql);
    database(sql[1])->dropTable("TASKCODE");
    select({sql[0], sql[1]});
    const auto second = keys(sql[1]);
    EXPECT_THROW(FillGuidKeys(run()), std::exception);
    EXPECT_EQ(emptyKeys(keys(sql[0])), 1);  // the hotel before is done (its GROUPS row of AUTOID 0 aside)
    EXPECT_EQ(keys(sql[1]), second);
}

TEST_F(GuidFill, ARefusedWriteLeavesTheWholeHotelAsItWas) {
    const std::string code = codes(schema::Dialect::Sql).front();
    refuseUpdates(code, "UFILE5");  // the last table with keys to fill
    select({code});
    const auto before = keys(code);
    try {
        FillGuidKeys(run());
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("UFILE5"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("left as they were"), std::string::npos);
    }
    EXPECT_EQ(keys(code), before);
}

// A fill whose post is saved but cannot be written to its last tables now (a
// full disk for its second group's commits): the user is told the GUIDs are
// saved, never that the hotel was left as it was, and the tool goes on to the
// next hotel. The next read writes the rest: every row has its GUID, and a
// second run changes nothing.
TEST_F(GuidFill, AFillSavedButNotYetWrittenEverywhereIsSaidSavedAndMadeOnce) {
    const auto sql = codes(schema::Dialect::Sql);
    select({sql[0], sql[1]});
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    core::testing::ChildProcess child([&] {
        ::close(out[0]);
        sql::testing::failGroupCommits(1, SQLITE_FULL);
        std::string said;
        try {
            FillGuidKeys(run());
            for (const auto& m : screen.messages()) said += m + "\n";
        } catch (const std::exception& e) {
            said = std::string("stopped: ") + e.what();
        }
        (void)!::write(out[1], said.data(), said.size());
    });
    ::close(out[1]);
    const std::string said = child.readToEnd(out[0]);
    ::close(out[0]);
    child.wait();
    for (const std::string& code : sql)
        EXPECT_NE(said.find("The GUIDs of hotel " + code), std::string::npos) << code << "\n" << said;
    for (const char* part :
         {"are saved; the fill need not run again for it.", "the drive that holds the database is full"})
        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
    EXPECT_EQ(said.find("left as they were"), std::string::npos) << said;
    for (const std::string& code : sql) EXPECT_EQ(emptyKeys(keys(code)), 1) << code;  // its GROUPS row of AUTOID 0
    const auto filled = keys(sql[0]);
    FillGuidKeys(run());
    EXPECT_EQ(keys(sql[0]), filled);
}

// A hotel whose database this user may read but not change: the fill's post
// is refused, and the message asks for write access to that folder, named once.
TEST_F(GuidFill, AHotelThisUserMayOnlyReadAsksForWriteAccess) {
    const std::string code = codes(schema::Dialect::Sql).front();
    const fs::path folder = hotel(code).sqlFolder;
    select({code});
    const auto before = keys(code);
    // Binds the folder's owner too, and the superuser's child, who is nobody.
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto said = core::testing::whereModesHold([&] {
        try {
            FillGuidKeys(run());
            return std::string("filled");
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
    });
    fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
    if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
    EXPECT_NE(said->find("Ask for write access to"), std::string::npos) << *said;
    EXPECT_EQ(said->find("read access"), std::string::npos) << *said;
    size_t named = 0;
    for (size_t at = said->find(folder.string()); at != std::string::npos; at = said->find(folder.string(), at + 1))
        ++named;
    EXPECT_EQ(named, 1u) << *said;
    EXPECT_EQ(keys(code), before);
}

// A post refused before any table is touched (the database's folder for posts
// cannot be made): the box says what failed, where and what to do, and the
// sixty-odd tables of the post stay under its details, as a refused statement does.
TEST_F(GuidFill, ARefusedPostKeepsItsTableListUnderTheDetails) {
    const std::string code = codes(schema::Dialect::Sql).front();
    const fs::path folder = hotel(code).sqlFolder;
    std::ofstream(folder / ".posts") << "not a folder";
    select({code});
    const auto before = keys(code);
    ErrorText shown;
    try {
        FillGuidKeys(run());
        FAIL() << "filled";
    } catch (const std::exception& e) {
        shown = errorText(e);
    }
    EXPECT_EQ(keys(code), before);
    EXPECT_EQ(shown.text.find("ACTCODE"), std::string::npos) << shown.text;
    EXPECT_EQ(shown.text.find("UFILE5"), std::string::npos) << shown.text;
    const std::vector<std::string> said = {"The GUIDs of hotel " + code, "cannot create the folder .posts in database",
                                           "database '" + code + "')", "The hotel's tables were left as they were."};
    for (const std::string& part : said)
        EXPECT_NE(shown.text.find(part), std::string::npos) << part << "\n" << shown.text;
    EXPECT_TRUE(shown.details.starts_with("The GUIDs were to be written to ")) << shown.details;
    for (const char* table : {"tables: ACCOUNT, ACTCODE, ", ", UFILE5."})
        EXPECT_NE(shown.details.find(table), std::string::npos) << shown.details;
}

// Rows whose AUTOID is empty or shared get no GUID; the notice counts them in
// the number its count takes.
TEST_F(GuidFill, RowsWithAnEmptyOrSharedAutoidAreCountedInTheirNumber) {
    const std::string code = codes(schema::Dialect::Sql).front();
    auto db = database(code);
    db->dropTable("ACCOUNT");
    db->execute("create table ACCOUNT (AUTOID integer, FILE_CODE varchar(10), SGUID varchar(38))");
    db->execute("insert into ACCOUNT values (null, 'A', ''), (7, 'B', '')");
    db->dropTable("UFILE5");
    db->execute("create table UFILE5 (AUTOID integer, SGUID varchar(38))");
    db->execute("insert into UFILE5 values (1, ''), (1, ''), (2, '')");
    select({code});
    FillGuidKeys(run());
    EXPECT_EQ(screen.messages(),
              (std::vector<std::string>{
                  "Table ACCOUNT of hotel " + code + ": 1 row with an empty or shared AUTOID was left without a GUID.",
                  "Table UFILE5 of hotel " + code + ": 2 rows with an empty or shared AUTOID were left without a GUID."}));
    std::vector<bool> filled;
    for (const char* table : {"ACCOUNT", "UFILE5"})
        for (const auto& row : rows(code, table)) filled.push_back(!row.at("SGUID").empty());
    EXPECT_EQ(filled, (std::vector<bool>{false, true, false, false, true}));
}

TEST_F(GuidFill, AnEmptyNewGuidStopsOnlyItsTable) {
    const std::string code = codes(schema::Dialect::Sql).front();
    select({code});
    int made = 0;
    GuidFillOptions options;
    // The first GUID of the CONTACTS pass comes back empty (ACCOUNT takes the first).
    options.newGuid = [&] { return ++made == 2 ? std::string() : "{" + std::to_string(made) + "}"; };
    const auto before = keys(code);
    FillGuidKeys(run(), options);
    const auto after = keys(code);
    EXPECT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages().at(0).find("left unchanged"), std::string::npos);
    int tablesFilled = 0;
    for (const auto& [table, rs] : after) {
        if (rs == before.at(table)) continue;
        ++tablesFilled;
        for (const auto& [id, guid] : rs) EXPECT_NE(guid, "") << table << " " << id;
    }
    EXPECT_GT(tablesFilled, 10);
}

// The fill reads every table and then posts them all as one change, which
// commits in several groups: a statement over ACCOUNT (the first table
// posted) and UFILE5 (the last) meanwhile reads both filled or neither, and
// the fill does not wait on its own reads.
TEST_F(GuidFill, AStatementWhileTheFillCommitsReadsEveryTableFilledOrNone) {
    const std::string code = codes(schema::Dialect::Sql).front();
    select({code});
    const auto blanks = [&] {
        const sql::RecordSet rs = database(code)->query(
            "select (select count(*) from ACCOUNT where SGUID is null or SGUID = ''), "
            "(select count(*) from UFILE5 where AUTOID > 0 and (SGUID is null or SGUID = ''))");
        return rs.rows.value(0, 0).toString() + " in ACCOUNT, " + rs.rows.value(0, 1).toString() + " in UFILE5";
    };
    const std::string before = blanks();
    std::future<std::string> reading;
    struct Unhook {
        ~Unhook() { sql::Database::setCommitStageHook(nullptr); }
    } unhook;
    sql::Database::setCommitStageHook([&](const std::string& stage) {
        if (stage != "committed 1" || reading.valid()) return;
        reading = std::async(std::launch::async, blanks);
        reading.wait_for(std::chrono::milliseconds(300));  // time to read what is there
    });
    FillGuidKeys(run());
    ASSERT_TRUE(reading.valid()) << "the fill committed in one group";
    const std::string after = blanks();
    EXPECT_NE(after, before);
    EXPECT_EQ(reading.get(), after) << "before the fill: " << before;
}

// A grown hotel is filled within a bound of memory that does not grow with
// it: notes of 48 MB without GUIDs (a post's changed pages go to the table's
// journal past a small cache), 200,000 rows without GUIDs (the changes wait
// in a scratch file, and are applied and recorded a change at a time), and
// 400,000 rows that have their GUIDs (only the rows without one are read,
// and the shared keys come from the engine).
TEST_F(GuidFill, AGrownHotelIsFilledWithinAFixedMemoryBound) {
    if (!core::testing::inProcessOfItsOwn()) return;
    const struct {
        int rows;
        size_t noteBytes;
        std::string guid;
    } cases[] = {{6000, 8000, ""}, {200'000, 0, ""}, {400'000, 0, "{00000000-0000-0000-0000-000000000000}"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows");
        const std::string code = codes(schema::Dialect::Sql).front();
        grow(code, "MARKNOTE", c.rows, c.noteBytes, c.guid);
        select({code});
        const auto growth = core::testing::peakResidentGrowth([&] { FillGuidKeys(run()); });
        if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
        const sql::RecordSet left = database(code)->query("select count(*) from MARKNOTE where length(SGUID) <> 38");
        EXPECT_EQ(left.rows.value(0, 0).toInt(), 0);
        if (!core::testing::kSanitizedBuild) {
            EXPECT_LT(*growth, uint64_t{32} << 20) << "peak growth " << (*growth >> 20) << " MB";
        }
    }
}

// A reader beside a fill whose post spills: reading a table the post holds, it
// waits for the commit and reads every table filled or none, never an error.
TEST_F(GuidFill, AReaderBesideASpillingFillReadsEveryTableWhole) {
    const std::string code = codes(schema::Dialect::Sql).front();
    grow(code, "MARKNOTE", 3000, 8000);
    select({code});
    const auto blanks = [&] {
        const sql::RecordSet rs = database(code)->query(
            "select (select count(*) from ACCOUNT where SGUID is null or SGUID = ''), "
            "(select count(*) from MARKNOTE where SGUID = ''), "
            "(select count(*) from UFILE5 where AUTOID > 0 and (SGUID is null or SGUID = ''))");
        return rs.rows.value(0, 0).toString() + ", " + rs.rows.value(0, 1).toString() + ", " +
               rs.rows.value(0, 2).toString();
    };
    const std::string before = blanks();
    std::atomic<bool> filled{false};
    std::vector<std::string> read;
    std::string failed;
    auto longest = std::chrono::steady_clock::duration::zero();
    std::thread reader([&] {
        while (!filled) {
            const auto start = std::chrono::steady_clock::now();
            try {
                read.push_back(blanks());
            } catch (const std::exception& e) {
                failed = e.what();
                return;
            }
            longest = std::max(longest, std::chrono::steady_clock::now() - start);
        }
    });
    FillGuidKeys(run());
    filled = true;
    reader.join();
    const std::string after = blanks();
    EXPECT_EQ(failed, "");
    ASSERT_NE(after, before);
    for (const auto& r : read) {
        EXPECT_TRUE(r == before || r == after) << r << "; before " << before << ", after " << after;
    }
    EXPECT_GE(longest, std::chrono::milliseconds(250)) << "no read met the post's spilled table";
}

// --- the xBase variant for APPT2.DBF

class AppointmentGuids : public ToolTest {
protected:
    std::vector<std::string> guids(const std::string& code) {
        xbase::Table t(hotel(code).folder.string(), "APPT2.DBF");
        t.open();
        std::vector<std::string> out;
        for (t.first(); !t.eof(); t.next()) out.push_back(t["SGUID"].asString());
        return out;
    }
    void appointments(const std::string& code, const std::vector<std::string>& keys) {
        std::filesystem::remove(hotel(code).folder / "APPT2.DBF");
        xbase::Table::create(hotel(code).folder, "APPT2.DBF",
                             std::vector<ds::FieldDef>{{"NAME", ds::FieldType::String, 10},
                                                       {"SGUID", ds::FieldType::String, 38}});
        xbase::Table t(hotel(code).folder.string(), "APPT2.DBF");
        t.open();
        for (const auto& k : keys) {
            t.append();
            t["NAME"].setValue("x");
            t["SGUID"].setValue(k);
            t.post();
        }
    }
};

TEST_F(AppointmentGuids, FillsEmptyKeysOnceAndSkipsHotelsWithoutTheTable) {
    const auto ads = codes(schema::Dialect::Xbase);
    appointments(ads[0], {"", "{KEPT}", ""});
    std::filesystem::remove(hotel(ads[1]).folder / "APPT2.DBF");
    select({ads[0], ads[1]});
    FillAppointmentGuids(run());
    auto first = guids(ads[0]);
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[1], "{KEPT}");
    EXPECT_EQ(first[0].size(), 38u);
    EXPECT_EQ(first[2].size(), 38u);
    EXPECT_NE(first[0], first[2]);
    FillAppointmentGuids(run());
    EXPECT_EQ(guids(ads[0]), first);
}

// Keys written whose flush fails as the table closes may be lost, what a
// later flush says notwithstanding (the system tells such a failure once):
// the run stops and puts the table back from its copies. Run again, it
// fills the keys.
TEST_F(AppointmentGuids, AFillWhoseFlushFailsOnceStopsAndPutsTheTableBack) {
    if (!core::testing::withFileCallFaults()) return;
    const auto ads = codes(schema::Dialect::Xbase);
    appointments(ads[0], {"", ""});
    select({ads[0]});
    // The table's first flush is its mark before the run writes it; the close's comes next.
    core::testing::failFlush("/APPT2.DBF", 2);
    std::string thrown;
    try {
        FillAppointmentGuids(run());
    } catch (const std::exception& e) {
        thrown = e.what();
    }
    core::testing::disarmFileCalls();
    EXPECT_NE(thrown.find("could not be flushed to the disk (input/output error)"), std::string::npos) << thrown;
    EXPECT_NE(thrown.find("; the table was left as it was."), std::string::npos) << thrown;
    EXPECT_EQ(guids(ads[0]), (std::vector<std::string>{"", ""}));
    FillAppointmentGuids(run());
    const auto filled = guids(ads[0]);
    ASSERT_EQ(filled.size(), 2u);
    EXPECT_EQ(filled[0].size(), 38u);
    EXPECT_EQ(filled[1].size(), 38u);
}

TEST_F(AppointmentGuids, AnEmptyNewGuidLeavesTheTableAsItWas) {
    const auto ads = codes(schema::Dialect::Xbase);
    appointments(ads[0], {"", ""});
    select({ads[0]});
    int made = 0;
    GuidFillOptions options;
    options.newGuid = [&] { return ++made == 2 ? std::string() : std::string("{A}"); };
    FillAppointmentGuids(run(), options);
    EXPECT_EQ(guids(ads[0]), (std::vector<std::string>{"", ""}));
    EXPECT_EQ(screen.messages().size(), 1u);
}

constexpr const char* kCutFillFolder = "REPORTS_CUT_GUID_FILL";

// Run only by the test below (which sets kCutFillFolder): the fill of the
// xBase hotel whose folder that is.
TEST(CutGuidFill, Fill) {
    const char* folder = std::getenv(kCutFillFolder);
    if (!folder) return;
    UnitState unit{13};
    unit.HotelList.push_back(reports::testing::localHotelEntry({"X1", "X1", "", schema::Dialect::Xbase, folder, {}, ""}));
    unit.SelectedLocCodes = {"X1"};
    HotelSession session;
    HeadlessScreen screen;
    const ScreenOverride installed(screen);
    FillAppointmentGuids(ToolRun{unit, session, {}});
}

// A fill killed at each of its file steps, then a shared open appending an
// appointment and a read of the table: the appointment is read, or the append
// was refused in words while the fill's copies wait to be put back.
TEST_F(AppointmentGuids, AChangeAfterAFillKilledAtAnyStepIsKeptOrRefused) {
    const fs::path folder = hotel(codes(schema::Dialect::Xbase).front()).folder.parent_path() / "CUT";
    reports::testing::CutRunWalk walk;
    walk.folder = folder;
    walk.table = "APPT2.DBF";
    walk.run = {"--gtest_filter=CutGuidFill.Fill"};
    walk.settings = {std::string(kCutFillFolder) + "=" + folder.string()};
    walk.prepare = [&] {
        fs::remove_all(folder);
        fs::create_directories(folder);
        xbase::Table::create(folder, "APPT2.DBF",
                             std::vector<ds::FieldDef>{{"NAME", ds::FieldType::String, 10},
                                                       {"SGUID", ds::FieldType::String, 38}});
        xbase::Table t(folder.string(), "APPT2.DBF");
        t.open();
        for (int i = 0; i < 3; ++i) {
            t.append();
            t["NAME"].setValue("x");
            t.post();
        }
    };
    walk.change = [](xbase::Table& t) {
        t.append();
        t["NAME"].setValue("written");
        t.post();
    };
    walk.changed = [&] {
        xbase::Table t(folder.string(), "APPT2.DBF");
        TableFileCopies::openForReading(t, ".guid-fill-copy");
        for (t.first(); !t.eof(); t.next())
            if (t["NAME"].asString() == "written") return true;
        return false;
    };
    EXPECT_GT(reports::testing::walkCutRun(walk), 10);
}

}  // namespace
}  // namespace reports::tools
