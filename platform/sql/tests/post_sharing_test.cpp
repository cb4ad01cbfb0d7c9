// Posts and statements among the users of one database: a folder shared by a
// group, another writer at work, openers at the same moment, a text of several
// statements, and what a reader or poster is told when it cannot go on.

#include <grp.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <utility>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "platform/core/testing/access_list.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/held_modes.h"
#include "platform/sql/database.h"
#include "platform/sql/database_lock.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing::changeEveryTable;
using testing::contents;
using testing::expected;
using testing::kNobodysGroup;
using testing::makeTables;
using testing::makeWideTables;
using testing::rewriteEveryRow;
using testing::shareWithNobodysGroup;
using testing::tried;

constexpr const char* kBothGroups = "select a.V as A, b.V as B from T1 a, T12 b where a.ID = 1 and b.ID = 1";

// A statement that counts to `n` and reads no table: some time spent inside a text.
std::string slowCount(int n) {
    return "(select count(*) from (with recursive n(i) as (select 1 union all select i + 1 from n where i < " +
           std::to_string(n) + ") select i from n))";
}

// Whether a statement text holds the database's lock (shared, while it runs) now.
bool aTextHolds(const fs::path& folder) {
    return DatabaseLock(folder, DatabaseLock::Mode::Exclusive, Clock::now()).failure() == DatabaseLock::Failure::Busy;
}

// Runs `work` in a child under umask 077; "done" or why it failed.
std::string underUmask077(const std::function<void()>& work) {
    return testing::triedInChild(
        [] {
            ::umask(077);
            return true;
        },
        work);
}

// What a post cut off in `folder` left: the tables' journals and the post's own files in .posts.
std::vector<fs::path> journalsAndPostFiles(const fs::path& folder) {
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder))
        if (e.path().string().ends_with("-journal")) left.push_back(e.path());
    for (const auto& e : fs::directory_iterator(folder / kPostsFolder)) {
        const std::string name = e.path().filename().string();
        if (!name.starts_with("commit.") && !name.starts_with("gate-")) left.push_back(e.path());
    }
    return left;
}

