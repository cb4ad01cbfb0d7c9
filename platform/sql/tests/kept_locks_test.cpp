// Closing any descriptor of a file drops every lock this process holds on it.
// A connection holding a table's write lock keeps it whatever else of this
// process opens the table meanwhile: another database, a request of the query
// server, a probe connection opened and closed, an opener or the engine
// reading a list of journals that names the table's file, a file of this
// program's that is another name of it; and a lock being taken is kept
// whatever closes meanwhile.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/database.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using namespace sql::testing;

// Whether a writer in another program, waiting for nothing, begins a write
// of the table at once: it does only where no one holds the table's write
// lock. A program of its own, since a child forked from this one would take
// over what this one's engine knows of its own locks.
bool anotherProgramBeginsAWrite(const fs::path& table) {
    const std::string command = "sqlite3 '" + table.string() + "' 'BEGIN IMMEDIATE;' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) throw std::runtime_error("sqlite3 did not run");
    return WEXITSTATUS(status) == 0;
}

// A file shaped as an engine's super-journal of a cut post in ".posts", whose
// list names T1's file; every opener of the database reads such lists.
void listT1InASuperJournal(const fs::path& folder) {
    fs::create_directories(folder / ".posts");
    const std::string list = (fs::canonical(folder) / "T1.va1").string() + '\0';
    std::ofstream(folder / ".posts" / "4242-1-ab.m0-mj0123459AB", std::ios::binary) << list;
}

TEST(KeptLocks, AnotherOpenOfATableInThisProcessKeepsItsWriterLock) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& root)> open;
    };
    const std::vector<Case> cases = {
        {"an open of the database beside a super-journal listing it",
         [](const fs::path& root) {
             listT1InASuperJournal(root / "H1");
             Database(root / "H1").query("select V from T2");
         }},
        {"a request of the query server beside a super-journal listing it",
         [](const fs::path& root) {
             listT1InASuperJournal(root / "H1");
             const QueryResponse answer = ServedRoot(root).ask("H1", "select V from T2");
             if (answer.status != QueryResponse::Status::Ok) throw std::runtime_error(answer.message);
         }},
        {"a statement beside a second name of its file as the database's lock file",
         [](const fs::path& root) {
             const fs::path lockFile = root / "H1" / ".posts" / "commit.flock";
             fs::create_directories(lockFile.parent_path());
             fs::remove(lockFile);
             fs::create_hard_link(root / "H1" / "T1.va1", lockFile);
             Database(root / "H1").query("select V from T2");
             fs::remove(lockFile);
         }},
        {"another database reading it", [](const fs::path& root) { Database(root / "H1").query("select V from T1"); }},
        {"another database writing another table beside it",
         [](const fs::path& root) {
             Database(root / "H1").execute("update T2 set V = 'other' where ID = 1; select count(*) from T1");
         }},
        {"a request of the query server reading it",
         [](const fs::path& root) {
             const QueryResponse answer = ServedRoot(root).ask("H1", "select V from T1");
             if (answer.status != QueryResponse::Status::Ok) throw std::runtime_error(answer.message);
         }},
        {"a connection opened on it and closed",
         [](const fs::path& root) {
             sqlite3* probe = nullptr;
             sqlite3_open_v2((root / "H1" / "T1.va1").c_str(), &probe, SQLITE_OPEN_READWRITE, nullptr);
             sqlite3_exec(probe, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
             sqlite3_close(probe);
         }},
    };
    shareEngineFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder root;
        const fs::path folder = root / "H1";
        fs::create_directory(folder);
        makeTables(folder, 2);
        const fs::path table = folder / "T1.va1";
        sqlite3* holder = nullptr;
        ASSERT_EQ(sqlite3_open_v2(table.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE T1 SET V = 'held' WHERE ID = 1", nullptr, nullptr,
                               nullptr),
                  SQLITE_OK);
        ASSERT_FALSE(anotherProgramBeginsAWrite(table));
        EXPECT_EQ(tried([&] { c.open(root.path()); }), "done");
        EXPECT_FALSE(anotherProgramBeginsAWrite(table)) << "the holder's write lock was dropped";
        EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
        sqlite3_close(holder);
        EXPECT_TRUE(has(contents(folder, 1), "held")) << contents(folder, 1);
    }
}

