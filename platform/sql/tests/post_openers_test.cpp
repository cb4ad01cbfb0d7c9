// Openers of a database beside its posts and table makers: an open removes
// what a killed poster or waiter left in ".posts" unlocked, never a live one's
// file that its maker has yet to lock, and one stopped while it does holds
// no one out.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/killed_at_step.h"
#include "platform/sql/database.h"
#include "platform/sql/naming_lock.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/table_gates.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

using namespace std::chrono_literals;

// Two threads opening the database in a loop until the object goes.
class OpenersInALoop {
public:
    explicit OpenersInALoop(const std::filesystem::path& folder) {
        for (int i = 0; i < 2; ++i)
            threads_.emplace_back([this, folder] {
                while (!done_) {
                    try {
                        Database opened(folder);
                    } catch (const std::exception&) {
                        ++failed_;
                    }
                    ++opens_;
                }
            });
    }
    ~OpenersInALoop() { stop(); }
    // Stops them; how many opens were made.
    long stop() {
        done_ = true;
        for (auto& t : threads_)
            if (t.joinable()) t.join();
        return opens_;
    }
    int failed() const { return failed_; }

private:
    std::atomic<bool> done_{false};
    std::atomic<long> opens_{0};
    std::atomic<int> failed_{0};
    std::vector<std::thread> threads_;
};

// A post's lock file is made under a passing name and locked once made; an
// opener removes such a file that no one holds, as a poster killed in between
// leaves it. Posts over two and twelve tables in a loop beside openers in a
// loop, each poster held a while between making that name and locking it (its
// change of the file's modes held, as a file system waiting for its journal's
// commit holds it): no post fails, and every open goes through.
TEST(PostOpeners, OpenersInALoopNeverFailAPostBesideThem) {
    if (!core::testing::withFileCallFaults()) return;
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 12);
    core::testing::holdModeChanges(".lock-", 20ms);
    std::vector<std::string> said;
    OpenersInALoop openers(dir.path());
    for (int i = 0; i < 5; ++i)
        for (const int tables : {2, 12})
            said.push_back(testing::tried([&] { Database(dir.path()).applyPosts(testing::changeEveryTable(tables)); }));
    const long opens = openers.stop();
    core::testing::disarmFileCalls();
    EXPECT_EQ(said, std::vector<std::string>(10, "done"));
    EXPECT_EQ(openers.failed(), 0);
    EXPECT_GT(opens, 10);
}

// A new table's maker holds the table's gate from before it makes the table's
// file in ".posts" until that file is in place; an opener removes a gate no one
// holds, as a waiter killed before it locked its gate leaves it, and such a
// file whose gate no one holds. Two makers of one table in a loop beside
// openers in a loop, each held a while between making the gate and locking it:
// every making makes the table or is told it exists, in time.
TEST(PostOpeners, OpenersInALoopNeverFailATableMakerBesideThem) {
    if (!core::testing::withFileCallFaults()) return;
    testing::TempFolder dir;
    core::testing::holdModeChanges("/gate-", 20ms);
    DatabaseOptions options;
    options.busyTimeout = 2s;
    std::mutex failing;
    std::vector<std::string> failed;
    OpenersInALoop openers(dir.path());
    const auto maker = [&] {
        for (int i = 0; i < 15; ++i) {
            const std::string said =
                testing::tried([&] { Database(dir.path(), options).execute("create table T1 (A integer)"); });
            if (said != "done" && !testing::has(said, "already exists")) {
                const std::lock_guard guard(failing);
                failed.push_back(said);
            }
            testing::tried([&] { Database(dir.path(), options).execute("drop table T1"); });
        }
    };
    std::thread other(maker);
    maker();
    other.join();
    const long opens = openers.stop();
    core::testing::disarmFileCalls();
    EXPECT_EQ(failed, std::vector<std::string>{});
    EXPECT_EQ(openers.failed(), 0);
    EXPECT_GT(opens, 10);
}

// Run only by the test below (which sets kOpening to the folder): opens the database there.
constexpr const char* kOpening = "SQL_TEST_OPENING";
TEST(PostOpenersStopped, Opening) {
    if (const char* folder = std::getenv(kOpening)) Database opened(folder);
}

// An open stopped (as a debugger or a suspended terminal stops it) as it
// removes a gate that a killed waiter left, holding ".posts/commit.names" and
// that gate exclusively: posts over two and twelve tables and table makings
// beside it are done as they are without it (a few hundred milliseconds at
// most on a loaded machine), none waiting out half its time; let go, the
// open ends well and the database reads every change.
TEST(PostOpeners, AnOpenerStoppedWhileItSweepsHoldsNoPosterOrMakerOut) {
    using Clock = std::chrono::steady_clock;
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 12);
    Database(dir.path()).applyPosts(testing::changeEveryTable(2));  // makes .posts
    std::ofstream(dir.path() / kPostsFolder / gateName("T1"));  // an empty gate, as a killed waiter leaves it
    const auto opener = core::testing::startStoppedAtStep(
        {"--gtest_filter=PostOpenersStopped.Opening"}, "/.posts/gate-", 1,
        {std::string(kOpening) + "=" + dir.path().string(), "KILLAT_CALLS=unlink"});
    {
        const int names = ::open((dir.path() / kPostsFolder / kNamingLockFile).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(names, 0);
        EXPECT_NE(::flock(names, LOCK_SH | LOCK_NB), 0) << "the stopped open holds the naming lock";
        ::close(names);
    }
    DatabaseOptions options;
    options.busyTimeout = 6s;
    Database db(dir.path(), options);
    int made = 0;
    const std::vector<std::pair<const char*, std::function<void()>>> work = {
        {"a post over twelve tables", [&] { db.applyPosts(testing::changeEveryTable(12)); }},
        {"a post over two tables", [&] { db.applyPosts(testing::changeEveryTable(2)); }},
        {"createTable", [&] { db.createTable("N" + std::to_string(++made), {{"ID", ds::FieldType::Integer}}); }},
        {"CREATE TABLE", [&] { db.execute("create table N" + std::to_string(++made) + " (ID integer)"); }},
        {"a post over twelve tables, opened anew", [&] { Database(dir.path(), options).applyPosts(testing::changeEveryTable(12)); }},
    };
    for (const auto& [what, run] : work) {
        SCOPED_TRACE(what);
        const auto start = Clock::now();
        EXPECT_EQ(testing::tried(run), "done");
        EXPECT_LT(Clock::now() - start, options.busyTimeout / 2);
    }
    opener->resume();
    const int status = opener->wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << core::testing::fateOf(status);
    EXPECT_EQ(testing::tried([&] { Database(dir.path()).query("select * from T12"); }), "done");
    EXPECT_EQ(db.query("select count(*) from T12 where V = 'new'").rows.value(0, 0).toInt(), 2);
}

}  // namespace
}  // namespace sql