// The first poster of a group's database has umask 077: the folder .posts and
// the lock file still take the folder's modes, so another member posts, and
// members who cannot open the lock file (an older build's, made 0600) hold no
// poster out while they read in a loop.
TEST(PostSharing, AGroupsDatabaseStaysPostableWhateverTheFirstPostersUmask) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    if (!shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
    ASSERT_EQ(underUmask077([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    const fs::path posts = dir.path() / kPostsFolder;
    struct stat st {};
    ASSERT_EQ(::stat(posts.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 02770u);
    ASSERT_EQ(::stat(DatabaseLock::file(dir.path()).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);

    const auto byAMember = core::testing::whereModesHold([&] {
        return tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
    });
    if (!byAMember) GTEST_SKIP() << "no user whom the folder's modes stop";
    EXPECT_EQ(*byAMember, "done");

    // Members reading in a loop who cannot open the lock file (another user's,
    // as an older build made it), in a child forked while this process has
    // one thread.
    constexpr uid_t kAnotherUser = 1;
    ASSERT_EQ(::chown(DatabaseLock::file(dir.path()).c_str(), kAnotherUser, kAnotherUser), 0);
    ASSERT_EQ(::chmod(DatabaseLock::file(dir.path()).c_str(), 0600), 0);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    core::testing::ChildProcess readers([&] {
        ::close(out[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobodysGroup) != 0 || ::setuid(kNobodysGroup) != 0) ::_exit(1);
        std::atomic<int> reads{0};
        std::atomic<bool> end{false};
        std::vector<std::thread> loop;
        // Statements of some milliseconds, overlapping.
        const std::string statement =
            "select a.V, b.V, " + slowCount(20000) + " from T1 a, T12 b where a.ID = 1 and b.ID = 1";
        for (int t = 0; t < 4; ++t)
            loop.emplace_back([&] {
                Database db(dir.path());
                while (!end) {
                    db.query(statement);
                    ++reads;
                }
            });
        // Until the posts are tried (the file "stop" says so), 10 s at most.
        const auto until = Clock::now() + std::chrono::seconds(10);
        while (!fs::exists(dir.path().parent_path() / (dir.path().filename().string() + ".stop")) && Clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        end = true;
        for (auto& th : loop) th.join();
        const std::string count = std::to_string(reads.load());
        (void)!::write(out[1], count.data(), count.size());
    });
    ::close(out[1]);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DatabaseOptions wait;
    wait.busyTimeout = std::chrono::milliseconds(2000);
    int done = 0;
    for (int i = 0; i < 4; ++i)
        if (tried([&] { Database(dir.path(), wait).applyPosts(changeEveryTable(12)); }) == "done") ++done;
    const fs::path stop = dir.path().parent_path() / (dir.path().filename().string() + ".stop");
    std::ofstream{stop};
    const std::string reads = readers.readToEnd(out[0]);
    fs::remove(stop);
    ::close(out[0]);
    EXPECT_EQ(readers.wait(), 0);
    EXPECT_EQ(done, 4) << "posts beside " << reads << " reads";
    EXPECT_NE(reads, "0");
}

// A poster under umask 077 cut after its decision: its record and the cut
// mark it leaves take the folder's group and modes, as its other files do
// (its record the read bits alone: only its poster writes it).
TEST(PostSharing, ACutPostsMarkAndRecordTakeTheFoldersModes) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    if (!shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
    const mode_t previous = ::umask(077);
    const int died = testing::cutPostAt(dir.path(), 12, "decided");
    ::umask(previous);
    ASSERT_EQ(died, 9);
    std::vector<fs::path> left{dir.path() / kPostsFolder / "commit.cut"};
    for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder))
        if (e.path().extension() == ".decided") left.push_back(e.path());
    ASSERT_EQ(left.size(), 2u);
    for (const auto& file : left) {
        SCOPED_TRACE(file.filename().string());
        struct stat st {};
        ASSERT_EQ(::lstat(file.c_str(), &st), 0);
        // Only its poster writes its record.
        EXPECT_EQ(st.st_mode & 0777, file.extension() == ".decided" ? 0640u : 0660u);
        EXPECT_EQ(st.st_gid, kNobodysGroup);
    }
}

// Files that hold what the tables hold, left in a folder others may list
// (2775) beside 0660 tables by writers under umask 077: the journal of a
// one-table write killed halfway (T1's old rows), and the journals and
// ".posts" files of a post over twelve tables killed once decided (the posted
// values). None is wider than the tables: a user outside the group reads none
// of them, and a member still reads them, writes over the journal and finishes
// the post.
TEST(PostSharing, JournalsAndAPostsFilesAreNoWiderThanTheTables) {
    constexpr int kRows = 200;
    for (const gid_t group : {gid_t{0}, kNobodysGroup}) {
        const bool member = group == kNobodysGroup;
        SCOPED_TRACE(member ? "read by a member" : "read by a user outside the group");
        testing::TempFolder dir;
        makeWideTables(dir.path(), 12, kRows);
        std::vector<fs::path> tables;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_regular_file()) tables.push_back(e.path());
        ASSERT_TRUE((core::testing::NarrowTable{02775, group, 0660, member}.give(dir.path(), tables)));
        const auto asAMember = [&](const std::function<void()>& work) {
            return core::testing::whereModesHold([&] { return tried(work); });
        };
        const fs::path table = dir / "T1.va1", journal = dir / "T1.va1-journal";
        const auto readable = [&](const std::vector<fs::path>& files) {
            std::string all;
            for (const auto& file : files) all += file.filename().string() + "; ";
            const auto read = core::testing::readableWhereModesHold(files);
            return read ? std::optional<bool>(*read == (member ? all : "")) : std::nullopt;
        };

        // The writer says how wide the journal is as the layer hands it to the
        // engine (which narrows it to the table's as it opens it, too late for
        // a reader who opened it meanwhile), and dies once it holds T1's rows
        // (written and flushed, before T1 changes).
        int said[2];
        ASSERT_EQ(::pipe(said), 0);
        core::testing::ChildProcess writer([&] {
            ::close(said[0]);
            ::umask(077);
            setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
                if (call == "engine opens T1.va1-journal") {
                    const std::string wider = core::testing::widerThan(journal, table);
                    (void)!::write(said[1], wider.data(), wider.size());
                }
                return std::nullopt;
            });
            testing::dieOnceAJournalIsWritten();
            Database(dir.path()).applyPosts(rewriteEveryRow(1, kRows, 'b'));
        });
        ::close(said[1]);
        EXPECT_EQ(writer.readToEnd(said[0]), "") << "as the engine opens it";
        ::close(said[0]);
        ASSERT_EQ(core::testing::fateOf(writer.wait()), "ended with exit status 9");
        EXPECT_EQ(core::testing::widerThan(journal, table), "");
        const auto journalRead = readable({table, journal});
        if (!journalRead) GTEST_SKIP() << "no user whom the files' modes stop";
        EXPECT_TRUE(*journalRead);
        if (member) {
            EXPECT_EQ(asAMember([&] { Database(dir.path()).applyPosts(rewriteEveryRow(1, kRows, 'd')); }), "done");
            EXPECT_FALSE(fs::exists(journal)) << "taken over by a member's write";
        }

        const mode_t previous = ::umask(077);
        const int died = testing::cutPostAt(dir.path(), rewriteEveryRow(12, kRows, 'c'), "decided");
        ::umask(previous);
        ASSERT_EQ(died, 9);
        std::vector<fs::path> left = journalsAndPostFiles(dir.path());
        ASSERT_GT(left.size(), 12u) << "the tables' journals and the post's files";
        left.push_back(table);
        for (const auto& file : left) EXPECT_EQ(core::testing::widerThan(file, table), "");
        EXPECT_TRUE(readable(left).value_or(false));
        if (member) {
            EXPECT_EQ(asAMember([&] { Database(dir.path()).query("select V from T12"); }), "done");
            EXPECT_EQ(Database(dir.path()).query("select V from T12 where ID = 1").rows.value(0, 0).toString(),
                      std::string(300, 'c'))
                << "the post finished by a member";
        }
    }
}

// Tables with access lists (one giving a user outside the group write, the
// group only read; one of the owner's own group giving a member read): a
// change cut off after its journal was written, and a post over all twelve
// cut off once decided, leave journals and a post's files that let each
// user open them as the tables do, by real opens as those users: no member
// who may only read writes a journal the owner's next open rolls back, and
// no one the list names is shut out.
TEST(PostSharing, JournalsAndAPostsFilesKeepTheTablesAccessLists) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    constexpr int kRows = 200;
    for (const auto& c : core::testing::listedTables()) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        makeWideTables(dir.path(), 12, kRows);
        std::vector<fs::path> tables;
        for (const auto& e : fs::directory_iterator(dir.path()))
            if (e.is_regular_file()) tables.push_back(e.path());
        if (!c.give(dir.path(), tables)) GTEST_SKIP() << "no access lists on this file system";
        if (!core::testing::whoOpens(dir / "T1.va1")) GTEST_SKIP() << "no other user can be played here";

        core::testing::ChildProcess writer([&] {
            testing::dieOnceAJournalIsWritten();
            Database(dir.path()).applyPosts(rewriteEveryRow(1, kRows, 'b'));
        });
        ASSERT_EQ(core::testing::fateOf(writer.wait()), "ended with exit status 9");
        EXPECT_EQ(core::testing::whoOpens(dir / "T1.va1-journal"), c.opens) << "the journal of a change cut off";

        ASSERT_EQ(testing::cutPostAt(dir.path(), rewriteEveryRow(12, kRows, 'c'), "decided"), 9);
        const std::vector<fs::path> left = journalsAndPostFiles(dir.path());
        ASSERT_GT(left.size(), 12u) << "the tables' journals and the post's files";
        // Its record only its poster writes; its lock, which holds nothing, every reader opens to write.
        std::string readOnly = c.opens, readersWrite = c.opens;
        std::replace(readOnly.begin(), readOnly.end(), 'w', '-');
        for (size_t at = 0; (at = readersWrite.find("r-", at)) != std::string::npos;) readersWrite.replace(at, 2, "rw");
        for (const auto& file : left) {
            const std::string name = file.filename().string();
            EXPECT_EQ(core::testing::whoOpens(file),
                      name.ends_with(".decided") ? readOnly : name.ends_with(".lock") ? readersWrite : c.opens)
                << name;
        }
    }
}

