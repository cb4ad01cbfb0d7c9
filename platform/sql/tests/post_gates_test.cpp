// The gates of a database's tables at their edges: a writer stopped while it
// waits holds no one up longer than the table would, and gate files go with
// their wait, however many tables come and go.

#include <sqlite3.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/sql/database.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::makeTables;
using testing::tried;
using Clock = std::chrono::steady_clock;

// Another program's write lock on a table.
struct HeldTable : testing::OtherProgram {
    HeldTable(const fs::path& folder, const std::string& table) : OtherProgram(folder, table, "BEGIN IMMEDIATE") {}
    bool held() const { return holds(); }
};

const Change kAdd{Change::Kind::Insert, {"V"}, {Value("later")}, {}};

// A writer of T5 (a one-table change, or a post over twelve tables) that waits
// for T5 behind another program is stopped (SIGSTOP, as a debugger or a
// suspended terminal does) while it waits, and the other program lets go: the
// writers that come for T5 afterwards, one-table changes and posts over T5 and
// T6, are done, none waiting out its time at the stopped writer's gate.
TEST(PostGates, AWriterStoppedWhileItWaitsHoldsNoOneUp) {
    struct Case {
        const char* name;
        std::function<void(Database&)> write;
    };
    const Case stopped[] = {
        {"a one-table change", [](Database& db) { db.applyChanges("T5", {"ID"}, {kAdd}); }},
        {"a post over twelve tables", [](Database& db) { db.applyPosts(testing::changeEveryTable(12)); }},
    };
    for (const auto& c : stopped) {
        SCOPED_TRACE(c.name);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        HeldTable other(dir.path(), "T5");
        ASSERT_TRUE(other.held());
        core::testing::ChildProcess waiter([&] { testing::runAndExit([&] {
            Database db(dir.path());
            c.write(db);
        }); });
        ASSERT_TRUE(testing::waitForClosedGates(dir.path()));
        ASSERT_EQ(::kill(waiter.pid(), SIGSTOP), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(waiter.pid(), &status, WUNTRACED), waiter.pid());
        other.letGo();
        DatabaseOptions options;
        options.busyTimeout = std::chrono::milliseconds(3000);
        Database db(dir.path(), options);
        for (int i = 0; i < 3; ++i) {
            const auto start = Clock::now();
            EXPECT_EQ(tried([&] { db.applyChanges("T5", {"ID"}, {kAdd}); }), "done");
            EXPECT_EQ(tried([&] { db.applyPosts({{"T5", {"ID"}, {kAdd}}, {"T6", {"ID"}, {kAdd}}}); }), "done");
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(2500));
        }
        EXPECT_EQ(db.query("select count(*) from T5 where V = 'later'").rows.value(0, 0).toInt(), 6);
        waiter.end();
    }
}

// Tables made, waited for once and dropped leave no gate file behind, and a
// gate file a killed waiter left goes at the next open: their cost stays flat.
TEST(PostGates, GateFilesGoWithTheirWait) {
    testing::TempFolder dir;
    makeTables(dir.path(), 1);
    Database db(dir.path());
    for (int i = 0; i < 5; ++i) {
        const std::string table = "N" + std::to_string(i);
        db.createTable(table, {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
        HeldTable other(dir.path(), table);
        ASSERT_TRUE(other.held());
        auto writing = std::async(std::launch::async, [&] {
            return tried([&] { Database(dir.path()).applyChanges(table, {"ID"}, {kAdd}); });
        });
        ASSERT_TRUE(testing::waitForClosedGates(dir.path()));
        other.letGo();
        EXPECT_EQ(writing.get(), "done");
        db.dropTable(table);
        EXPECT_EQ(testing::gatesOf(dir.path()).files, 0) << table;
    }
    // Left by a waiter killed while it waited: nobody holds it.
    {
        HeldTable other(dir.path(), "T1");
        core::testing::ChildProcess waiter([&] { testing::runAndExit([&] {
            Database(dir.path()).applyChanges("T1", {"ID"}, {kAdd});
        }); });
        ASSERT_TRUE(testing::waitForClosedGates(dir.path()));
        waiter.end();
    }
    EXPECT_EQ(testing::gatesOf(dir.path()).files, 1);
    Database opened(dir.path());
    EXPECT_EQ(testing::gatesOf(dir.path()).files, 0);
}

}  // namespace
}  // namespace sql
