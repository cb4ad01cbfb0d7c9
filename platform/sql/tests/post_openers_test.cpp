// Openers of a database beside its posts and table makers: an open removes
// what a killed poster or waiter left in ".posts" unlocked, never a live one's
// file that its maker has yet to lock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/database.h"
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

}  // namespace
}  // namespace sql
