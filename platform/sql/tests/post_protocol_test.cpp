// The post protocol among its actors: a poster stopped at each stage of its
// post, let go or killed there, beside every other actor (a reader that keeps
// the database open, a reader that opens it per statement, an opener, a
// second poster listing the tables the other way round); posters in opposite
// orders; an opener finishing a cut post beside a live poster; a post's lock
// held by someone who is not finishing it; a read or a change that waits for
// another writer beside a post.

#include <sqlite3.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::changeEveryTable;
using testing::makeTables;
using testing::tableName;
using testing::tried;
using Clock = std::chrono::steady_clock;

// T1 commits with a twelve-table post's first group, T9 with its second.
constexpr const char* kBothGroups = "select a.V as A, b.V as B from T1 a, T9 b where a.ID = 1 and b.ID = 1";

// Row 1 of T1 and of T9 as "A/B", or why the statement failed.
std::string readBoth(Database& db) {
    std::string read;
    const std::string said = tried([&] {
        const RecordSet rs = db.query(kBothGroups);
        read = rs.rows.value(0, 0).toString() + "/" + rs.rows.value(0, 1).toString();
    });
    return said == "done" ? read : said;
}

bool whole(const std::string& read) {
    const size_t slash = read.find('/');
    return slash != std::string::npos && read.find(' ') == std::string::npos &&
           read.substr(0, slash) == read.substr(slash + 1);
}

// Row 1 of every table set to `value`, the tables listed T12 .. T1.
std::vector<TablePost> setEveryTableBackwards(int count, const std::string& value) {
    std::vector<TablePost> posts;
    for (int i = count; i >= 1; --i)
        posts.push_back({tableName(i), {"ID"}, {{Change::Kind::Update, {"V"}, {Value(value)}, {Value(int64_t{1})}}}});
    return posts;
}

