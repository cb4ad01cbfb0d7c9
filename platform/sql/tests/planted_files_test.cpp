// What another member of a database's group may put in its folder or in
// ".posts" at any moment, also between a finisher's check of a name and its
// use: a link, a pipe, a folder, or a file of this user's moved or linked
// there. None is followed, waited on or opened up to the group; where one
// stops the work, the refusal names it and says what to do.

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/sql/database.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/query_server.h"
#include "platform/sql/table_gates.h"
#include "platform/sql/tcp_transport.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using namespace sql::testing;

// A private table of this user's in a folder of its own (0700), outside the
// database: what a planted link or moved file would lead the program to.
struct Private {
    fs::path folder, file;
    std::string bytes;
    struct stat before {};
    Private(const fs::path& base, const fs::path& table)
        : folder(base.string() + ".private"), file(folder / "T1.va1") {
        fs::create_directory(folder);
        ::chmod(folder.c_str(), 0700);
        fs::copy_file(table, file);
        ::chmod(file.c_str(), 0600);
        bytes = core::readFile(file);
        ::stat(file.c_str(), &before);
    }
    ~Private() {
        std::error_code ec;
        fs::remove_all(folder, ec);
    }
    // Its bytes, modes and group as they were, and nothing made beside it.
    void expectUntouched(const fs::path& at) const {
        struct stat now {};
        ASSERT_EQ(::stat(at.c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, before.st_mode & 07777) << "its modes were changed";
        EXPECT_EQ(now.st_gid, before.st_gid) << "its group was changed";
        EXPECT_TRUE(core::readFile(at) == bytes) << "it was written";
    }
    void expectUntouched() const {
        expectUntouched(file);
        EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
            << "a file was made beside it";
    }
};

// The id of the cut post whose record is in the folder's ".posts".
std::string cutPostId(const fs::path& folder) {
    for (const auto& e : fs::directory_iterator(folder / kPostsFolder))
        if (e.path().extension() == ".decided") return e.path().stem().string();
    return {};
}

// Puts what `make` makes at `at`, at once, by a rename over the name, as another member would.
void renameOver(const fs::path& at, const std::function<void(const fs::path&)>& make) {
    const fs::path passing = at.string() + ".planting";
    make(passing);
    fs::rename(passing, at);
}

// Asks the seam for the `nth` time the call `call` is made, and plants then.
struct PlantAt {
    PlantAt(const std::string& call, int nth, std::function<void()> plant) {
        setFileSystemSeam([call, nth, plant, seen = 0](std::string_view asked) mutable -> std::optional<int> {
            if (asked == call && ++seen == nth) plant();
            return std::nullopt;
        });
    }
    ~PlantAt() { setFileSystemSeam(nullptr); }
};

// A post over twelve tables cut after its first group committed, whose
// second group's marker another member replaces just as the finisher, its
// checks passed, hands it to the engine (or as a finisher that cannot
// complete the post reads the markers to say what was saved): no file outside
// the database changes, and the open is refused in words naming the marker.
// Once it is removed, the next open completes the post.
TEST(PlantedFiles, AMarkerReplacedAsTheFinisherOpensItChangesNothingOutside) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& at, const Private& mine)> plant;
        bool unfinishable;  // a table of the post removed: the finisher sets it aside
        const char* when = "attach ";  // or "engine opens ": once the layer under the engine found the marker
        const char* advice = "Remove the link";  // what the refusal says to do, losing nothing
    };
    int moved = -1;  // a copy of the private table moved over the marker, wherever it goes
    const auto link = [](const fs::path& to) { return [to](const fs::path& at) { fs::create_symlink(to, at); }; };
    const std::vector<Case> cases = {
        {"a link to a private table", [&](const fs::path& at, const Private& p) { renameOver(at, link(p.file)); }, false},
        {"a link leading nowhere yet",
         [&](const fs::path& at, const Private& p) { renameOver(at, link(p.folder / "made")); }, false},
        {"a hard link of a private table",
         [](const fs::path& at, const Private& p) {
             renameOver(at, [&](const fs::path& to) { fs::create_hard_link(p.file, to); });
         },
         false, "attach ", "if someone put it here, remove this name"},
        {"a link to a private table, as a post is set aside",
         [&](const fs::path& at, const Private& p) { renameOver(at, link(p.file)); }, true},
        {"a copy of a private table moved there as the engine opens it",
         [&](const fs::path& at, const Private& p) {
             renameOver(at, [&](const fs::path& to) {
                 fs::copy_file(p.file, to);
                 moved = ::open(to.c_str(), O_RDONLY | O_CLOEXEC);
             });
         },
         false, "engine opens ", "Move it elsewhere"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        makeTables(dir.path(), 12);
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        const std::string id = cutPostId(dir.path());
        const Private mine(dir.path(), dir / "T1.va1");
        if (c.unfinishable) fs::remove(dir / "T9.va1");
        const fs::path marker = dir.path() / kPostsFolder / (id + ".g1");
        std::string opened;
        {
            // The finisher attaches it once; setting the post aside, again.
            const PlantAt planting(c.when + id + ".g1", c.unfinishable ? 2 : 1, [&] { c.plant(marker, mine); });
            opened = tried([&] { Database(dir.path()).query("select V from T1"); });
        }
        mine.expectUntouched();
        if (moved >= 0) {
            std::string bytes;
            EXPECT_EQ(core::readAll(moved, bytes), 0);
            EXPECT_TRUE(bytes == mine.bytes) << "the file moved there was written";
            ::close(std::exchange(moved, -1));
        }
        if (c.unfinishable) {
            EXPECT_TRUE(has(opened, "cannot be completed: table T9 is gone")) << opened;
            continue;
        }
        EXPECT_TRUE(has(opened, "The file .posts/" + id + ".g1 in the database's folder is")) << opened;
        EXPECT_TRUE(has(opened, c.advice)) << opened;
        fs::remove(marker);
        EXPECT_EQ(tried([&] { Database(dir.path()).query("select V from T1"); }), "done");
        EXPECT_EQ(contents(dir.path(), 12), expected(12, true));
    }
}