// Another writer holds one table's write lock: a post over it waits without
// keeping readers of the database out, and its failure names that table.
TEST(PostSharing, APostWaitingForAnotherWriterHoldsNoReaderOut) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((dir.path() / "T5.va1").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE; UPDATE T5 SET V = 'other'", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::vector<TablePost> all = changeEveryTable(12);
    for (const int tables : {12, 2}) {
        SCOPED_TRACE(std::to_string(tables) + " tables");
        const std::vector<TablePost> changes = tables == 12 ? all : std::vector<TablePost>{all[4], all[11]};
        DatabaseOptions wait;
        wait.busyTimeout = std::chrono::milliseconds(1500);
        auto posting = std::async(std::launch::async, [&] { return tried([&] { Database(dir.path(), wait).applyPosts(changes); }); });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const auto start = Clock::now();
        EXPECT_EQ(tried([&] { Database(dir.path()).query("#T 3000 select V from T1"); }), "done");
        EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "the reader waited for the poster";
        const std::string said = posting.get();
        EXPECT_NE(said.find("Changes not saved: table T5 of database '" + dir.path().string() +
                            "' is being changed by another user"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("try again shortly"), std::string::npos) << said;
    }
    sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(other);
    EXPECT_EQ(contents(dir.path(), 12), expected(12, false));
}

// A text that changes T5 after a slow statement, and a post over twelve tables
// that takes T5's write lock meanwhile and then waits for the database's lock:
// the text waits for T5 holding nothing, instead of both waiting until one
// times out. The post is saved, then the text's change.
TEST(PostSharing, ATextThatChangesATableAWaitingPosterHoldsWaitsForItHoldingNothing) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    const std::string text =
        "select " + slowCount(2000000) + " as C into ##slow; update T5 set V = 'text' where ID = 1";
    // Had they waited for each other, the post would wait this long for the database's lock.
    DatabaseOptions options;
    options.busyTimeout = std::chrono::seconds(30);
    auto changing =
        std::async(std::launch::async, [&] { return tried([&] { Database(dir.path(), options).execute(text); }); });
    // The post comes once the text holds the database's lock for its slow statement.
    ASSERT_TRUE(testing::eventually([&] { return aTextHolds(dir.path()); }));
    const auto start = Clock::now();
    EXPECT_EQ(tried([&] { Database(dir.path(), options).applyPosts(changeEveryTable(12)); }), "done");
    EXPECT_LT(Clock::now() - start, options.busyTimeout);
    EXPECT_EQ(changing.get(), "done");
    std::string changed = expected(12, true);
    changed.replace(changed.find("after", 4 * std::string("after,new,;").size()), 5, "text");
    EXPECT_EQ(contents(dir.path(), 12), changed);
}

