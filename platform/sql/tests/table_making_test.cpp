// A new table is made whole or not at all: two makers of one table, in two
// processes or as two clients of the query server, lose no table either was
// told made, and a maker killed at any step of its making leaves the table
// whole or absent, and nothing behind once the database is opened again.

#include <pthread.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/testing/access_list.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/killed_at_step.h"
#include "platform/sql/naming_lock.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;

constexpr int kMakings = 100;

std::string tableOf(int k) { return "R" + std::to_string(k); }

// The ks of the tables each maker was told made and its row saved in, one a line in `file`.
std::set<int> toldSaved(const fs::path& file) {
    std::set<int> ks;
    std::ifstream in(file);
    for (int k; in >> k;) ks.insert(k);
    return ks;
}

// Which of the tables `who` was told saved its row in no longer hold it.
std::vector<std::string> lostRows(const fs::path& database, int who, const std::set<int>& saved) {
    std::vector<std::string> lost;
    Database db(database);
    for (const int k : saved) {
        const std::string table = tableOf(k);
        if (!db.tableExists(table) ||
            db.query("select count(*) from " + table + " where ID = " + std::to_string(who)).rows.value(0, 0).toInt() != 1)
            lost.push_back(table);
    }
    return lost;
}

// One maker's turn at table k: its row saved, or why not. A table another
// maker made first is no failure of this one's; its row goes in all the same.
template <typename Run>
bool madeAndSaved(const Run& run, int k, int who) {
    const std::string table = tableOf(k);
    try {
        run("CREATE TABLE " + table + " (ID INTEGER)");
    } catch (const SqlError& e) {
        if (std::string(e.what()).find("already exists") == std::string::npos) return false;
    }
    try {
        run("INSERT INTO " + table + " VALUES (" + std::to_string(who) + ")");
        return true;
    } catch (const SqlError&) {
        return false;
    }
}

