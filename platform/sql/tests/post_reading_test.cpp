// A post over more tables than one group commits holds its groups' commits
// apart from every statement: a statement reads it wholly or not at all, in
// process and through the query server, and waits a bounded time.

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstddef>
#include <functional>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include "platform/core/testing/child_process.h"
#include "platform/sql/client_query.h"
#include "platform/sql/database.h"
#include "platform/sql/database_lock.h"
#include "platform/sql/table.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/service_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::changeEveryTable;
using testing::ServiceFixture;
using testing::StoppedPoster;
using testing::tableBytes;
using testing::Way;

// T1 commits with the post's first group, T12 with its second.
constexpr const char* kBothGroups = "select a.V as A, b.V as B from T1 a, T12 b where a.ID = 1 and b.ID = 1";

std::string firstRow(const RecordSet& rs) {
    if (rs.rows.size() == 0) return "no row";
    return rs.rows.value(0, 0).toString() + "/" + rs.rows.value(0, 1).toString();
}

// What a statement read, or why it failed.
std::string readDirectly(const fs::path& folder, const std::string& statement, DatabaseOptions options = {}) {
    try {
        return firstRow(Database(folder, std::move(options)).query(statement));
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string readThrough(ServiceFixture& service, Way way, const std::string& statement) {
    ClientConnectionPool pool(service.transport(way));
    ClientQuery q(&pool);
    q.setRequestDatabase("POSTS");
    q.setQuery(statement);
    try {
        q.open();
        return q.eof() ? "no row" : q.fieldByName("A").asString() + "/" + q.fieldByName("B").asString();
    } catch (const std::exception& e) {
        return e.what();
    }
}

// The database "POSTS" of twelve tables under the service's root.
fs::path twelveTables(ServiceFixture& service) {
    const fs::path folder = service.root() / "POSTS";
    fs::create_directories(folder);
    testing::makeTables(folder, 12);
    return folder;
}

TEST(PostReading, AStatementDuringAPostSeesItWhollyOrNotAtAll) {
    struct Case {
        const char* way;
        // What the statement read; nullopt where it cannot run.
        std::function<std::optional<std::string>(ServiceFixture&, const fs::path&)> read;
        bool lockFileOwnersOnly = false;  // another user cannot open the lock file
    };
    const auto asAnotherUser = [](ServiceFixture&, const fs::path& f) {
        return core::testing::whereModesHold([&] { return readDirectly(f, kBothGroups); });
    };
    const Case cases[] = {
        {"in process, as its owner", [](ServiceFixture&, const fs::path& f) { return readDirectly(f, kBothGroups); }},
        {"in process, as another user", asAnotherUser},
        {"in process, as another user who cannot open the lock file", asAnotherUser, true},
        {"the program's in-process service",
         [](ServiceFixture& s, const fs::path&) { return readThrough(s, Way::InProcess, kBothGroups); }},
        {"query server, TCP", [](ServiceFixture& s, const fs::path&) { return readThrough(s, Way::TcpStandard, kBothGroups); }},
        {"query server, HTTP", [](ServiceFixture& s, const fs::path&) { return readThrough(s, Way::TcpHttp, kBothGroups); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ServiceFixture service;
        const fs::path folder = twelveTables(service);
        StoppedPoster poster(folder, 12);  // after its first group's commit
        ASSERT_TRUE(poster.stopped());
        if (c.lockFileOwnersOnly) fs::permissions(DatabaseLock::file(folder), fs::perms::owner_read | fs::perms::owner_write);
        auto reading = std::async(std::launch::async, [&] { return c.read(service, folder); });
        const bool waited = reading.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout;
        EXPECT_TRUE(poster.letGo());
        const auto read = reading.get();
        if (!read) continue;  // no user whom the folder's modes stop
        EXPECT_TRUE(waited) << "read while the post was half committed: " << *read;
        EXPECT_EQ(*read, "after/after");
    }
}

// An opener that completes a post cut after its first group commits the rest
// group by group: statements of other openers wait for it as for a poster.
TEST(PostReading, AStatementWhileAnOpenerCompletesACutPostSeesItWhollyOrNotAtAll) {
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 12);
    {
        StoppedPoster cut(dir.path(), 12);  // killed with the object
        ASSERT_TRUE(cut.stopped());
    }
    // Stopped once the post's first group, committed by its poster, is settled.
    testing::StoppedChild completing("completed 1", [&] { Database opened(dir.path()); });
    ASSERT_TRUE(completing.stopped());
    auto reading = std::async(std::launch::async, [&] { return readDirectly(dir.path(), kBothGroups); });
    const bool waited = reading.wait_for(std::chrono::milliseconds(500)) == std::future_status::timeout;
    EXPECT_TRUE(completing.letGo());
    const std::string read = reading.get();
    EXPECT_TRUE(waited) << "read while the post was half completed: " << read;
    EXPECT_EQ(read, "after/after");
}

TEST(PostReading, AStatementThatWaitsTooLongIsToldWhichDatabaseIsBeingSaved) {
    struct Case {
        const char* way;
        std::function<std::string(ServiceFixture&, const fs::path&)> read;
        std::string named;  // how the message names the database
    };
    DatabaseOptions shortWait;
    shortWait.busyTimeout = std::chrono::milliseconds(300);
    const Case cases[] = {
        {"in process, its wait", [&](ServiceFixture&, const fs::path& f) { return readDirectly(f, kBothGroups, shortWait); },
         "whole"},
        {"query server, its statement's time-out",
         [](ServiceFixture& s, const fs::path&) { return readThrough(s, Way::TcpStandard, std::string("#T 300 ") + kBothGroups); },
         "'POSTS'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        ServiceFixture service;
        const fs::path folder = twelveTables(service);
        StoppedPoster poster(folder, 12);
        ASSERT_TRUE(poster.stopped());
        const auto start = std::chrono::steady_clock::now();
        const std::string said = c.read(service, folder);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
        EXPECT_TRUE(poster.letGo());
        const std::string named = c.named == "whole" ? "'" + folder.string() + "'" : c.named;
        EXPECT_NE(said.find("Database " + named + " cannot be read now: another user's change to several of its "
                                                   "tables is being saved"),
                  std::string::npos)
            << said;
        EXPECT_NE(said.find("Try again shortly"), std::string::npos) << said;
        EXPECT_EQ(testing::contents(folder, 12), testing::expected(12, true));
    }
}

// A post that waits for a statement already reading keeps later statements
// back until it has committed, so that they cannot starve it: one of them
// that may not wait that long is told that the post waits, not that it is
// being saved.
TEST(PostReading, AStatementBehindAPostWaitingForReadersIsToldThePostWaits) {
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 12);
    Database(dir.path()).applyPosts(changeEveryTable(12));  // makes the database's lock file
    std::optional<DatabaseLock> reading(std::in_place, dir.path(), DatabaseLock::Mode::Shared,
                                        std::chrono::steady_clock::now());
    ASSERT_EQ(reading->failure(), DatabaseLock::Failure::None);
    auto posting = std::async(std::launch::async, [&] {
        return testing::tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
    });
    // The poster holds the gate (the database folder's flock) once it waits
    // for the reader; on a loaded machine it may take a while to get there.
    const int gate = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(gate, 0);
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         ::flock(gate, LOCK_SH | LOCK_NB) == 0 && std::chrono::steady_clock::now() < until;) {
        ::flock(gate, LOCK_UN);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::close(gate);
    DatabaseOptions shortWait;
    shortWait.busyTimeout = std::chrono::milliseconds(300);
    const std::string said = readDirectly(dir.path(), kBothGroups, shortWait);
    reading.reset();
    EXPECT_EQ(posting.get(), "done");
    EXPECT_NE(said.find("' cannot be read now: another user's change to several of its tables is waiting for "
                        "statements that were reading the database before it"),
              std::string::npos)
        << said;
    EXPECT_EQ(said.find("being saved"), std::string::npos) << said;
}

// Reading a database and then posting to it, on one thread, through each kind
// of reader: a statement, a table open for editing (its edits write through
// around the post), a client query whose change goes out with the others.
TEST(PostReading, ARoutineThatReadsAndThenPostsDoesNotWaitOnItself) {
    ServiceFixture service;
    const fs::path folder = twelveTables(service);
    DatabaseOptions shortWait;
    shortWait.busyTimeout = std::chrono::milliseconds(2000);
    Database db(folder, shortWait);
    EXPECT_EQ(firstRow(db.query(kBothGroups)), "before/before");
    db.applyPosts(changeEveryTable(12));
    EXPECT_EQ(firstRow(db.query(kBothGroups)), "after/after");

    Table table(folder, "T1");
    table.open();
    table.edit();
    table.fieldByName("V").setValue("edited");
    table.post();
    db.applyPosts(changeEveryTable(12));
    table.edit();
    table.fieldByName("V").setValue("edited2");
    try {
        table.post();
        ADD_FAILURE() << "the post's change to V went over it unasked";
    } catch (const ds::RecordChanged& changed) {
        table.rebase(changed, true);  // stored over the post's value, as the user's Overwrite does
        table.post();
    }
    table.close();

    ClientConnectionPool pool(service.transport(Way::InProcess));
    ClientQuery q(&pool);
    q.setRequestDatabase("POSTS");
    q.setQuery("select * from T2 where ID = 1");
    q.setTableName("T2");
    q.setKeyFields("ID");
    q.open();
    q.edit();
    q.fieldByName("V").setValue("resolved");
    q.post();
    std::vector<TablePost> posts = changeEveryTable(12);
    posts.erase(posts.begin() + 1);  // T2's change is the query's
    posts.push_back(q.pendingPost());
    postTables(&pool, "POSTS", posts);
    q.clearPendingChanges();
    EXPECT_EQ(firstRow(db.query("select a.V, b.V from T1 a, T2 b where a.ID = 1 and b.ID = 1")), "after/resolved");
}

// Runs `attempt` in a child process whose every lock call fails with ENOLCK,
// as on a drive that keeps no file locks; gives what it returned, or why the
// child could not be set up or did not answer.
std::string withoutFileLocks(const std::function<std::string()>& attempt) {
    int out[2];
    if (::pipe(out) != 0) return "no pipe";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(out[0]);
        sock_filter code[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_flock, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (ENOLCK & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        sock_fprog program{static_cast<unsigned short>(std::size(code)), code};
        std::string answer = "no child without file locks";
        if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0) {
            try {
                answer = attempt();
            } catch (const std::exception& e) {
                answer = std::string("threw: ") + e.what();
            }
        }
        const bool written = ::write(out[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(written ? 0 : 1);
    }
    ::close(out[1]);
    std::string answer;
    char buffer[4096];
    for (ssize_t n; pid > 0 && (n = ::read(out[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        answer.append(buffer, static_cast<size_t>(n));
    }
    ::close(out[0]);
    int status = 0;
    if (pid > 0) ::waitpid(pid, &status, 0);
    return answer;
}

// Where no lock can be taken, no poster can be told alive or dead, and none
// can keep statements out: a post over several tables is refused, a cut one is
// not skipped as if its poster were at work, and statements read on (no
// poster there can hold a lock either).
TEST(PostLocks, ADriveThatKeepsNoFileLocksIsSaidSoInsteadOfTakenForALivePoster) {
    testing::TempFolder dir;
    testing::makeTables(dir.path(), 12);
    const std::string database = "Database '" + dir.path().string() + "'";
    const std::string noLocks = "its drive keeps no file locks (No locks available)";

    const std::string posting = withoutFileLocks([&] {
        Database(dir.path()).applyPosts(changeEveryTable(12));
        return std::string("saved");
    });
    EXPECT_NE(posting.find("Changes not saved: d" + database.substr(1) + ": " + noLocks), std::string::npos) << posting;
    EXPECT_EQ(testing::contents(dir.path(), 12), testing::expected(12, false));

    {
        StoppedPoster poster(dir.path(), 12);  // then killed: a post cut after its first group
        ASSERT_TRUE(poster.stopped());
    }
    const auto before = tableBytes(dir.path());
    const std::string opening = withoutFileLocks([&] {
        Database db(dir.path());
        return std::string("opened");
    });
    EXPECT_NE(opening.find(database + " holds an unfinished change (.posts/"), std::string::npos) << opening;
    EXPECT_NE(opening.find("which cannot be finished here: " + noLocks), std::string::npos) << opening;
    EXPECT_EQ(tableBytes(dir.path()), before) << "a table changed";
    EXPECT_EQ(testing::contents(dir.path(), 12), testing::expected(12, true)) << "where locks are kept it is finished";

    EXPECT_EQ(withoutFileLocks([&] { return readDirectly(dir.path(), kBothGroups); }), "after/after");
}

}  // namespace
}  // namespace sql
