// Closing any descriptor of a file drops every lock this process holds on it.
// A connection holding a table's write lock keeps it whatever else of this
// process opens the table meanwhile: another database, a request of the query
// server, a probe connection opened and closed.

#include <sys/wait.h>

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
#include "platform/sql/database.h"
#include "platform/sql/engine_files.h"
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

TEST(KeptLocks, AnotherOpenOfATableInThisProcessKeepsItsWriterLock) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& root)> open;
    };
    const std::vector<Case> cases = {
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