// Runs `work` in a child process that must end within 30 s; what it
// returned, or that it did not end.
std::string endsInTime(const std::function<std::string()>& work) {
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("no pipe");
    core::testing::ChildProcess child(
        [&] {
            ::close(out[0]);
            const std::string said = work();
            (void)!::write(out[1], said.data(), said.size());
            ::close(out[1]);
        },
        std::chrono::seconds(30));
    ::close(out[1]);
    std::string said;
    try {
        said = child.readToEnd(out[0]);
        child.wait();
    } catch (const core::testing::ChildFailed& e) {
        said = e.what();
    }
    ::close(out[0]);
    return said;
}

// Pipes shaped as the engine's files (a super-journal in ".posts", a link to
// one, a super-journal naming one as a table's journal or outside the
// database, a table file): every open, read and post ends, done or refused in
// words naming the file, never waiting for someone to write the pipe.
TEST(PlantedFiles, APipeShapedAsAnEnginesFileStopsNoOpenReadOrPost) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder, const fs::path& outside)> plant;
        const char* readSays;  // empty: done
    };
    const std::string super = "77-1.m0-mj0123456789ABCDEF";
    const auto fifo = [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0) << at; };
    const auto naming = [](const fs::path& at, const fs::path& journal) {
        std::ofstream(at, std::ios::binary) << journal.string() << '\0';
    };
    const std::vector<Case> cases = {
        {"a pipe as a super-journal", [&](const fs::path& f, const fs::path&) { fifo(f / kPostsFolder / super); }, ""},
        {"a link to a pipe as a super-journal",
         [&](const fs::path& f, const fs::path& o) {
             fifo(o / "pipe");
             fs::create_symlink(o / "pipe", f / kPostsFolder / super);
         },
         ""},
        {"a super-journal naming a pipe as a table's journal",
         [&](const fs::path& f, const fs::path&) {
             fifo(f / "T1.va1-journal");
             naming(f / kPostsFolder / super, fs::canonical(f) / "T1.va1-journal");
         },
         "The file T1.va1-journal in the database's folder is a pipe"},
        {"a super-journal naming a pipe outside the database",
         [&](const fs::path& f, const fs::path& o) {
             fifo(o / "T1.va1-journal");
             naming(f / kPostsFolder / super, o / "T1.va1-journal");
         },
         ""},
        {"a pipe as a table file", [&](const fs::path& f, const fs::path&) { fs::remove(f / "T1.va1"), fifo(f / "T1.va1"); },
         "The file T1.va1 in the database's folder is a pipe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir, outside;
        makeTables(dir.path(), 12);
        Database(dir.path()).applyPosts(changeEveryTable(2));  // makes .posts
        c.plant(dir.path(), outside.path());
        const std::string said = endsInTime([&] {
            const std::string opened = tried([&] { Database(dir.path()); });
            const std::string read = tried([&] { Database(dir.path()).query("select V from T1"); });
            const std::string posted = tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
            return opened + "\n" + read + "\n" + posted;
        });
        const std::string read = *c.readSays ? std::string(c.readSays) : "done";
        EXPECT_TRUE(has(said, "done\n" + read)) << said;
        if (*c.readSays) {
            EXPECT_TRUE(has(said, "Remove it")) << said;
        }
    }
}