// A text of several statements reads T1 first and T2 last, with a slow one
// between; a post over both tables, one group, comes meanwhile: the text reads
// both from before the post, and the post is saved after it.
TEST(PostSharing, ATextOfSeveralStatementsReadsAPostWhollyOrNotAtAll) {
    testing::TempFolder dir;
    makeTables(dir.path(), 2);
    const std::string text =
        "select V into ##first from T1 where ID = 1; "
        "select " + slowCount(3000000) + " as C into ##slow; "
        "select f.V as A, b.V as B from ##first f, T2 b where b.ID = 1";
    auto reading = std::async(std::launch::async, [&] {
        RecordSet rs = Database(dir.path()).query(text);
        return rs.rows.value(0, 0).toString() + "/" + rs.rows.value(0, 1).toString();
    });
    ASSERT_TRUE(testing::eventually([&] { return aTextHolds(dir.path()); }));
    ASSERT_EQ(reading.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout) << "the text was too quick";
    EXPECT_EQ(tried([&] { Database(dir.path()).applyPosts(changeEveryTable(2)); }), "done");
    EXPECT_EQ(reading.get(), "before/before");
    EXPECT_EQ(contents(dir.path(), 2), expected(2, true));
}

// Others opening the database while posts are made never take a post's files
// for a cut post's.
TEST(PostSharing, PostsBesideOpenersLoopingNeverFail) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    std::atomic<bool> end{false};
    std::vector<std::future<std::string>> openers;
    for (int t = 0; t < 2; ++t)
        openers.push_back(std::async(std::launch::async, [&] {
            while (!end) {
                const std::string said = tried([&] { Database opened(dir.path()); });
                if (said != "done") return said;
            }
            return std::string("done");
        }));
    std::vector<std::string> failures;
    const auto until = Clock::now() + std::chrono::seconds(3);
    for (int i = 0; Clock::now() < until; ++i) {
        const int tables = i % 2 ? 12 : 2;
        const std::string said = tried([&] { Database(dir.path()).applyPosts(changeEveryTable(tables)); });
        if (said != "done") failures.push_back(said);
    }
    end = true;
    for (auto& o : openers) EXPECT_EQ(o.get(), "done");
    EXPECT_TRUE(failures.empty()) << failures.size() << " posts failed, the first: " << failures.front();
}

