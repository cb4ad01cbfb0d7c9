// The finisher of a post over several tables that was cut short: what passes
// (a full disk, a cancel, a failed read, another program reading a table)
// leaves the post whole for the next finisher and is said as it is; and every
// writer, a post of one table too, finishes it before it writes.

#include <fcntl.h>
#include <sched.h>
#include <sqlite3.h>
#include <sys/mount.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/sql/database.h"
#include "platform/sql/post_protocol.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using namespace testing;

bool has(const std::string& said, const std::string& part) { return said.find(part) != std::string::npos; }

// Whether a cut post's record was kept aside as one never to be completed.
bool setAside(const fs::path& folder) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder / ".posts", ec))
        if (has(e.path().filename().string(), "-unfinished")) return true;
    return false;
}

// What a finisher that met a passing failure says and leaves: the post kept
// for the next finisher, which then completes it whole. "" when so.
std::string leftWhole(const fs::path& folder, const std::string& said, const std::string& whole = expected(12, true)) {
    std::string wrong;
    if (has(said, "outside this one") || has(said, "no longer takes it")) wrong += "told a lasting refusal: " + said + "\n";
    if (setAside(folder)) wrong += "set the post aside\n";
    const std::string next = tried([&] { Database opened(folder); });
    if (next != "done") wrong += "the next open: " + next + "\n";
    if (contents(folder, 12) != whole) wrong += "the tables hold " + contents(folder, 12) + "\n";
    return wrong;
}

// A post over twelve tables cut once its first group committed (T7, T8 and T9
// wait for it), then finished by an open that meets a cancel (a server shutting
// down) or one failed read of the post's record: told so, nothing set aside,
// and the next open completes the post whole.
TEST(PostFinisher, ACancelOrAFailedReadLeavesACutPostForTheNextFinisher) {
    std::atomic<bool> cancelled{true};
    struct Case {
        const char* name;
        std::function<std::string(const fs::path&)> finish;
        const char* says;
    };
    const Case cases[] = {
        {"a cancel",
         [&](const fs::path& folder) {
             DatabaseOptions options;
             options.cancel = &cancelled;
             return tried([&] { Database opened(folder, options); });
         },
         "was stopped"},
        {"one failed read of its record",
         [](const fs::path& folder) {
             // The record's second read: the changes of T7, its first table not yet written.
             int reads = 0;
             setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
                 if (call == "read post" && ++reads == 2) return EIO;
                 return std::nullopt;
             });
             const std::string said = tried([&] { Database opened(folder); });
             setFileSystemSeam(nullptr);
             return said;
         },
         "Input/output error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        makeTables(dir.path(), 12);
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        const std::string said = c.finish(dir.path());
        EXPECT_TRUE(has(said, c.says)) << said;
        EXPECT_TRUE(has(said, "completes the post")) << said;
        EXPECT_EQ(leftWhole(dir.path(), said), "");
    }
}

// The same finisher meeting one failed read of T7's file (the system's read
// call failing with EIO, as a bad drive's does), at each read of it in turn:
// told it was a read error, never that the file is damaged or malformed, and
// the next open completes the post whole.
TEST(PostFinisher, AFailedReadOfATableFileIsToldAsOneAndPasses) {
    if (!core::testing::withFileCallFaults()) return;
    int failed = 0;
    for (int nth = 1; nth <= 60; ++nth) {
        SCOPED_TRACE("read " + std::to_string(nth));
        TempFolder dir;
        makeTables(dir.path(), 12);
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        core::testing::failRead("/T7.va1", nth);
        const std::string said = tried([&] { Database opened(dir.path()); });
        core::testing::disarmFileCalls();
        if (said == "done") break;  // past its last read
        ++failed;
        EXPECT_TRUE(has(said, "a read of T7.va1 failed (a read error")) << said;
        EXPECT_TRUE(has(said, "completes the post")) << said;
        EXPECT_FALSE(has(said, "damaged table file") || has(said, "malformed")) << said;
        EXPECT_EQ(leftWhole(dir.path(), said), "");
    }
    EXPECT_GT(failed, 0);
}