// Two processes make each table together (a barrier lets them start each
// making at once) and add a row: every row one was told saved is there.
TEST(TableMaking, TwoProcessesMakingOneTableLoseNoTableEitherWasToldMade) {
    testing::TempFolder dir;
    void* shared = ::mmap(nullptr, sizeof(pthread_barrier_t), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* together = static_cast<pthread_barrier_t*>(shared);
    pthread_barrierattr_t attributes;
    pthread_barrierattr_init(&attributes);
    pthread_barrierattr_setpshared(&attributes, PTHREAD_PROCESS_SHARED);
    pthread_barrier_init(together, &attributes, 2);
    const auto maker = [&](int who) {
        return [&, who] {
            Database db(dir.path());
            std::ofstream told(dir.path() / ("told-" + std::to_string(who)));
            for (int k = 1; k <= kMakings; ++k) {
                pthread_barrier_wait(together);
                if (madeAndSaved([&](const std::string& text) { db.execute(text); }, k, who)) told << k << std::endl;
            }
        };
    };
    {
        core::testing::ChildProcess first(maker(1)), second(maker(2));
        EXPECT_EQ(first.wait(), 0);
        EXPECT_EQ(second.wait(), 0);
    }
    for (const int who : {1, 2}) {
        const auto saved = toldSaved(dir.path() / ("told-" + std::to_string(who)));
        EXPECT_EQ(saved.size(), static_cast<size_t>(kMakings)) << "maker " << who;
        EXPECT_EQ(lostRows(dir.path(), who, saved), std::vector<std::string>{}) << "maker " << who;
    }
    pthread_barrier_destroy(together);
    ::munmap(shared, sizeof(pthread_barrier_t));
}

// The same through the query server, each maker a client of its own.
TEST(TableMaking, TwoClientsOfTheServerMakingOneTableLoseNoTableEitherWasToldMade) {
    testing::TempFolder root;
    fs::create_directory(root / "MADE");
    testing::ServedRoot served(root.path());
    constexpr int kServed = 100;
    std::barrier together(2);
    std::vector<std::set<int>> saved(3);
    const auto maker = [&](int who) {
        ClientConnectionPool pool(std::make_shared<TcpTransport>(served.settings()));
        const auto run = [&](const std::string& text) {
            ClientQuery q(&pool);
            q.setRequestDatabase("MADE");
            q.setQuery(text);
            q.execSql();
        };
        for (int k = 1; k <= kServed; ++k) {
            together.arrive_and_wait();
            if (madeAndSaved(run, k, who)) saved[static_cast<size_t>(who)].insert(k);
        }
    };
    std::thread first(maker, 1), second(maker, 2);
    first.join();
    second.join();
    for (const int who : {1, 2}) {
        EXPECT_EQ(saved[static_cast<size_t>(who)].size(), static_cast<size_t>(kServed)) << "client " << who;
        EXPECT_EQ(lostRows(root / "MADE", who, saved[static_cast<size_t>(who)]), std::vector<std::string>{})
            << "client " << who;
    }
}

constexpr const char* kMaking = "SQL_TABLE_MAKING";

// A table told made is on the drive under its name. Where the folder's
// names cannot be flushed once its file is in place (the system's flush
// failing, as a bad drive's does), the making says so, and the table stays
// for whoever may already write it.
TEST(TableMaking, AFolderThatCannotBeFlushedIsToldOnMaking) {
    if (!core::testing::withFileCallFaults()) return;
    for (const std::string kind : {"createTable", "create text"}) {
        SCOPED_TRACE(kind);
        testing::TempFolder dir;
        Database db(dir.path());
        core::testing::failFlush("/" + dir.path().filename().string(), 1);
        const std::string said = testing::tried([&] {
            if (kind == "createTable") db.createTable("T1", {{"ID", ds::FieldType::Integer}});
            else db.execute("CREATE TABLE T1 (ID INTEGER)");
        });
        core::testing::disarmFileCalls();
        EXPECT_EQ(said.rfind("Table T1 was made in database ", 0), 0u) << said;
        EXPECT_NE(said.find(", but its making could not be flushed to the disk (input/output error): after a power "
                            "cut the table may be gone"),
                  std::string::npos)
            << said;
        EXPECT_TRUE(db.tableExists("T1"));
        EXPECT_EQ(testing::tried([&] { db.execute("INSERT INTO T1 VALUES (1)"); }), "done");
    }
}

// How the killed maker makes table T5: createTable, a CREATE TABLE text, or a
// text that drops T5 (holding one row) and makes it again.
const char* const kKinds[] = {"createTable", "create text", "drop and create"};

// Makes `table` (one field) as `kind` says.
void make(Database& db, const std::string& kind, const std::string& table) {
    if (kind == "createTable") db.createTable(table, {{"ID", ds::FieldType::Integer}});
    else if (kind == "create text") db.execute("CREATE TABLE " + table + " (ID INTEGER)");
    else db.execute("DROP TABLE " + table + "; CREATE TABLE " + table + " (ID INTEGER)");
}

// Run only by the test below (which sets kMaking to "KIND|FOLDER"): makes T5 there.
TEST(TableMakingKilled, Making) {
    const char* asked = std::getenv(kMaking);
    if (!asked) return;
    Database db(std::strchr(asked, '|') + 1);
    make(db, std::string(asked, std::strchr(asked, '|')), "T5");
}

// The names in the database's folder and in its ".posts", but the tables' own
// files and the database's lock files, which stay.
std::vector<std::string> leftBehind(const fs::path& folder) {
    std::vector<std::string> left;
    for (const auto& e : fs::recursive_directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name == ".posts" || name == "commit.flock" || name == kNamingLockFile || (e.path().parent_path() == folder && e.path().extension() == ".va1"))
            continue;
        left.push_back(fs::relative(e.path(), folder).string());
    }
    return left;
}

// A maker killed at each step of its making leaves T5 whole (it reads, and a
// new making says it exists) or absent (a new making makes it); the next open
// of the database succeeds and leaves nothing of the cut making behind.
TEST(TableMakingKilled, AMakerKilledAtAnyStepLeavesTheTableWholeOrAbsent) {
    for (const std::string kind : kKinds) {
        bool killed = true;
        for (int step = 1; killed; ++step) {
            SCOPED_TRACE(kind + ", killed at step " + std::to_string(step));
            testing::TempFolder dir;
            {
                Database db(dir.path());
                db.createTable("T1", {{"ID", ds::FieldType::Integer}});
                if (kind == "drop and create") {
                    db.createTable("T5", {{"ID", ds::FieldType::Integer}});
                    db.execute("INSERT INTO T5 VALUES (1)");
                }
            }
            // Every step but a close, which changes nothing on disk a kill would not.
            const auto run = core::testing::runKilledAtStep(
                {"--gtest_filter=TableMakingKilled.Making"}, dir.path().string(), step,
                {std::string(kMaking) + "=" + kind + "|" + dir.path().string(),
                 "KILLAT_CALLS=open,rename,unlink,mkdir,rmdir,fchmod,fchown,fsync,ftruncate,write"});
            killed = core::testing::killedAtStep(run);
            ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) << run.output;
            std::optional<Database> db;
            ASSERT_NO_THROW(db.emplace(dir.path()));
            EXPECT_EQ(leftBehind(dir.path()), std::vector<std::string>{});
            const auto makeT5 = [&] { return testing::tried([&] { make(*db, "createTable", "T5"); }); };
            if (db->tableExists("T5")) {
                int64_t rows = -1;
                EXPECT_EQ(testing::tried([&] { rows = db->query("select count(*) from T5").rows.value(0, 0).toInt(); }),
                          "done");
                EXPECT_LE(rows, 1);
                EXPECT_EQ(makeT5(), "Table 'T5' already exists");
            } else {
                EXPECT_EQ(makeT5(), "done");
            }
            EXPECT_EQ(testing::tried([&] { db->execute("INSERT INTO T5 VALUES (2)"); }), "done");
            EXPECT_EQ(leftBehind(dir.path()), std::vector<std::string>{});
        }
    }
}