// Posts over twelve tables that pass their page cache hold each table from
// its readers from its spill to their commit, and take the tables in their
// order (T12 before T3). Readers of T3 and T12 in one statement, keeping the
// database open or opening it per statement, never fail beside them nor read
// them half saved, and the posts are not held up by them.
TEST(PostSharing, ReadersBesideSpillingPostsNeverFailNorHoldThemUp) {
    testing::TempFolder dir;
    constexpr int kTables = 12, kRows = 8000;
    makeWideTables(dir.path(), kTables, kRows);
    const auto post = [&](char fill) {
        const auto start = Clock::now();
        Database(dir.path()).applyPosts(rewriteEveryRow(kTables, kRows, fill));
        return Clock::now() - start;
    };
    const auto alone = post('b');
    std::atomic<bool> end{false};
    const auto reading = [&](bool keptOpen) {
        return std::async(std::launch::async, [&, keptOpen] {
            std::vector<std::string> failures;
            std::optional<Database> kept;
            if (keptOpen) kept.emplace(dir.path());
            while (!end) {
                const std::string said = tried([&] {
                    std::optional<Database> fresh;
                    Database& db = keptOpen ? *kept : fresh.emplace(dir.path());
                    const RecordSet rs = db.query("select a.V as A, b.V as B from T3 a, T12 b where a.ID = 1 and b.ID = 1");
                    if (rs.rows.value(0, 0).toString() != rs.rows.value(0, 1).toString())
                        throw std::runtime_error("read half saved");
                });
                if (said != "done") failures.push_back(said);
            }
            return failures;
        });
    };
    std::vector<std::future<std::vector<std::string>>> readers;
    for (const bool keptOpen : {true, true, false}) readers.push_back(reading(keptOpen));
    std::vector<Clock::duration> took;
    for (const char fill : {'c', 'd', 'e'}) took.push_back(post(fill));
    end = true;
    for (auto& r : readers) {
        const auto failures = r.get();
        EXPECT_TRUE(failures.empty()) << failures.size() << " reads failed, the first: " << failures.front();
    }
    for (const auto t : took)
        EXPECT_LT(t, alone * 2 + std::chrono::seconds(3))
            << "a post took " << std::chrono::duration<double>(t).count() << " s, alone "
            << std::chrono::duration<double>(alone).count() << " s";
}