// The same through the query server: a statement on the database is answered,
// and the server then stops.
TEST(PlantedFiles, APipeShapedAsASuperJournalStopsNoRequestNorTheServer) {
    TempFolder root;
    const fs::path folder = root / "H1";
    fs::create_directory(folder);
    makeTables(folder, 2);
    Database(folder).applyPosts(changeEveryTable(2));  // makes .posts
    ASSERT_EQ(::mkfifo((folder / kPostsFolder / "77-1.m0-mj0123456789ABCDEF").c_str(), 0666), 0);
    const std::string said = endsInTime([&] {
        QueryServerOptions options;
        options.root = root.path();
        options.port = 0;
        QueryServer server(options);
        server.start();
        TcpSettings settings;
        settings.host = "127.0.0.1";
        settings.port = server.port();
        settings.requestTimeout = 20;
        QueryRequest request;
        request.database = "H1";
        request.statement = "select V from T1";
        const std::string answered = tried([&] {
            const QueryResponse response = TcpTransport(settings).connect()->exchange(request);
            if (response.status != QueryResponse::Status::Ok) throw std::runtime_error(response.message);
        });
        server.stop();
        return answered + ", stopped";
    });
    EXPECT_EQ(said, "done, stopped");
}

// A private file of this user's (0600) in `folder`, holding `text`.
fs::path privateFile(const fs::path& folder, const std::string& name, const std::string& text) {
    const fs::path file = folder / name;
    std::ofstream(file, std::ios::binary) << text;
    ::chmod(file.c_str(), 0600);
    return file;
}

// A writer of T1 that waits a moment for a poster holding it, closing the
// tables' gates behind it.
void waitBehindAPoster(const fs::path& folder) {
    const StoppedPoster poster(folder, 12, "tables");
    DatabaseOptions briefly;
    briefly.busyTimeout = std::chrono::milliseconds(200);
    tried([&] {
        Database(folder, briefly)
            .applyChanges("T1", {"ID"}, {{Change::Kind::Update, {"V"}, {Value("x")}, {Value(int64_t{1})}}});
    });
}