// Row 1 of a table read straight from its file, past every lock of ours.
std::string rowOneInFile(const fs::path& folder, int table) {
    sqlite3* db = nullptr;
    std::string value = "?";
    if (sqlite3_open_v2((folder / (tableName(table) + ".va1")).c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string text = "select V from " + tableName(table) + " where ID = 1";
        if (sqlite3_prepare_v2(db, text.c_str(), -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
            value = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return value;
}

// Every actor at every stage of a poster over twelve tables (two groups),
// the poster let go or killed there: no statement reads the post half
// applied, none times out, and the second poster's post is saved.
TEST(PostProtocol, EveryActorAtEveryStageOfAPosterReadsWholeAndNeverTimesOut) {
    const char* stages[] = {"tables", "prepared", "recording", "decided", "committed 1", "committed 2"};
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(4000);
    for (const char* stage : stages) {
        for (const bool killed : {false, true}) {
            SCOPED_TRACE(std::string("poster ") + (killed ? "killed" : "let go") + " at '" + stage + "'");
            testing::TempFolder dir;
            makeTables(dir.path(), 12);
            Database kept(dir.path(), options);
            ASSERT_EQ(readBoth(kept), "before/before");
            std::optional<testing::StoppedPoster> poster(std::in_place, dir.path(), 12, stage);
            ASSERT_TRUE(poster->stopped());
            const auto start = Clock::now();
            struct Actor {
                const char* name;
                std::function<std::string()> act;
            };
            const Actor actors[] = {
                {"a reader keeping the database open", [&] { return readBoth(kept); }},
                {"a reader opening it per statement",
                 [&] {
                     std::string read;
                     const std::string said = tried([&] {
                         Database db(dir.path(), options);
                         read = readBoth(db);
                     });
                     return said == "done" ? read : said;
                 }},
                {"an opener", [&] { return tried([&] { Database opened(dir.path(), options); }) + "/done"; }},
                {"a second poster, tables the other way round",
                 [&] {
                     return tried([&] { Database(dir.path(), options).applyPosts(setEveryTableBackwards(12, "second")); }) +
                            "/done";
                 }},
            };
            std::vector<std::future<std::string>> running;
            for (const auto& a : actors) running.push_back(std::async(std::launch::async, a.act));
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (killed)
                poster.reset();
            else
                EXPECT_TRUE(poster->letGo());
            for (size_t i = 0; i < running.size(); ++i) {
                const std::string said = running[i].get();
                EXPECT_TRUE(whole(said)) << actors[i].name << ": " << said;
            }
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3500)) << "an actor waited for a time-out";
            Database after(dir.path());
            const std::string read = readBoth(after);
            EXPECT_TRUE(whole(read)) << read;
            EXPECT_EQ(rowOneInFile(dir.path(), 1), rowOneInFile(dir.path(), 9)) << "the tables' files disagree";
        }
    }
}

// Posters over the same tables listed in opposite orders, and a third over
// two of them, wait only for each other's commits. They wait the usual 10 s: a
// deadlock still shows as failures, and a fair wait on a loaded machine (a few
// of the others' posts, about a second each there) stays far within it.
TEST(PostProtocol, PostersListingTheTablesInOppositeOrdersNeverFail) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    const DatabaseOptions options;
    std::vector<TablePost> forwards = changeEveryTable(12);
    for (auto& p : forwards) p.changes.pop_back();  // row 1 only, so the tables stay small
    const std::vector<TablePost> backwards = setEveryTableBackwards(12, "back");
    const std::vector<TablePost> two = {backwards[6], backwards[7]};  // T6, T5
    std::atomic<bool> end{false};
    const auto posting = [&](const std::vector<TablePost>& posts) {
        return std::async(std::launch::async, [&] {
            std::vector<std::string> failures;
            int done = 0;
            Database db(dir.path(), options);
            while (!end) {
                const std::string said = tried([&] { db.applyPosts(posts); });
                if (said == "done") ++done; else failures.push_back(said);
            }
            return std::make_pair(done, failures);
        });
    };
    std::vector<std::future<std::pair<int, std::vector<std::string>>>> posters;
    posters.push_back(posting(forwards));
    posters.push_back(posting(backwards));
    posters.push_back(posting(two));
    std::this_thread::sleep_for(std::chrono::seconds(3));
    end = true;
    for (auto& p : posters) {
        const auto [done, failures] = p.get();
        EXPECT_GT(done, 0);
        EXPECT_TRUE(failures.empty()) << failures.size() << " posts failed, the first: " << failures.front();
    }
}

// A writer that waits for T5, which another program holds, and writers that
// come for T5 later and change it one after another, each taking it again as
// soon as it has let it go: once the other program lets go, the writer that
// waited first has T5 first, not after them, however its asking falls between
// theirs. Every kind of writer, on each side: a post over twelve tables, a
// post over two, a single-table change. Each adds a row to T5 (and to its
// other tables), so T5's row numbers tell the order.
TEST(PostProtocol, AWriterWaitingForATableGoesBeforeThoseThatCameLater) {
    const auto adding = [](int tables, const char* value) {
        std::vector<TablePost> posts;
        for (int t = 5; t < 5 + tables; ++t)
            posts.push_back({tableName(t > 12 ? t - 12 : t), {"ID"}, {{Change::Kind::Insert, {"V"}, {Value(value)}, {}}}});
        return [posts](Database& db) {
            if (posts.size() > 1) db.applyPosts(posts);
            else db.applyChanges("T5", {"ID"}, posts.front().changes);
        };
    };
    struct Case {
        const char* name;
        std::function<void(Database&)> first, later;
        int gates;  // the first writer closes those of its tables' group
    };
    const Case cases[] = {
        {"a post over twelve tables, then single-table changes", adding(12, "first"), adding(1, "later"), 9},
        {"a post over twelve tables, then posts over two", adding(12, "first"), adding(2, "later"), 9},
        {"a single-table change, then posts over two tables", adding(1, "first"), adding(2, "later"), 1},
        {"a post over two tables, then single-table changes", adding(2, "first"), adding(1, "later"), 2},
    };
    // The later writers come 2 or 12 ms before the other program lets go, so
    // that one of the two falls between two askings of the first (every 20 ms).
    for (const auto& c : cases)
        for (const int lead : {2, 12}) {
        SCOPED_TRACE(std::string(c.name) + ", " + std::to_string(lead) + " ms");
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "T5.va1").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        std::atomic<bool> firstDone{false};
        auto first = std::async(std::launch::async, [&] {
            const std::string said = tried([&] { Database db(dir.path()); c.first(db); });
            firstDone = true;
            return said;
        });
        // All of them: a later writer that passed T5's gate before it closed would go first.
        ASSERT_TRUE(testing::waitForClosedGates(dir.path(), c.gates));
        auto later = std::async(std::launch::async, [&] {
            std::vector<std::string> failures;
            Database db(dir.path());
            for (const auto until = Clock::now() + std::chrono::seconds(20); !firstDone && Clock::now() < until;)
                if (const std::string said = tried([&] { c.later(db); }); said != "done") failures.push_back(said);
            return failures;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(lead));  // while they ask often, as writers that just came do
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(first.get(), "done");
        const auto failures = later.get();
        EXPECT_TRUE(failures.empty()) << failures.size() << " later changes failed, the first: " << failures.front();
        const RecordSet rs = Database(dir.path()).query(
            "select count(*) from T5 where V = 'later' and ID < (select ID from T5 where V = 'first')");
        EXPECT_EQ(rs.rows.value(0, 0).toInt(), 0) << "changes that came later went first";
        }
}

// A post cut after its first group, and a live poster over the same tables
// holding their write locks: an opener finishing the cut post and the live
// poster wait only for each other's commits, not for a time-out.
TEST(PostProtocol, AnOpenerFinishesACutPostBesideALivePosterWithoutATimeOut) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(4000);
    Database live(dir.path(), options);  // opened before the cut
    ASSERT_EQ(testing::cutPostAt(dir.path(), 12, "committed 1"), 9);
    std::promise<void> holding;
    std::promise<void> goOn;
    std::shared_future<void> going = goOn.get_future().share();
    std::atomic<bool> paused{false};
    Database::setCommitStageHook([&](const std::string& stage) {
        if (stage != "tables" || paused.exchange(true)) return;
        holding.set_value();
        going.wait();
    });
    auto posting = std::async(std::launch::async, [&] {
        return tried([&] { live.applyPosts(setEveryTableBackwards(12, "live")); });
    });
    holding.get_future().wait();
    const auto start = Clock::now();
    auto opening = std::async(std::launch::async, [&] { return tried([&] { Database opened(dir.path(), options); }); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    goOn.set_value();
    EXPECT_EQ(opening.get(), "done");
    EXPECT_EQ(posting.get(), "done");
    Database::setCommitStageHook(nullptr);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3000)) << "one waited for a time-out";
    EXPECT_EQ(readBoth(live), "live/live");
}

