// A process killed while committing a post over many tables leaves them all
// before or all after the post, once the folder is opened again.

#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>


#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <optional>
#include <thread>

#include "platform/sql/naming_lock.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"
#include "platform/core/testing/child_process.h"

namespace sql {
namespace {

using testing::changeEveryTable;
using testing::contents;
using testing::expected;
using testing::makeTables;
using testing::tableBytes;

// Runs the post in a child process that `arm` sets up to die (exit code 9);
// `dies` false when it should not.
void postAndDie(const std::filesystem::path& folder, int count, const std::function<void()>& arm, bool dies = true) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        arm();
        testing::runAndExit([&] { Database(folder).applyPosts(changeEveryTable(count)); });
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), dies ? 9 : 0) << "the child did not reach its end";
}

// Dies at a stage of ours (never, when empty).
void postAndDie(const std::filesystem::path& folder, int count, const std::string& stage) {
    postAndDie(
        folder, count,
        [stage] {
            Database::setCommitStageHook([stage](const std::string& s) {
                if (s == stage) ::_exit(9);
            });
        },
        !stage.empty());
}

// The names in the folder but the database's lock files, which stay.
std::vector<std::string> filesIn(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        if (e.path().filename() != "commit.flock" && e.path().filename() != kNamingLockFile)
            names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

size_t superJournalsIn(const std::filesystem::path& posts) {
    const auto names = filesIn(posts);
    return std::count_if(names.begin(), names.end(), [](const auto& n) { return n.find("-mj") != std::string::npos; });
}

// The id of the one post whose files are in the folder.
std::string postIdIn(const std::filesystem::path& posts) {
    std::string id;
    for (const auto& e : std::filesystem::directory_iterator(posts))
        if (e.path().extension() == ".lock") id = e.path().stem().string();
    return id;
}

// Twelve tables and a post over them killed at `stage`; the post's id, empty
// when it left no files.
std::string cutPost(const std::filesystem::path& folder, const std::string& stage) {
    makeTables(folder, 12);
    postAndDie(folder, 12, stage);
    return postIdIn(folder / ".posts");
}

// "opened", or why the folder was not, as the user "nobody" where modes hold; nullopt without such a user.
std::optional<std::string> openedWhereModesHold(const std::filesystem::path& folder) {
    return core::testing::whereModesHold([&]() -> std::string {
        try {
            Database db(folder);
            return "opened";
        } catch (const SqlError& e) {
            return e.what();
        }
    });
}

TEST(PostCrash, AKillAtEachCommitStageLeavesAllTablesBeforeOrAllAfter) {
    struct Case {
        int tables;
        const char* stage;
        bool after;
    };
    const Case cases[] = {
        {12, "prepared", false},    {12, "recording", false}, {12, "decided", true}, {12, "committed 1", true},
        {12, "committed 2", true}, {12, "", true},           {3, "prepared", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tables) + " tables, killed at '" + c.stage + "'");
        testing::TempFolder dir;
        makeTables(dir.path(), c.tables);
        postAndDie(dir.path(), c.tables, c.stage);
        EXPECT_EQ(contents(dir.path(), c.tables), expected(c.tables, c.after));
        // Nothing of the post is left behind but what the engine itself clears
        // (and the database's locks, which stay).
        for (const auto& e : std::filesystem::directory_iterator(dir.path() / ".posts")) {
            std::string name = e.path().filename().string();
            if (name == "commit.flock" || name == kNamingLockFile) continue;
            EXPECT_NE(name.find("-mj"), std::string::npos) << name;
        }
    }
}

// Posts `rows` new rows and rewrites row 1 of each of `tables` tables, the
// changes kept in a spool's scratch file, in a child process that dies at `stage`.
void postSpooledAndDie(const std::filesystem::path& folder, int tables, int rows, const std::string& stage) {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        Database::setCommitStageHook([stage](const std::string& s) {
            if (s == stage) ::_exit(9);
        });
        testing::runAndExit([&] {
            PostSpool spool(4096);
            for (int t = 1; t <= tables; ++t) {
                spool.beginTable(testing::tableName(t), {"ID"});
                spool.add({Change::Kind::Update, {"V"}, {Value("after")}, {Value(int64_t{1})}});
                for (int i = 0; i < rows; ++i) spool.add({Change::Kind::Insert, {"V"}, {Value("new")}, {}});
            }
            Database(folder).applyPosts(spool);
        });
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
}