// A private file or folder of this user's that another member moved under a
// name of ".posts" (the database's lock file, the tables' gates, ".posts"
// itself) keeps its modes and group through this user's opens, reads and
// posts in a folder shared with a group: only what this program made there
// is opened to the group.
TEST(PlantedFiles, APrivateFileMovedIntoThePostsFolderIsNotOpenedToTheGroup) {
    struct Case {
        const char* what;
        // Moves private files from `mine` into `posts`; the paths they have there.
        std::function<std::vector<fs::path>(const fs::path& posts, const fs::path& mine)> plant;
    };
    const std::vector<Case> cases = {
        {"the database's lock file",
         [](const fs::path& posts, const fs::path& mine) {
             fs::rename(privateFile(mine, "own", "this user's own"), posts / kLockFile);
             return std::vector<fs::path>{posts / kLockFile};
         }},
        {"the tables' gates",
         [](const fs::path& posts, const fs::path& mine) {
             std::vector<fs::path> gates;
             for (int t = 1; t <= 12; ++t) {
                 gates.push_back(posts / gateName("T" + std::to_string(t)));
                 fs::rename(privateFile(mine, "own", "this user's own"), gates.back());
             }
             return gates;
         }},
        {"the folder .posts",
         [](const fs::path& posts, const fs::path& mine) {
             const fs::path folder = mine / "own";
             fs::create_directory(folder);
             ::chmod(folder.c_str(), 0700);
             privateFile(folder, "notes", "this user's own");
             fs::remove_all(posts);
             fs::rename(folder, posts);
             return std::vector<fs::path>{posts, posts / "notes"};
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir, mine;
        makeTables(dir.path(), 12);
        if (!shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
        Database(dir.path()).applyPosts(changeEveryTable(12));  // makes .posts, its lock file and the gates
        const std::vector<fs::path> planted = c.plant(dir.path() / kPostsFolder, mine.path());
        ASSERT_FALSE(planted.empty());
        std::vector<struct stat> before(planted.size());
        for (size_t i = 0; i < planted.size(); ++i) ASSERT_EQ(::stat(planted[i].c_str(), &before[i]), 0);
        EXPECT_EQ(tried([&] { Database(dir.path()).query("select V from T1"); }), "done");
        EXPECT_EQ(tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
        waitBehindAPoster(dir.path());
        for (size_t i = 0; i < planted.size(); ++i) {
            struct stat now {};
            ASSERT_EQ(::stat(planted[i].c_str(), &now), 0);
            EXPECT_EQ(now.st_mode & 07777, before[i].st_mode & 07777) << planted[i] << ": its modes were widened";
            EXPECT_EQ(now.st_gid, before[i].st_gid) << planted[i] << ": it was given the database's group";
            if (S_ISREG(now.st_mode)) {
                EXPECT_EQ(core::readFile(planted[i]), "this user's own") << planted[i];
            }
        }
    }
}

// A cut post's lock file replaced by a hard link to a private file of this
// user's, or by one moved there: the finisher that takes the post's lock
// writes no note into it, and completes the post.
TEST(PlantedFiles, AFinisherWritesItsNoteIntoNoFileItDidNotFind) {
    for (const bool hardLink : {true, false}) {
        SCOPED_TRACE(hardLink ? "a hard link" : "a file moved there");
        TempFolder dir;
        makeTables(dir.path(), 12);
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        const fs::path lock = dir.path() / kPostsFolder / (cutPostId(dir.path()) + ".lock");
        const Private mine(dir.path(), dir / "T1.va1");
        const int held = ::open(mine.file.c_str(), O_RDONLY | O_CLOEXEC);  // what it holds, wherever it goes
        ASSERT_GE(held, 0);
        if (hardLink)
            renameOver(lock, [&](const fs::path& at) { fs::create_hard_link(mine.file, at); });
        else
            fs::rename(mine.file, lock);
        EXPECT_EQ(tried([&] { Database(dir.path()).query("select V from T1"); }), "done");
        std::string now;
        EXPECT_EQ(core::readAll(held, now), 0);
        ::close(held);
        EXPECT_TRUE(now == mine.bytes) << "a note was written into it: " << now.substr(0, 60);
        EXPECT_EQ(contents(dir.path(), 12), expected(12, true));
    }
}

// A folder, or a file of another user's, put where a post that cannot be
// completed keeps its record ("ID-unfinished"): never replaced, it stays as
// it is; the record is kept under another name of its own, said in the
// message, and the database opens as usual afterwards.
TEST(PlantedFiles, WhatStandsAtTheNameARecordIsKeptAsideUnderStaysAndStopsNoOpen) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& at)> plant;
        std::function<std::string(const fs::path& at)> left;  // what it holds afterwards
        const char* said;
    };
    const Case cases[] = {
        {"a folder", [](const fs::path& at) {
             fs::create_directory(at);
             std::ofstream(at / "inside") << "another's";
         },
         [](const fs::path& at) { return core::readFile(at / "inside"); }, "is a folder, which stays as it is"},
        {"a file of another user's", [](const fs::path& at) {
             std::ofstream(at) << "another's";
             ASSERT_EQ(::chown(at.c_str(), 1, 1), 0);
         },
         [](const fs::path& at) { return core::readFile(at); },
         "is a file of the user"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        makeTables(dir.path(), 12);
        ASSERT_EQ(cutPostAt(dir.path(), 12, "committed 1"), 9);
        const std::string id = cutPostId(dir.path());
        fs::remove(dir / "T9.va1");
        const fs::path planted = dir.path() / kPostsFolder / (id + "-unfinished");
        c.plant(planted);
        const std::string said = tried([&] { Database(dir.path()).query("select V from T1"); });
        EXPECT_TRUE(has(said, "cannot be completed: table T9 is gone")) << said;
        EXPECT_TRUE(has(said, "its record is kept as .posts/" + id + "-unfinished-")) << said;
        EXPECT_TRUE(has(said, c.said)) << said;
        EXPECT_EQ(tried([&] { Database(dir.path()).query("select V from T1"); }), "done");
        EXPECT_EQ(c.left(planted), "another's");
    }
}

// A one-table change killed after its first pages reached the table file,
// which leaves the table's journal behind (as a program outside this one may).
void leaveAHotJournal(const fs::path& table) {
    core::testing::ChildProcess child([&] {
        sqlite3* db = nullptr;
        sqlite3_open(table.c_str(), &db);
        sqlite3_exec(db,
                     "PRAGMA cache_size = 2; BEGIN; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                     "WHERE i < 300) INSERT INTO T1 (V) SELECT printf('%.500c', 'x') FROM n;",
                     nullptr, nullptr, nullptr);
        ::_exit(0);
    });
    child.wait();
    ASSERT_GT(fs::file_size(table.string() + "-journal"), 0u);
}

// What a reader or writer that the table's files stop is told: named in words
// with what to do, never the engine's "attempt to write a readonly database"
// nor "unable to open database file".
TEST(PlantedFiles, WhatStopsAReadOrWriteOfATableIsSaidInWords) {
    const Change change{Change::Kind::Update, {"V"}, {Value("x")}, {Value(int64_t{1})}};
    {
        SCOPED_TRACE("a journal left behind, met by a reader who may not write the table");
        TempFolder dir;
        makeTables(dir.path(), 2);
        leaveAHotJournal(dir / "T1.va1");
        ::chmod(dir.path().c_str(), 0755);
        const auto said = core::testing::whereModesHold(
            [&] { return tried([&] { Database(dir.path()).query("select V from T1"); }); });
        if (!said) GTEST_SKIP() << "no user whom the files' modes stop";
        for (const char* part : {"Table T1 of database", "was cut short", "T1.va1-journal", "undone by the next read",
                                 "who owns the table's file"})
            EXPECT_TRUE(has(*said, part)) << part << "\n" << *said;
        EXPECT_EQ(tried([&] { Database(dir.path()).query("select V from T1"); }), "done") << "its owner reads it";
        EXPECT_EQ(contents(dir.path(), 2), expected(2, false));
    }
    {
        SCOPED_TRACE("a database on a drive mounted read-only");
        TempFolder dir;
        makeTables(dir.path(), 2);
        const auto readOnly = [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount(dir.path().c_str(), dir.path().c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                   ::mount(nullptr, dir.path().c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        };
        const std::string changed =
            triedInChild(readOnly, [&] { Database(dir.path()).applyChanges("T1", {"ID"}, {change}); });
        if (changed == "not set up") GTEST_SKIP() << "no read-only mount here";
        const std::string statement =
            triedInChild(readOnly, [&] { Database(dir.path()).execute("update T1 set V = 'x'"); });
        for (const auto& said : {changed, statement})
            for (const char* part : {"is mounted read-only, so its table T1 cannot be changed", "Nothing was changed"})
                EXPECT_TRUE(has(said, part)) << part << "\n" << said;
        EXPECT_TRUE(changed.starts_with("Changes not saved: the drive that holds database")) << changed;
    }
    {
        SCOPED_TRACE("a link named as a table's journal");
        TempFolder dir;
        makeTables(dir.path(), 2);
        const Private mine(dir.path(), dir / "T1.va1");
        fs::create_symlink(mine.file, dir / "T1.va1-journal");
        const std::string read = tried([&] { Database(dir.path()).query("select V from T1"); });
        const std::string changed = tried([&] { Database(dir.path()).applyChanges("T1", {"ID"}, {change}); });
        for (const auto& said : {read, changed})
            for (const char* part : {"The file T1.va1-journal in the database's folder is a symbolic link", "Remove the link"})
                EXPECT_TRUE(has(said, part)) << part << "\n" << said;
        mine.expectUntouched();
    }
}

// A table's name that is a link to a private table, or a second name of one:
// never read or written through, every use refused in words naming the file
// and what to do. A link where a new table is made is said as what it is.
TEST(PlantedFiles, ATableNameThatIsALinkOrASecondNameIsNeitherReadNorWritten) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& at, const Private& mine)> plant;
        const char* says;
        const char* advice;
    };
    const std::vector<Case> cases = {
        {"a link to a private table", [](const fs::path& at, const Private& p) { fs::create_symlink(p.file, at); },
         "The file T1.va1 in the database's folder is a symbolic link", "Remove the link"},
        {"a second name of a private table", [](const fs::path& at, const Private& p) { fs::create_hard_link(p.file, at); },
         "The file T1.va1 in the database's folder has a second name (a hard link", "put a copy of it in its place"},
    };
    const Change update{Change::Kind::Update, {"V"}, {Value("x")}, {Value(int64_t{1})}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder dir;
        makeTables(dir.path(), 2);
        const Private mine(dir.path(), dir / "T1.va1");
        fs::remove(dir / "T1.va1");
        c.plant(dir / "T1.va1", mine);
        for (const std::string& said :
             {tried([&] { Database(dir.path()).query("select V from T1"); }),
              tried([&] { Database(dir.path()).execute("update T1 set V = 'x'"); }),
              tried([&] { Database(dir.path()).applyChanges("T1", {"ID"}, {update}); }),
              tried([&] { Database(dir.path()).applyPosts(changeEveryTable(2)); })}) {
            EXPECT_TRUE(has(said, c.says)) << said;
            EXPECT_TRUE(has(said, c.advice)) << said;
        }
        mine.expectUntouched();
    }
    TempFolder dir;
    makeTables(dir.path(), 1);
    fs::create_symlink(dir / "nowhere", dir / "T3.va1");
    for (const std::string& said :
         {tried([&] { Database(dir.path()).createTable("T3", {{"ID", ds::FieldType::Integer}}); }),
          tried([&] { Database(dir.path()).execute("create table T3 (ID integer)"); })})
        EXPECT_TRUE(has(said, "The file T3.va1 in the database's folder is a symbolic link")) << said;
    EXPECT_FALSE(fs::exists(dir / "nowhere"));
}