// What a poster or reader is told where it cannot go on.
TEST(PostSharing, APosterOrReaderThatCannotGoOnIsToldWhatHappened) {
    {
        SCOPED_TRACE("the folder .posts removed under a poster");
        for (const int tables : {2, 12}) {
            testing::TempFolder dir;
            makeTables(dir.path(), tables);
            Database::setCommitStageHook([&](const std::string& stage) {
                if (stage == "prepared") fs::remove_all(dir.path() / kPostsFolder);
            });
            const std::string said = tried([&] { Database(dir.path()).applyPosts(changeEveryTable(tables)); });
            Database::setCommitStageHook(nullptr);
            EXPECT_EQ(said, "Changes not saved: the folder .posts of database '" + dir.path().string() +
                                "' was removed while the change was being saved, by another user or program. Nothing "
                                "was changed; try again.");
            EXPECT_EQ(contents(dir.path(), tables), expected(tables, false));
        }
    }
    {
        SCOPED_TRACE("a folder .posts this user cannot write, without a lock file");
        testing::TempFolder dir;
        makeTables(dir.path(), 2);
        fs::create_directory(dir.path() / kPostsFolder);
        fs::permissions(dir.path(), fs::perms::all);
        for (const auto& e : fs::directory_iterator(dir.path())) fs::permissions(e.path(), fs::perms(0666));
        fs::permissions(dir.path() / kPostsFolder, fs::perms(0755));
        const auto said = core::testing::whereModesHold(
            [&] { return tried([&] { Database(dir.path()).applyPosts(changeEveryTable(2)); }); });
        if (said) {
            EXPECT_NE(said->find("Changes not saved: cannot create the post's files in the folder .posts of database '" +
                                 dir.path().string() + "': permission denied. Ask for write access to that folder"),
                      std::string::npos)
                << *said;
        }
        EXPECT_EQ(contents(dir.path(), 2), expected(2, false));
    }
    {
        SCOPED_TRACE("another program holding a table longer than the wait");
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "T5.va1").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE; UPDATE T5 SET V = 'other'", nullptr, nullptr, nullptr), SQLITE_OK);
        DatabaseOptions shortWait;
        shortWait.busyTimeout = std::chrono::milliseconds(200);
        Database db(dir.path(), shortWait);
        const std::pair<const char*, std::function<void()>> writers[] = {
            {"a read", [&] { db.query("select V from T5"); }},
            {"a statement", [&] { db.execute("update T5 set V = 'text'"); }},
            {"applyChanges", [&] { db.applyChanges("T5", {"ID"}, changeEveryTable(5).back().changes); }},
            {"a post", [&] { db.applyPosts(changeEveryTable(12)); }},
            {"an insert",
             [&] {
                 auto ins = db.inserter("T5", {"V"});
                 ins.add({"new"});
                 ins.commit();
             }},
        };
        for (const auto& [name, write] : writers) {
            const std::string said = tried(write);
            EXPECT_NE(said.find("T5"), std::string::npos) << name << ": " << said;
            EXPECT_NE(said.find("by another user for longer than this"), std::string::npos) << name << ": " << said;
            EXPECT_NE(said.find("ry again shortly"), std::string::npos) << name << ": " << said;
        }
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    {
        SCOPED_TRACE("a post that spills into a table another program reads longer than the wait");
        testing::TempFolder dir;
        makeWideTables(dir.path(), 2, 8000);
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((dir.path() / "T1.va1").c_str(), &other), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(other, "BEGIN; SELECT count(*) FROM T1", nullptr, nullptr, nullptr), SQLITE_OK);
        DatabaseOptions shortWait;
        shortWait.busyTimeout = std::chrono::milliseconds(200);
        const auto start = Clock::now();
        const std::string said =
            tried([&] { Database(dir.path(), shortWait).applyPosts(rewriteEveryRow(2, 8000, 'b')); });
        EXPECT_EQ(said, "Changes not saved: a table of database '" + dir.path().string() +
                            "' is being read or changed by another user for longer than this change may wait. "
                            "Nothing was changed; try again shortly.");
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "the post waited at every page it spilled";
        sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
    {
        SCOPED_TRACE("a reader out of descriptors");
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        const std::string said = underUmask077([&] {
            Database db(dir.path());
            db.query(kBothGroups);  // its tables stay open
            rlimit files{};
            ::getrlimit(RLIMIT_NOFILE, &files);
            files.rlim_cur = 64;
            ::setrlimit(RLIMIT_NOFILE, &files);
            while (::dup(0) >= 0) {
            }
            db.query(kBothGroups);
        });
        EXPECT_NE(said.find("cannot be read now: too many open files"), std::string::npos) << said;
    }
}

}  // namespace
}  // namespace sql