// Whether every table holds that post whole ("after"), or none of it ("before").
std::string spooledPostIn(const std::filesystem::path& folder, int tables, int rows) {
    Database db(folder);
    std::string seen;
    for (int t = 1; t <= tables; ++t) {
        const RecordSet rs = db.query("select count(*), min(V) from " + testing::tableName(t));
        const int64_t count = rs.rows.value(0, 0).toInt();
        const std::string first = rs.rows.value(0, 1).toString();
        const std::string state = count == rows + 1 && first == "after" ? "after"
                                  : count == 1 && first == "before"     ? "before"
                                                                        : "mixed";
        if (seen.empty() || seen == state) seen = state;
        else return "mixed";
    }
    return seen;
}

// A post larger than its spool's memory is applied from the spool's scratch
// file, recorded from it, and finished from the record a change at a time.
TEST(PostCrash, APostKeptInAScratchFileIsFinishedFromItsRecord) {
    const int tables = 12, rows = 8000;
    for (const char* stage : {"recording", "decided", "committed 1"}) {
        SCOPED_TRACE(stage);
        testing::TempFolder dir;
        makeTables(dir.path(), tables);
        postSpooledAndDie(dir.path(), tables, rows, stage);
        EXPECT_EQ(spooledPostIn(dir.path(), tables, rows), std::string(stage) != "recording" ? "after" : "before");
    }
}