// A database copied with cp -al, as hard-link backups copy one: each of its
// files has a second name in the backup. Reads, writes and posts are refused
// in words that say its data is kept and how to give it a file of its own,
// never to remove it (which would delete the live table). Followed, they
// leave the database read, written and posted to, and the backup as it was.
TEST(PlantedFiles, ADatabaseCopiedWithHardLinksIsToldHowToKeepItsData) {
    TempFolder dir, backups;
    makeTables(dir.path(), 2);
    Database(dir.path()).applyPosts(changeEveryTable(2));  // makes .posts and its lock file
    const std::string before = contents(dir.path(), 2);
    const fs::path backup = backups / "database";
    ASSERT_EQ(std::system(("cp -al '" + dir.path().string() + "' '" + backup.string() + "'").c_str()), 0);
    const auto backupBytes = [&] { return core::readFile(backup / "T1.va1") + core::readFile(backup / "T2.va1"); };
    const std::string backedUp = backupBytes();
    const Change update{Change::Kind::Update, {"V"}, {Value("x")}, {Value(int64_t{1})}};
    const auto uses = [&] {
        return std::vector<std::string>{tried([&] { Database(dir.path()).query("select V from T1"); }),
                                        tried([&] { Database(dir.path()).execute("update T2 set V = 'y'"); }),
                                        tried([&] { Database(dir.path()).applyChanges("T1", {"ID"}, {update}); }),
                                        tried([&] { Database(dir.path()).applyPosts(changeEveryTable(2)); })};
    };
    for (const std::string& said : uses()) {
        for (const char* part : {"in the database's folder has a second name (a hard link",
                                 "Its data is kept under each of its names", "put a copy of it in its place"})
            EXPECT_TRUE(has(said, part)) << part << "\n" << said;
        EXPECT_FALSE(has(said, "emove")) << said;
    }
    // The words followed for each file they name, in the database's folder.
    for (int named = 0;; ++named) {
        ASSERT_LT(named, 10) << "the words keep naming files";
        const std::string said = uses().back();
        const size_t command = said.find("cp -p ");
        if (command == std::string::npos) break;
        const std::string line = said.substr(command, said.find(')', command) - command);
        ASSERT_EQ(std::system(("cd '" + dir.path().string() + "' && " + line).c_str()), 0) << line;
    }
    for (const std::string& said : uses()) EXPECT_EQ(said, "done");
    EXPECT_TRUE(backupBytes() == backedUp) << "the backup changed with the database";
    EXPECT_NE(contents(dir.path(), 2), before);
}