// The same finisher meeting T7's file damaged (bytes the engine finds are not
// a table's, no read failing): where a table file starts, in its schema, in a
// page of its rows. Told that file is damaged and that nothing of the post is
// lost, every time it is opened; nothing set aside, since the file may be
// repaired or put back; and once it is, the next open completes the post.
TEST(PostFinisher, ADamagedTableFileIsNamedAndThePostWaitsForIt) {
    struct Damage {
        const char* what;
        std::streamoff at;
        size_t size;
    };
    for (const Damage d : {Damage{"its header", 0, 100}, Damage{"its schema", 100, 3996},
                           Damage{"a page of its rows", 4096, 4096}}) {
        SCOPED_TRACE(d.what);
        TempFolder dir;
        makeTables(dir.path(), 12);
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        const fs::path t7 = dir.path() / "T7.va1";
        const std::string good = core::readFile(t7);
        {
            std::fstream f(t7, std::ios::in | std::ios::out | std::ios::binary);
            f.seekp(d.at);
            f << std::string(d.size, '\xA5');
        }
        for (int open = 1; open <= 2; ++open) {
            const std::string said = tried([&] { Database opened(dir.path()); });
            EXPECT_TRUE(has(said, "cannot be completed: ")) << said;
            EXPECT_TRUE(has(said, "(damaged table file T7.va1); nothing of the post is lost.")) << said;
            EXPECT_TRUE(has(said, "completes the post once the file is repaired or put back from a copy.")) << said;
            EXPECT_FALSE(has(said, "T8.va1") || has(said, "file:") || has(said, "a read of")) << said;
            EXPECT_FALSE(setAside(dir.path()));
        }
        std::ofstream(t7, std::ios::binary | std::ios::trunc) << good;
        EXPECT_EQ(leftWhole(dir.path(), "done"), "");
    }
}

// The same finisher on a disk that fills as it works, at several levels of
// room short of what it needs, the post deleting 2,000 rows of 1,000 bytes
// from T7 (more than a post's page cache, so it writes the table while it
// works): told the disk is full, nothing set aside, and once there is room the
// next open completes the post whole.
TEST(PostFinisher, AFullDiskLeavesACutPostForTheNextFinisher) {
    TempFolder disk;
    const fs::path folder = disk.path() / "hotel";
    const std::string outcome = triedInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=12m") == 0;
        },
        [&] {
            constexpr int kRows = 2000;
            std::vector<TablePost> posts = changeEveryTable(12);
            for (int id = 1; id <= kRows + 1; ++id)
                posts[6].changes.push_back({Change::Kind::Delete, {}, {}, {Value(int64_t{id})}});
            posts[6].changes.erase(posts[6].changes.begin());  // row 1 deleted, not changed
            std::string whole;
            for (int t = 1; t <= 12; ++t) whole += t == 7 ? "new,;" : "after,new,;";
            std::string wrong;
            int full = 0;
            for (off_t room = 0; room <= (off_t{3} << 20); room += off_t{192} << 10) {
                fs::remove_all(folder);
                fs::create_directory(folder);
                makeTables(folder, 12);
                {
                    Database db(folder);
                    auto rows = db.inserter("T7", {"ID", "V"});
                    for (int id = 2; id <= kRows + 1; ++id) rows.add({Value(int64_t{id}), Value("w")});
                    rows.commit();
                    // Longer than the field's ten characters, as a statement text may make them.
                    db.execute("update T7 set V = printf('%.*c', 1000, 'w') where ID > 1");
                }
                if (cutPostAt(folder, posts, "committed 1") != 9) throw std::runtime_error("not cut");
                // The cut poster's journals rolled back (as any reader of those tables does), so their
                // room is not the finisher's.
                for (int t = 7; t <= 9; ++t) {
                    sqlite3* reader = nullptr;
                    sqlite3_open((folder / (tableName(t) + ".va1")).c_str(), &reader);
                    sqlite3_exec(reader, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
                    sqlite3_close(reader);
                }
                if (!leaveRoom(folder, room)) throw std::runtime_error("no room could be left");
                const std::string said = tried([&] { Database opened(folder); });
                fs::remove(disk.path() / "filler");
                const std::string where = std::to_string(room >> 10) + " KB free: ";
                if (said != "done") {
                    ++full;
                    if (!has(said, "is full")) wrong += where + said + "\n";
                }
                if (const std::string left = leftWhole(folder, said, whole); !left.empty()) wrong += where + left;
            }
            if (full == 0) wrong += "never met a full disk\n";
            if (!wrong.empty()) throw std::runtime_error(wrong);
        });
    if (outcome == "not set up") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(outcome, "done");
}