// A cut post takes its finisher longer than a statement waits: an ordinary
// open finishes it all the same, however short its wait. Meanwhile statements
// and openers wait for the finisher; one that may not wait that long is told why.
TEST(PostCrash, ACutPostLongerToFinishThanAStatementWaitsIsFinished) {
    const int tables = 12, rows = 5000;
    DatabaseOptions shortWait;
    shortWait.busyTimeout = std::chrono::milliseconds(10);
    {
        SCOPED_TRACE("an ordinary open");
        testing::TempFolder dir;
        makeTables(dir.path(), tables);
        postSpooledAndDie(dir.path(), tables, rows, "committed 1");
        EXPECT_EQ(testing::tried([&] { Database opened(dir.path(), shortWait); }), "done");
        EXPECT_EQ(spooledPostIn(dir.path(), tables, rows), "after");
    }
    {
        SCOPED_TRACE("beside a finisher at work");
        testing::TempFolder dir;
        makeTables(dir.path(), tables);
        DatabaseOptions waitAWhile;
        waitAWhile.busyTimeout = std::chrono::milliseconds(300);
        Database kept(dir.path()), keptWaitingAWhile(dir.path(), waitAWhile);
        postSpooledAndDie(dir.path(), tables, rows, "committed 1");
        testing::StoppedChild finisher("finishing", [&] { Database opened(dir.path(), shortWait); });
        ASSERT_TRUE(finisher.stopped());
        const std::string both = "select a.V, b.V from T1 a, T12 b where a.ID = 1 and b.ID = 1";
        for (const auto& told : {testing::tried([&] { Database opened(dir.path(), waitAWhile); }),
                                 testing::tried([&] { keptWaitingAWhile.query(both); })}) {
            EXPECT_NE(told.find("which cannot be finished now: another user (process "), std::string::npos) << told;
            EXPECT_NE(told.find(") is finishing it"), std::string::npos) << told;
            EXPECT_NE(told.find("Try again shortly."), std::string::npos) << told;
        }
        auto reading = std::async(std::launch::async, [&] {
            const RecordSet rs = kept.query(both);
            return rs.rows.value(0, 0).toString() + "/" + rs.rows.value(0, 1).toString();
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(finisher.letGo());
        EXPECT_EQ(reading.get(), "after/after");
        EXPECT_EQ(spooledPostIn(dir.path(), tables, rows), "after");
    }
}

// A record cut by a writer that wrote it in place: nothing had committed yet.
TEST(PostCrash, ACutDecisionRecordCountsAsNotDecided) {
    testing::TempFolder dir;
    const std::string id = cutPost(dir.path(), "prepared");
    ASSERT_FALSE(id.empty()) << "the killed post left its files";
    const auto posts = dir.path() / ".posts";
    {
        std::ofstream cut(posts / (id + ".decided"), std::ios::binary);
        cut << "Q\001";
    }
    EXPECT_EQ(contents(dir.path(), 12), expected(12, false));
    EXPECT_FALSE(std::filesystem::exists(posts / (id + ".decided")));
    // A cut record with nothing else of its post is no obstacle either.
    std::ofstream(posts / "1-1.lock").put('\0');
    std::ofstream(posts / "1-1.decided") << "Q";
    EXPECT_EQ(contents(dir.path(), 12), expected(12, false));
}

// Once a group has committed the post was decided: a record that cannot be
// read then stops the open instead of undoing the rest, and nothing is lost.
TEST(PostCrash, AnUnreadableRecordAfterACommittedGroupIsRefused) {
    testing::TempFolder dir;
    const std::string id = cutPost(dir.path(), "committed 1");
    ASSERT_FALSE(id.empty()) << "the killed post left its files";
    const auto posts = dir.path() / ".posts";
    const auto record = posts / (id + ".decided");
    std::string whole;
    {
        std::ifstream in(record, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(record, std::ios::binary) << "Q\001";
    try {
        Database db(dir.path());
        ADD_FAILURE() << "opened over a decided post it cannot read";
    } catch (const SqlError& e) {
        EXPECT_NE(std::string(e.what()).find(".posts/" + id + ".decided"), std::string::npos) << e.what();
    }
    ASSERT_TRUE(std::filesystem::exists(record)) << "the record was dropped";
    std::ofstream(record, std::ios::binary) << whole;
    EXPECT_EQ(contents(dir.path(), 12), expected(12, true)) << "a whole record completes the post";
}

// The engine's super-journal of a group's commit goes once no file's journal
// that the engine plays back names it, not before: a file whose new pages are
// on disk is rolled back only through it; a journal cut before its header was
// written is never played back.
TEST(PostCrash, AKillInsideTheEnginesCommitLeavesNoSuperJournalOnceSettled) {
    struct Case {
        int tables;
        size_t group;
        testing::CommitPoint point;
        bool after;
        bool namedAfterOpen;  // a table's journal still names it once the folder is opened
        bool olderBuildRecovered;  // only the super-journal is left of the post
    };
    using enum testing::CommitPoint;
    const Case cases[] = {
        {3, 0, SuperJournalWritten, false, false, false}, {3, 0, OneTableWritten, false, true, false},
        {3, 0, SuperJournalWritten, false, false, true},  {12, 0, SuperJournalWritten, true, false, false},
        {12, 1, SuperJournalWritten, true, false, false}, {12, 1, OneTableWritten, true, false, false},
        {3, 0, OneJournalNamesIt, false, false, false},   {12, 1, OneJournalNamesIt, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.tables) + " tables, group " + std::to_string(c.group) +
                     (c.point == SuperJournalWritten ? ", super-journal written"
                      : c.point == OneJournalNamesIt ? ", one journal names it"
                                                     : ", one table written") +
                     (c.olderBuildRecovered ? ", only it left" : ""));
        testing::TempFolder dir;
        makeTables(dir.path(), c.tables);
        postAndDie(dir.path(), c.tables, [&] { testing::dieInsideGroupCommit(c.group, c.point); });
        const auto posts = dir.path() / ".posts";
        ASSERT_EQ(superJournalsIn(posts), 1u);
        if (c.olderBuildRecovered)
            for (const auto& name : filesIn(posts))
                if (name.find("-mj") == std::string::npos) std::filesystem::remove(posts / name);
        { Database opened(dir.path()); }
        EXPECT_EQ(superJournalsIn(posts), c.namedAfterOpen ? 1u : 0u);
        EXPECT_EQ(contents(dir.path(), c.tables), expected(c.tables, c.after));
        EXPECT_EQ(filesIn(posts), std::vector<std::string>{}) << "nothing of the post is left";
    }
}

// A poster killed after it made its lock file under a passing name, before
// it put the file in place, leaves that name; the next open removes it. An
// opener that removes a live poster's passing name (it met the file before
// its poster locked it) makes the poster place another: the post is saved.
TEST(PostCrash, ALockFileCutBeforeItsPlaceGoesAtTheNextOpen) {
    testing::TempFolder dir;
    makeTables(dir.path(), 2);
    const auto posts = dir.path() / ".posts";
    postAndDie(dir.path(), 2, [] {
        setFileSystemSeam([](std::string_view call) -> std::optional<int> {
            if (call == "place") ::_exit(9);
            return std::nullopt;
        });
    });
    const auto left = filesIn(posts);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_NE(left.front().find(".lock-"), std::string::npos) << left.front();
    { Database opened(dir.path()); }
    EXPECT_EQ(filesIn(posts), std::vector<std::string>{}) << "nothing of the post is left";
    EXPECT_EQ(contents(dir.path(), 2), expected(2, false));

    bool removed = false;
    setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
        if (call != "place" || removed) return std::nullopt;
        for (const auto& name : filesIn(posts))
            if (name.find(".lock-") != std::string::npos) removed = std::filesystem::remove(posts / name);
        return std::nullopt;
    });
    const std::string said = testing::tried([&] { Database(dir.path()).applyPosts(changeEveryTable(2)); });
    setFileSystemSeam(nullptr);
    EXPECT_TRUE(removed);
    EXPECT_EQ(said, "done");
    EXPECT_EQ(contents(dir.path(), 2), expected(2, true));
    EXPECT_EQ(filesIn(posts), std::vector<std::string>{});
}

// The name of the user running the tests, who owns the files they make.
std::string ownName() {
    const passwd* entry = ::getpwuid(::geteuid());
    return entry ? entry->pw_name : "";
}

// A post cut after its first group committed, and an opener that cannot write
// the posts' folder or the post's lock file: it cannot finish the post, so it
// refuses the open, saying what to do and who can (the owner of what is in the
// way), and changes nothing. One who may write then finishes it.
TEST(PostCrash, AnOpenerThatCannotFinishACutPostRefusesTheOpen) {
    namespace fs = std::filesystem;
    struct Case {
        const char* what;
        fs::perms posts;
        const char* said;
    };
    const Case cases[] = {
        {".posts 000", fs::perms::none, "this user cannot read its folder .posts (permission denied)"},
        {".posts 700", fs::perms::owner_all, "this user cannot read its folder .posts (permission denied)"},
        {".posts 111", fs::perms(0111), "this user cannot read its folder .posts (permission denied)"},
        {"its files 644, another user's", fs::perms(0755), "its lock file cannot be opened for writing (Permission denied)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        const std::string id = cutPost(dir.path(), "committed 1");
        ASSERT_FALSE(id.empty()) << "the killed post left its files";
        const auto posts = dir.path() / ".posts";
        const auto before = tableBytes(dir.path());
        fs::permissions(posts, c.posts);
        const auto said = openedWhereModesHold(dir.path());
        fs::permissions(posts, fs::perms(0755));
        if (!said) GTEST_SKIP() << "no user whom the folder's modes stop";
        EXPECT_NE(said->find("Database '" + dir.path().string() + "' "), std::string::npos) << *said;
        EXPECT_NE(said->find(c.said), std::string::npos) << *said;
        const std::string who = "Open the database once as the user \"" + ownName() + "\", who owns ";
        if (c.posts == fs::perms(0755)) {
            EXPECT_NE(said->find("(.posts/" + id + ")"), std::string::npos) << *said;
            EXPECT_NE(said->find(who + ".posts/" + id + ".lock, or as another user who may write it and its folder .posts"),
                      std::string::npos)
                << *said;
        } else {
            // Whether the folder holds a cut post cannot be told: its owner's open tells, and opens it to others.
            EXPECT_NE(said->find("Opening the database once as the user \"" + ownName() +
                                 "\", who owns its folder .posts, or as another user who may write it opens that "
                                 "folder to the database's other users"),
                      std::string::npos)
                << *said;
        }
        EXPECT_EQ(tableBytes(dir.path()), before) << "a table changed";
        if (c.posts != fs::perms(0755)) {
            fs::permissions(posts, c.posts);
            Database byTheOwner(dir.path());
            EXPECT_EQ(openedWhereModesHold(dir.path()).value_or("opened"), "opened")
                << "the owner's open lets the others in";
        }
        EXPECT_EQ(contents(dir.path(), 12), expected(12, true)) << "one who may write finishes the post";
    }
}

// A poster stopped after its first group committed still holds its post: an
// opener that cannot write the post's lock file leaves it to the poster.
TEST(PostCrash, AnOpenerLeavesAPostToItsLivePoster) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    testing::StoppedPoster poster(dir.path(), 12);
    ASSERT_TRUE(poster.stopped());
    const auto said = openedWhereModesHold(dir.path());
    EXPECT_TRUE(poster.letGo());
    if (!said) GTEST_SKIP() << "no user whom the folder's modes stop";
    EXPECT_EQ(*said, "opened");
    EXPECT_EQ(contents(dir.path(), 12), expected(12, true));
}

TEST(PostFiles, APostsFolderThatCannotBeMadeGivesItsOwnReason) {
    testing::TempFolder dir;
    makeTables(dir.path(), 2);
    namespace fs = std::filesystem;
    fs::remove_all(dir.path() / ".posts");  // where the tables' makers took turns
    fs::permissions(dir.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto said = core::testing::whereModesHold([&]() -> std::string {
        try {
            Database(dir.path()).applyPosts(changeEveryTable(2));
            return "saved";
        } catch (const SqlError& e) {
            return e.what();
        }
    });
    fs::permissions(dir.path(), fs::perms::owner_write, fs::perm_options::add);
    if (!said) GTEST_SKIP() << "no user whom the folder's modes stop";
    EXPECT_NE(said->find("Permission denied"), std::string::npos) << *said;
    EXPECT_NE(said->find(".posts"), std::string::npos) << *said;
    EXPECT_EQ(contents(dir.path(), 2), expected(2, false));
}

}  // namespace
}  // namespace sql