// A cut post's lock held by one who is not finishing it (a moment's test of
// it, lengthened): an opener does not take the post for a live poster's and
// leave it half applied; it waits for the lock and finishes the post.
TEST(PostProtocol, AnOpenerDoesNotTakeAHeldLockForALivePoster) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    ASSERT_EQ(testing::cutPostAt(dir.path(), 12, "committed 1"), 9);
    fs::path lockFile;
    for (const auto& e : fs::directory_iterator(dir.path() / ".posts"))
        if (e.path().extension() == ".lock") lockFile = e.path();
    ASSERT_FALSE(lockFile.empty());
    const int held = ::open(lockFile.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    auto letting = std::async(std::launch::async, [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        ::close(held);
    });
    EXPECT_EQ(tried([&] { Database opened(dir.path()); }), "done");
    EXPECT_EQ(rowOneInFile(dir.path(), 1) + "/" + rowOneInFile(dir.path(), 9), "after/after");
    letting.get();
}

// A text waiting behind another program's commit to T5 while a post over
// other tables waits for the text: a read, and a change, wait as any reader
// or writer does and are done once that commit is; neither gives way.
TEST(PostProtocol, AStatementBehindAnotherWritersCommitNeverGivesWay) {
    const char* texts[] = {"#T 8000 select count(*) from T5", "#T 8000 update T5 set V = 'text' where ID = 1"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        testing::TempFolder dir;
        makeTables(dir.path(), 5);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "T5.va1").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE T5 SET V = 'other'", nullptr, nullptr, nullptr), SQLITE_OK);
        auto stating = std::async(std::launch::async, [&] { return tried([&] { Database(dir.path()).execute(text); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        auto posting = std::async(std::launch::async, [&] {
            return tried([&] { Database(dir.path()).applyPosts(setEveryTableBackwards(2, "post")); });
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(stating.get(), "done");
        EXPECT_EQ(posting.get(), "done");
    }
}

// A poster killed before its decision leaves its note (its tables) in its
// lock file, which a database kept open since before does not clear. A text
// behind another program's commit to T1, one of those tables, waits for that
// commit: the note of a poster that is gone counts for nothing.
TEST(PostProtocol, ADeadPostersNoteMakesNoStatementGiveWay) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    Database kept(dir.path());
    ASSERT_EQ(testing::cutPostAt(dir.path(), 12, "prepared"), 9);
    for (const char* text : {"#T 8000 select count(*) from T1", "#T 8000 update T1 set V = 'text' where ID = 1"}) {
        SCOPED_TRACE(text);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "T1.va1").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE T1 SET V = 'other'", nullptr, nullptr, nullptr), SQLITE_OK);
        auto stating = std::async(std::launch::async, [&] { return tried([&] { kept.execute(text); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        sqlite3_exec(other, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(other);
        EXPECT_EQ(stating.get(), "done");
    }
    EXPECT_EQ(rowOneInFile(dir.path(), 1), "text");
}

}  // namespace
}  // namespace sql