// Writers of T8 that post one table (one post, two naming it "T8" and "t8", a
// spool holding it twice: the query server's) through a database opened before
// a post over twelve tables was cut: each finishes the cut post first, then
// writes: the post whole, the write made after it, nothing set aside.
TEST(PostFinisher, AOneTablePostFinishesACutPostFirst) {
    const Change deleteRowOne{Change::Kind::Delete, {}, {}, {Value(int64_t{1})}};
    const Change addMore{Change::Kind::Insert, {"V"}, {Value("more")}, {}};
    struct Case {
        const char* name;
        std::function<void(Database&)> write;
        const char* t8;
    };
    const Case cases[] = {
        {"one post", [&](Database& db) { db.applyPosts({{"T8", {"ID"}, {deleteRowOne}}}); }, "new,"},
        {"two posts naming it in two cases",
         [&](Database& db) { db.applyPosts({{"T8", {"ID"}, {deleteRowOne}}, {"t8", {"ID"}, {addMore}}}); }, "new,more,"},
        {"a spool holding it twice",
         [&](Database& db) {
             PostSpool spool;
             spool.beginTable("T8", {"ID"});
             spool.add(deleteRowOne);
             spool.beginTable("T8", {"ID"});
             spool.add(addMore);
             db.applyPosts(spool);
         },
         "new,more,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder dir;
        makeTables(dir.path(), 12);
        Database kept(dir.path());
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        EXPECT_EQ(tried([&] { c.write(kept); }), "done");
        EXPECT_FALSE(setAside(dir.path()));
        std::string want;
        for (int i = 1; i <= 12; ++i) want += i == 8 ? std::string(c.t8) + ";" : "after,new,;";
        EXPECT_EQ(contents(dir.path(), 12), want);
    }
}

// Another program holding a read of `file` (the engine's read lock) until it
// ends; back once it holds it.
std::unique_ptr<core::testing::ChildProcess> readerOf(const fs::path& file) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("no pipe");
    auto reader = std::make_unique<core::testing::ChildProcess>([&] {
        sqlite3* db = nullptr;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN; SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    });
    ::close(ready[1]);
    char byte = 0;
    const bool reading = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    if (!reading) throw std::runtime_error("the reader did not start");
    return reader;
}

// A finisher that cannot commit T7 because another program keeps reading it
// past the finisher's wait is told which table, which program, and what to do;
// never the engine's bare "database is locked". The post stays for the next
// finisher, which completes it once the reader has gone.
TEST(PostFinisher, AFinisherHeldUpByAReaderIsToldTheTableAndWho) {
    TempFolder dir;
    makeTables(dir.path(), 12);
    ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
    const auto reader = readerOf(dir.path() / "T7.va1");
    DatabaseOptions options;
    options.busyTimeout = std::chrono::milliseconds(300);
    const std::string said = tried([&] { Database opened(dir.path(), options); });
    for (const std::string& part : std::vector<std::string>{"its table T7 is being read by another program",
                                   "process " + std::to_string(reader->pid()), "lets go of the table"})
        EXPECT_TRUE(has(said, part)) << part << "\n" << said;
    EXPECT_FALSE(has(said, "database is locked")) << said;
    reader->end();
    EXPECT_EQ(leftWhole(dir.path(), said), "");
}

// Who holds a table is read from the system's list of every process's locks,
// which other programs change while it is read: the reader holding T1 all
// along is named every time it is asked, whoever locks and lets go beside.
TEST(PostFinisher, TheProgramHoldingATableIsNamedWhileOthersLockAndLetGo) {
    TempFolder dir;
    makeTables(dir.path(), 1);
    const auto reader = readerOf(dir.path() / "T1.va1");
    std::vector<std::unique_ptr<core::testing::ChildProcess>> others;
    for (int n = 0; n < 8; ++n)
        others.push_back(std::make_unique<core::testing::ChildProcess>([&, n] {
            const int fd = ::open((dir.path() / ("other" + std::to_string(n))).c_str(), O_RDWR | O_CREAT, 0600);
            const auto lock = [&](off_t at, short type) {
                struct flock range {};
                range.l_type = type;
                range.l_whence = SEEK_SET;
                range.l_start = at;
                range.l_len = 1;
                (void)::fcntl(fd, F_SETLK, &range);
            };
            // Kept all along (a list of several pages), and taken and let go in turn.
            for (off_t at = 0; at < 200; at += 2) lock(at, F_WRLCK);
            for (;;)
                for (const short type : {F_WRLCK, F_UNLCK})
                    for (off_t at = 1000; at < 1200; at += 2) lock(at, type);
        }));
    const std::string named = "process " + std::to_string(reader->pid()) + " ";
    int asked = 0, missed = 0;
    for (const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
         std::chrono::steady_clock::now() < until; ++asked)
        if (!has(post::otherHolder(dir.path() / "T1.va1").value_or("nobody"), named)) ++missed;
    EXPECT_EQ(missed, 0) << "of " << asked;
}

}  // namespace
}  // namespace sql