// What an earlier build's maker left when cut short (an empty file under the
// table's name, after its rename; its passing file, before) is taken by the
// next making of the table: made into the table, or removed.
TEST(TableMakingKilled, WhatAnEarlierBuildsCutMakingLeftGoesWithTheNextMaking) {
    for (const std::string kind : {"createTable", "create text"}) {
        SCOPED_TRACE(kind);
        testing::TempFolder dir;
        std::ofstream(dir.path() / "T5.va1");
        Database db(dir.path());
        EXPECT_EQ(testing::tried([&] { make(db, kind, "T5"); }), "done");
        EXPECT_EQ(testing::tried([&] { db.execute("INSERT INTO T5 VALUES (1)"); }), "done");
        std::ofstream(dir.path() / "t6.va1.new-0123456789abcdef");
        EXPECT_EQ(testing::tried([&] { make(db, kind, "T6"); }), "done");
        EXPECT_EQ(leftBehind(dir.path()), std::vector<std::string>{});
    }
}

// A table is made only in a file its maker makes: an empty file another
// member left under the new table's name in a sticky folder of their group
// (before the making, or as it makes the table under its passing name) is
// his (he rewrites it, or opens it to anyone), so the making is refused
// naming him, and nothing is made in it.
TEST(TableMaking, ANameAnotherUserHoldsIsRefusedNamingThem) {
    if (!testing::realMembersOfNobodysGroup()) GTEST_SKIP() << "no two users of nobody's group here";
    for (const bool meanwhile : {false, true}) {
        for (const std::string kind : {"createTable", "create text"}) {
            SCOPED_TRACE(kind + (meanwhile ? ", put there as the table is made" : ", left before"));
            testing::TempFolder dir;
            ASSERT_EQ(::chown(dir.path().c_str(), 0, testing::kNobodysGroup), 0);
            ASSERT_EQ(::chmod(dir.path().c_str(), 03770), 0);
            const fs::path planted = dir / "T5.va1";
            const auto plant = [&] {
                std::ofstream{planted};
                ::chown(planted.c_str(), testing::kNobody, testing::kNobodysGroup);
                ::chmod(planted.c_str(), 0666);
            };
            const auto makeT5 = [&] {
                Database db(dir.path());
                make(db, kind, "T5");
            };
            std::string said;
            if (meanwhile) {
                setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
                    if (call.starts_with("engine opens making-T5-") && !fs::exists(planted)) plant();
                    return std::nullopt;
                });
                said = testing::tried(makeT5);  // by root, who may write his file but makes no table in it
                setFileSystemSeam({});
            } else {
                plant();
                said = testing::triedInChild(testing::asMemberOfNobodysGroup(testing::kSync), makeT5);
            }
            if (said == "not set up") GTEST_SKIP() << "no second user here";
            EXPECT_TRUE(testing::has(said, "Table T5 not made: the file T5.va1 in the database's folder belongs to " +
                                               core::userName(testing::kNobody) + " and holds no table"))
                << said;
            EXPECT_EQ(fs::file_size(planted), 0u) << "nothing made in it";
        }
    }
}

// A folder given a default access list (a user outside its group may
// write, the group only read) after its first table, so ".posts", where new
// tables are made, took none: a table made either way lets in whom a file
// the system makes there would.
TEST(TableMaking, ANewTableTakesTheFoldersDefaultAccessList) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 1);
    ASSERT_EQ(::chown(dir.path().c_str(), 0, testing::kNobodysGroup), 0);
    ASSERT_EQ(::chmod(dir.path().c_str(), 02771), 0);
    if (!core::testing::giveDefaultList(dir.path(), "u::rwx,u:1:rwx,g::r-x,m::rwx,o::---"))
        GTEST_SKIP() << "no access lists on this file system";
    Database db(dir.path());
    for (const std::string kind : {"createTable", "create text"}) {
        SCOPED_TRACE(kind);
        const std::string table = kind == "createTable" ? "T5" : "T6";
        make(db, kind, table);
        const auto opens = core::testing::whoOpens(dir / (table + ".va1"));
        if (!opens) GTEST_SKIP() << "no other user can be played here";
        EXPECT_EQ(*opens, "nobody r-, daemon rw");
    }
}

}  // namespace
}  // namespace sql