// A post over T2 and T3 killed inside the engine's commit leaves a journal
// naming the commit's super-journal, whose list another member made name T1's
// file too. A statement on T2 has the engine roll the cut commit back, which
// reads the journals that list names: T1's file is never opened for it while
// another connection of this process holds T1's write lock. The statement is
// refused once in words (the roll-back done), then reads.
TEST(KeptLocks, ARollBackWhoseListOfJournalsNamesATableKeepsItsWriterLock) {
    shareEngineFiles();
    TempFolder dir;
    makeTables(dir.path(), 3);
    const Change update{Change::Kind::Update, {"V"}, {Value("after")}, {Value(int64_t{1})}};
    {
        core::testing::ChildProcess poster([&] {
            testing::dieInsideGroupCommit(0, testing::CommitPoint::OneTableWritten);
            Database(dir.path()).applyPosts({{"T2", {"ID"}, {update}}, {"T3", {"ID"}, {update}}});
        });
        ASSERT_TRUE(WIFEXITED(poster.wait()));
    }
    fs::path list;
    for (const auto& e : fs::directory_iterator(dir / ".posts"))
        if (e.path().filename().string().find("-mj") != std::string::npos) list = e.path();
    ASSERT_FALSE(list.empty()) << "no super-journal was left";
    std::ofstream(list, std::ios::binary | std::ios::app) << (fs::canonical(dir.path()) / "T1.va1").string() << '\0';

    const fs::path table = dir / "T1.va1";
    sqlite3* holder = nullptr;
    ASSERT_EQ(sqlite3_open_v2(table.c_str(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE; UPDATE T1 SET V = 'held' WHERE ID = 1", nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::string first = tried([&] { Database(dir.path()).query("select V from T2 union all select V from T3"); });
    if (first != "done") {
        EXPECT_TRUE(has(first, "The file T1.va1 in the database's folder is named as a journal of a change to roll back"))
            << first;
        EXPECT_FALSE(has(first, "Remove")) << first;
    }
    EXPECT_FALSE(anotherProgramBeginsAWrite(table)) << "the holder's write lock was dropped";
    EXPECT_EQ(tried([&] { Database(dir.path()).query("select V from T2 union all select V from T3"); }), "done");
    EXPECT_EQ(sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(holder);
    sqlite3_close(holder);
    EXPECT_EQ(contents(dir.path(), 3), "held,;before,;before,;");
}

// Three threads open T1 and close it, over and over, beside a reader that
// takes the engine's shared lock on it, keeps it a moment and lets it go:
// every close of theirs runs beside that lock being taken, each held a moment
// in the system (as a close that flushes to a slow drive is). Each time the
// reader holds its lock, the system is asked whether a lock is on the file's
// shared bytes: one is, every time.
TEST(KeptLocks, ClosesBesideALockBeingTakenDropNone) {
    if (!core::testing::withFileCallFaults()) return;
    using namespace std::chrono_literals;
    shareEngineFiles();
    TempFolder dir;
    makeTables(dir.path(), 1);
    const fs::path table = dir / "T1.va1";
    // The engine's shared lock: a read lock on these bytes (its file format).
    constexpr off_t kSharedFirst = 0x40000000 + 2, kSharedSize = 510;
    // Open to the end: closing it would drop the locks it looks for. A lock of
    // its own open file description meets this process's record locks too.
    const int looker = ::open(table.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(looker, 0);
    const auto locked = [&] {
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = kSharedFirst;
        probe.l_len = kSharedSize;
        return ::fcntl(looker, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    };
    sqlite3* reader = nullptr;
    sqlite3_stmt* read = nullptr;
    ASSERT_EQ(sqlite3_open_v2(table.c_str(), &reader, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_prepare_v2(reader, "SELECT V FROM T1", -1, &read, nullptr), SQLITE_OK);
    core::testing::holdCloses("/T1.va1", 1ms);
    std::atomic<bool> done{false};
    std::atomic<int> closes{0}, failed{0};
    std::vector<std::thread> closers;
    for (int t = 0; t < 3; ++t)
        closers.emplace_back([&] {
            while (!done) {
                sqlite3* db = nullptr;
                if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) ++failed;
                sqlite3_close(db);
                ++closes;
            }
        });
    int reads = 0, missing = 0;
    for (; reads < 300; ++reads) {
        if (sqlite3_step(read) != SQLITE_ROW) {
            ++failed;
            break;
        }
        std::this_thread::sleep_for(2ms);
        if (!locked()) ++missing;
        sqlite3_reset(read);
        std::this_thread::sleep_for(2ms);
    }
    done = true;
    for (auto& c : closers) c.join();
    core::testing::disarmFileCalls();
    sqlite3_finalize(read);
    sqlite3_close(reader);
    ::close(looker);
    EXPECT_EQ(failed, 0);
    EXPECT_GT(closes, reads);
    EXPECT_EQ(missing, 0) << "of " << reads << " reads beside " << closes << " closes";
}

// The layer's look at a file the engine opens takes no lock: another
// program's writer that does not wait for a lock never meets it, however
// often this process opens the file meanwhile (a file of ".posts" and a
// table alike).
TEST(KeptLocks, OpeningAFileMeetsNoWriterOfAnotherProgram) {
    shareEngineFiles();
    for (const char* name : {".posts/held.g1", "T1.va1"}) {
        SCOPED_TRACE(name);
        TempFolder dir;
        fs::create_directory(dir / ".posts");
        const fs::path file = dir.path() / name;
        const fs::path statements = dir / "writes.sql", said = dir / "said";
        {
            std::ofstream out(statements);
            out << "PRAGMA synchronous = OFF;\nCREATE TABLE done (x);\n";
            for (int i = 0; i < 1000; ++i) out << "INSERT INTO done VALUES (" << i << ");\n";
        }
        std::atomic<bool> written{false};
        std::thread writer([&] {
            const std::string command =
                "sqlite3 '" + file.string() + "' < '" + statements.string() + "' > '" + said.string() + "' 2>&1";
            (void)!std::system(command.c_str());
            written = true;
        });
        int opens = 0;
        while (!written) {
            sqlite3* reader = nullptr;
            if (sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK) ++opens;
            sqlite3_close(reader);
        }
        writer.join();
        EXPECT_GT(opens, 0);
        const std::string output = core::readFile(said);
        EXPECT_FALSE(has(output, "locked")) << output.substr(0, 300);
    }
}

}  // namespace
}  // namespace sql