// The query server's root: a member swaps a served table for a link to a
// table outside the root, to and fro, while clients read and change it.
// Nothing outside is read or changed (a request may be refused instead).
TEST(PlantedFiles, ATableSwappedForALinkOutsideTheServersRootIsNeitherReadNorWritten) {
    TempFolder root;
    const fs::path folder = root / "H1";
    fs::create_directory(folder);
    makeTables(folder, 1);
    const Private outside(root.path(), folder / "T1.va1");
    Database(outside.folder).execute("update T1 set V = 'OUTSIDE'");
    const std::string outsideBytes = core::readFile(outside.file);
    fs::create_symlink(outside.file, folder / "T1.swap");
    const ServedRoot server(root.path());
    std::atomic<bool> stop{false};
    std::thread swapper([&] {
        while (!stop) ::renameat2(AT_FDCWD, (folder / "T1.va1").c_str(), AT_FDCWD, (folder / "T1.swap").c_str(),
                                  RENAME_EXCHANGE);
    });
    int outsideRead = 0;
    for (int i = 0; i < 300; ++i) {
        const QueryResponse response =
            server.ask("H1", i % 2 ? "select V from T1" : "update T1 set V = 'POSTED' where ID = 1");
        if (response.status != QueryResponse::Status::Ok) continue;
        for (size_t r = 0; r < response.result.rows.size(); ++r)
            if (response.result.rows.value(r, 0).toString() == "OUTSIDE") ++outsideRead;
    }
    stop = true;
    swapper.join();
    EXPECT_EQ(outsideRead, 0);
    EXPECT_TRUE(core::readFile(outside.file) == outsideBytes) << "the table outside the root was written";
}

// The layer proves a file in ".posts" is the one it found by a lock the
// engine must see; a lock another connection holds there for its write is
// no sign of another file.
TEST(PlantedFiles, AFileInThePostsFolderAnotherConnectionWritesOpensAsItself) {
    TempFolder tmp;
    const fs::path posts = tmp.path() / kPostsFolder;
    fs::create_directory(posts);
    const std::string file = (posts / "held.g1").string();
    shareEngineFiles();
    sqlite3* writer = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &writer), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(writer, "CREATE TABLE done (x); BEGIN IMMEDIATE; INSERT INTO done VALUES (1)", nullptr,
                           nullptr, nullptr),
              SQLITE_OK);
    for (int i = 0; i < 16; ++i) {
        sqlite3* reader = nullptr;
        const int rc = sqlite3_open_v2(file.c_str(), &reader, SQLITE_OPEN_READWRITE, nullptr);
        EXPECT_EQ(rc, SQLITE_OK) << (reader ? sqlite3_errmsg(reader) : "") << " "
                                 << takeEngineFileRefusal().value_or("");
        if (rc == SQLITE_OK) {
            EXPECT_EQ(sqlite3_exec(reader, "SELECT count(*) FROM done", nullptr, nullptr, nullptr), SQLITE_OK)
                << sqlite3_errmsg(reader) << " " << takeEngineFileRefusal().value_or("");
        }
        sqlite3_close(reader);
    }
    sqlite3_exec(writer, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(writer);
}

}  // namespace
}  // namespace sql
