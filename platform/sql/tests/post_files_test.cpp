// The files a post keeps in ".posts" among members who may all write that
// folder, on file systems that lack what the post's lock file is usually made
// with, and in a group's folder without set-group-id.

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/files.h"
#include "platform/core/testing/access_list.h"
#include "platform/core/testing/told_notices.h"
#include "platform/core/testing/child_process.h"
#include "platform/sql/naming_lock.h"
#include "platform/sql/database.h"
#include "platform/sql/mount_table.h"
#include "platform/sql/post_protocol.h"
#include "platform/sql/posts_folder.h"
#include "platform/sql/table.h"
#include "platform/sql/tests/commit_interrupter.h"
#include "platform/sql/tests/post_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

namespace fs = std::filesystem;
using testing::changeEveryTable;
using testing::contents;
using testing::expected;
using testing::kNobodysGroup;
using testing::leaveRoom;
using testing::makeTables;
using testing::tried;

bool has(const std::string& said, const std::string& part) { return said.find(part) != std::string::npos; }

// A file of this user's outside the database, and a folder beside it: what a
// link planted in ".posts" would lead to.
struct Outside {
    fs::path file, folder;
    explicit Outside(const fs::path& base) : file(base.string() + ".own"), folder(base.string() + ".elsewhere") {
        std::ofstream(file) << "this user's own";
        ::chmod(file.c_str(), 0600);
        fs::create_directory(folder);
    }
    ~Outside() {
        std::error_code ec;
        fs::remove(file, ec);
        fs::remove_all(folder, ec);
    }
    // Unchanged: its bytes and modes, and nothing made in the folder.
    void expectUntouched() const {
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u) << "its modes were changed";
        EXPECT_EQ(core::readFile(file), "this user's own") << "it was written";
        EXPECT_TRUE(fs::is_empty(folder)) << "a file was made outside the database";
    }
};

// Another member plants a link in ".posts" under a name this user's program
// opens; this user then opens the database, reads and posts. No file outside
// the database changes, and where the post or open cannot go on safely it is
// refused in words naming the file.
TEST(PostFiles, ALinkPlantedInThePostsFolderChangesNothingOutsideTheDatabase) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& posts, const Outside& outside)> plant;
        const char* postSays;  // empty: the post is saved
        const char* openSays;  // empty: the database opens
    };
    const auto link = [](const fs::path& to, const fs::path& at) {
        fs::remove(at);
        fs::create_symlink(to, at);
    };
    const std::vector<Case> cases = {
        {"the database's lock file", [&](const fs::path& p, const Outside& o) { link(o.file, p / kLockFile); },
         ".posts/commit.flock in database", ""},
        {"the folder .posts itself",
         [&](const fs::path& p, const Outside& o) {
             fs::remove_all(p);
             link(o.folder, p);
         },
         "cannot create the folder .posts", ""},
        {"a cut post's record",
         [&](const fs::path& p, const Outside& o) {
             std::ofstream(p / "77-1.lock");
             link(o.file, p / "77-1.decided");
         },
         ".posts/77-1.decided is a symbolic link", ".posts/77-1.decided is a symbolic link"},
        {"a cut post's lock file, leading nowhere yet",
         [&](const fs::path& p, const Outside& o) { link(o.folder / "made", p / "77-1.lock"); }, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        makeTables(dir.path(), 12);
        if (!testing::shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
        Database(dir.path()).applyPosts(changeEveryTable(2));  // makes .posts and its lock file
        const Outside outside(dir.path());
        c.plant(dir.path() / kPostsFolder, outside);
        const std::string opened = tried([&] { Database(dir.path()).query("select V from T1"); });
        const std::string posted = tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
        outside.expectUntouched();
        if (*c.openSays == '\0') {
            EXPECT_EQ(opened, "done");
        } else {
            EXPECT_TRUE(has(opened, c.openSays)) << opened;
            EXPECT_TRUE(has(opened, "Remove the link")) << opened;
        }
        if (*c.postSays == '\0') {
            EXPECT_EQ(posted, "done");
        } else {
            EXPECT_TRUE(has(posted, c.postSays)) << posted;
            EXPECT_TRUE(has(posted, "symbolic link")) << posted;
        }
    }
}

// Links planted under the names the next post's passing and group files would
// have if they could be told beforehand: the post never opens them.
TEST(PostFiles, APostsOwnFilesHaveNamesNoOneCanPlantBeforehand) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    const Outside outside(dir.path());
    // While a post is at work its lock file shows its id; links go under the
    // names of the ids that could come next.
    Database::setCommitStageHook([&](const std::string& stage) {
        if (stage != "prepared") return;
        for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder)) {
            const std::string name = e.path().filename().string();
            if (e.path().extension() != ".lock") continue;
            const size_t dash = name.find('-');
            const std::string pid = name.substr(0, dash);
            const int n = std::stoi(name.substr(dash + 1));
            for (int next = n + 1; next <= n + 3; ++next)
                fs::create_symlink(outside.file,
                                   dir.path() / kPostsFolder / (pid + "-" + std::to_string(next) + ".decided.tmp"));
        }
    });
    EXPECT_EQ(tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    Database::setCommitStageHook(nullptr);
    EXPECT_EQ(tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    outside.expectUntouched();
}

// A file system that cannot keep a post's lock file as posts need it (no
// rename in place, as the seam says for it; or a lock that does not keep a
// second open of the file out, as through a mirroring FUSE file system) is
// told before anything is written, naming the file system; never a word about
// permissions or a removed folder.
TEST(PostFiles, AFileSystemThatCannotHoldPostsIsNamedBeforeAnythingIsWritten) {
    struct Case {
        const char* call;
        int result;
        const char* says;
    };
    const Case cases[] = {
        {"place", EPERM, "it cannot rename a file in place"},
        {"place", ENOSYS, "it cannot rename a file in place"},
        {"place", EXDEV, "it cannot rename a file in place"},
        {"lock again", 0, "a lock on a file there does not keep another open of the same file out"},
    };
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    const auto before = testing::tableBytes(dir.path());
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.result));
        setFileSystemSeam([&](std::string_view call) -> std::optional<int> {
            if (call == c.call) return c.result;
            return std::nullopt;
        });
        const std::string said = tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
        setFileSystemSeam(nullptr);
        EXPECT_TRUE(has(said, "Changes not saved: database '" + dir.path().string() + "': its file system (" +
                                  fileSystemName(dir.path()) + ") cannot hold posts over several tables: " + c.says))
            << said;
        EXPECT_TRUE(has(said, "Nothing was changed.")) << said;
        EXPECT_FALSE(has(said, "ermission") || has(said, "removed")) << said;
        EXPECT_TRUE(testing::tableBytes(dir.path()) == before) << "a table was written";
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder))
            if (e.path().filename() != kNamingLockFile) left.push_back(e.path().filename());
        EXPECT_TRUE(left.empty()) << left.front();
    }
    EXPECT_EQ(tried([&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    EXPECT_EQ(contents(dir.path(), 12), expected(12, true));
}

// A FAT volume mounted through FUSE (fusefat): a handle opened on a file
// there reads nothing written through another since, and no file there has
// links or other names. Tables are made, posted to over several tables and
// read as anywhere else.
TEST(PostFiles, ADatabaseOnAFatVolumeThroughFuseIsMadeAndPostedTo) {
    if (std::system("command -v fusefat >/dev/null && command -v mkfs.vfat >/dev/null && test -w /dev/fuse") != 0)
        GTEST_SKIP() << "no fusefat, mkfs.vfat or FUSE here";
    testing::TempFolder dir;
    const fs::path image = dir / "fat.img", mounted = dir / "fat";
    fs::create_directory(mounted);
    const std::string made = "truncate -s 32M '" + image.string() + "' && mkfs.vfat '" + image.string() +
                             "' >/dev/null && fusefat -o rw+ '" + image.string() + "' '" + mounted.string() +
                             "' >/dev/null 2>&1";
    if (std::system(made.c_str()) != 0) GTEST_SKIP() << "a FAT volume cannot be mounted through FUSE here";
    struct Unmount {
        fs::path at;
        ~Unmount() { (void)!std::system(("fusermount -u '" + at.string() + "' 2>/dev/null").c_str()); }
    } unmount{mounted};
    const fs::path folder = mounted / "H1";
    fs::create_directory(folder);
    EXPECT_EQ(tried([&] { makeTables(folder, 12); }), "done");
    EXPECT_EQ(tried([&] { Database(folder).applyPosts(changeEveryTable(2)); }), "done");
    EXPECT_EQ(tried([&] { Database(folder).applyPosts(changeEveryTable(12)); }), "done");
    EXPECT_EQ(contents(folder, 2), "after,new,new,;after,new,new,;");
}

// A system without /proc (a container, a chroot) posts as any other.
TEST(PostFiles, PostsNeedNoProc) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    const auto withoutProc = [] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && !fs::exists("/proc/self");
    };
    const std::string said = testing::triedInChild(withoutProc, [&] {
        Database(dir.path()).applyPosts(changeEveryTable(12));
        Database(dir.path()).applyPosts(changeEveryTable(2));
    });
    if (said == "not set up") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(said, "done");
    EXPECT_EQ(contents(dir.path(), 2), "after,new,new,;after,new,new,;");
}

// A member whose own group is another one makes tables and posts first in a
// group's folder without set-group-id, under umask 077: the tables, ".posts",
// its files and a super-journal left by a crash take the folder's group and
// modes, so the folder's group posts to all of it. Where another member's
// file still stops a post, the refusal names the file, its owner and what to do.
TEST(PostFiles, WhatOneMemberMakesTakesTheFoldersGroupWithoutSetGroupId) {
    testing::TempFolder dir;
    makeTables(dir.path(), 12);
    std::filesystem::remove_all(dir.path() / ".posts");  // the member makes it first
    if (!testing::shareWithNobodysGroup(dir.path(), false)) GTEST_SKIP() << "files cannot be given to another group here";
    constexpr uid_t kMember = 1;  // a member of nobody's group whose own group is another
    const auto asMember = [] {
        const gid_t groups[] = {kNobodysGroup};
        ::umask(077);
        return ::setgroups(1, groups) == 0 && ::setgid(kMember) == 0 && ::setuid(kMember) == 0;
    };
    std::vector<TablePost> all = changeEveryTable(12);
    for (const char* table : {"T13", "T14"}) {
        all.push_back(all.back());
        all.back().table = table;
    }
    const std::string made = testing::triedInChild(asMember, [&] {
        Database db(dir.path());
        db.createTable("T13", {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
        db.execute("create table T14 (ID integer primary key autoincrement, V varchar(10))");
        db.execute("insert into T13 (V) values ('before'); insert into T14 (V) values ('before')");
        db.applyPosts(all);
    });
    if (made == "not set up") GTEST_SKIP() << "no second user here";
    ASSERT_EQ(made, "done");
    for (const char* name : {".posts", ".posts/commit.flock", "T13.va1", "T14.va1"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_gid, kNobodysGroup) << name;
        EXPECT_EQ(st.st_mode & 0777, S_ISDIR(st.st_mode) ? 0770u : 0660u) << name;
    }

    const auto byNobody = [&](const std::function<void()>& work) {
        return core::testing::whereModesHold([&] { return tried(work); });
    };
    const auto posted = byNobody([&] { Database(dir.path()).applyPosts(all); });
    if (!posted) GTEST_SKIP() << "no user whom the folder's modes stop";
    EXPECT_EQ(*posted, "done");

    // A super-journal left in .posts by the member's crash inside a commit.
    const std::string cut = testing::triedInChild(asMember, [&] {
        testing::dieInsideGroupCommit(0, testing::CommitPoint::SuperJournalWritten);
        Database(dir.path()).applyPosts(all);
    });
    EXPECT_EQ(cut, "");  // the child ended inside the commit
    size_t journals = 0;
    for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder)) {
        if (e.path().filename().string().find("-mj") == std::string::npos) continue;
        ++journals;
        struct stat st {};
        ASSERT_EQ(::stat(e.path().c_str(), &st), 0);
        EXPECT_EQ(st.st_gid, kNobodysGroup);
        EXPECT_EQ(st.st_mode & 0777, 0660u);
    }
    EXPECT_EQ(journals, 1u);
    EXPECT_EQ(*byNobody([&] { Database(dir.path()).applyPosts(all); }), "done");

    // A table the member keeps to themselves stops the others' posts and
    // statements: the refusal says whose file it is and what to do.
    ASSERT_EQ(::chmod((dir.path() / "T13.va1").c_str(), 0640), 0);
    const std::string owner = userName(kMember);
    for (const auto& work : std::vector<std::function<void()>>{
             [&] { Database(dir.path()).applyPosts(all); },
             [&] { Database(dir.path()).applyChanges("T13", all[12].keyFields, all[12].changes); },
             [&] { Database(dir.path()).execute("update T13 set V = 'x'"); },
             [&] {
                 Database db(dir.path());
                 auto rows = db.inserter("T13", {"V"});
                 rows.add({Value("x")});
                 rows.commit();
             }}) {
        const std::string said = *byNobody(work);
        EXPECT_TRUE(has(said, "The table file T13.va1 of database '" + dir.path().string() + "' belongs to " + owner +
                                  ", and this user may not write it. Ask " + owner))
            << said;
        EXPECT_FALSE(has(said, "readonly")) << said;
    }
}

// A database in a sticky folder its group shares (root's, 3770), where only
// a file's owner or the folder's may remove a file: one member's post is cut
// inside its commit, leaving that member's journals beside the tables.
// Another member's read undoes the post (the engine's removal of those
// journals, which that member may not, ends as emptying them would), and
// both members then write and post there, each after the other.
TEST(PostFiles, ACutPostInAStickyFolderIsUndoneByAnotherMember) {
    testing::TempFolder dir;
    makeTables(dir.path(), 2);
    if (!testing::shareWithNobodysGroup(dir.path())) GTEST_SKIP() << "files cannot be given to another group here";
    ASSERT_EQ(::chmod(dir.path().c_str(), 03770), 0);
    if (!testing::realMembersOfNobodysGroup()) GTEST_SKIP() << "no two users of nobody's group here";
    // A member of nobody's group the system lists, as whoever rolls back his journals asks it.
    constexpr uid_t kMember = testing::kSync;
    const auto asMember = [] {
        const gid_t groups[] = {kNobodysGroup};
        return ::setgroups(1, groups) == 0 && ::setgid(kNobodysGroup) == 0 && ::setuid(kMember) == 0;
    };
    const std::string cut = testing::triedInChild(asMember, [&] {
        testing::dieInsideGroupCommit(0, testing::CommitPoint::OneTableWritten);
        Database(dir.path()).applyPosts(changeEveryTable(2));
    });
    if (cut == "not set up") GTEST_SKIP() << "no second user here";
    ASSERT_EQ(cut, "");  // the child ended inside the commit
    struct stat journal {};
    ASSERT_EQ(::stat((dir / "T1.va1-journal").c_str(), &journal), 0);
    ASSERT_EQ(journal.st_uid, kMember);
    ASSERT_GT(journal.st_size, 0) << "the member's change is in its journal";

    const auto byNobody = [&](const std::function<void()>& work) {
        return core::testing::whereModesHold([&] { return tried(work); });
    };
    const auto read = byNobody([&] { Database(dir.path()).query("select V from T1"); });
    if (!read) GTEST_SKIP() << "no user whom the folder's modes stop";
    EXPECT_EQ(*read, "done");
    EXPECT_EQ(contents(dir.path(), 2), expected(2, false)) << "the post, cut before it was decided, undone whole";
    for (const auto& work : std::vector<std::function<void()>>{
             [&] { Database(dir.path()).execute("update T2 set V = 'x' where ID = 1"); },
             [&] { Database(dir.path()).applyPosts(changeEveryTable(2)); }}) {
        EXPECT_EQ(*byNobody(work), "done");
        EXPECT_EQ(testing::triedInChild(asMember, work), "done");
    }
    for (const char* name : {"T1.va1-journal", "T2.va1-journal"}) {
        struct stat st {};
        const bool there = ::stat((dir / name).c_str(), &st) == 0;
        EXPECT_TRUE(!there || st.st_size == 0) << name << " is left holding a change";
    }
}

// Members of the group sharing a sticky folder, and the owner of tables there.
constexpr uid_t kMember = 1, kOwner = 2, kListedMember = 65534;

// A database of T1..T12 in a sticky folder its group shares (3770), owned by
// `folderOwner`: the tables are the owner's, T1..T12 `tableMode` (0640: the
// member may only read them). False where files cannot be given away here.
bool stickyDatabase(const fs::path& folder, uid_t folderOwner, mode_t tableMode, mode_t folderMode = 03770) {
    makeTables(folder, 12);
    fs::remove_all(folder / kPostsFolder);  // made by the first who needs it
    if (!testing::shareWithNobodysGroup(folder)) return false;
    for (int i = 1; i <= 12; ++i) {
        const fs::path table = folder / (testing::tableName(i) + ".va1");
        if (::chown(table.c_str(), kOwner, kNobodysGroup) != 0 || ::chmod(table.c_str(), tableMode) != 0) return false;
    }
    return ::chown(folder.c_str(), folderOwner, kNobodysGroup) == 0 && ::chmod(folder.c_str(), folderMode) == 0;
}

// T1's rows as `uid`, a member of the group, reads them ("before,;"), or what
// refused the read. `opens`: the database opened that many times to read
// them, and what the user was told meanwhile follows the rows.
std::string readT1As(const fs::path& folder, uid_t uid, int opens = 1) {
    return testing::triedInChild(testing::asMemberOfNobodysGroup(uid), [&] {
        const core::testing::ToldNotices told;
        std::string out;
        for (int i = 0; i < opens; ++i) {
            RecordSet rs = Database(folder).query("select V from T1 order by ID");
            out.clear();
            for (size_t r = 0; r < rs.rows.size(); ++r) out += rs.rows.value(r, 0).toString() + ",";
        }
        // The rows, carried back as the child's text.
        throw std::runtime_error(out + ";" + (opens > 1 ? told.text() : std::string()));
    });
}

size_t countOf(const std::string& said, const std::string& part) {
    size_t n = 0;
    for (size_t at = said.find(part); at != std::string::npos; at = said.find(part, at + 1)) ++n;
    return n;
}

// The rows of a table's file as the engine reads it, through no Database
// (whose open a planted file may refuse): "before,;".
std::string rowsOf(const fs::path& table) {
    sqlite3* db = nullptr;
    std::string out;
    if (sqlite3_open_v2(table.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        const std::string name = table.stem().string();
        if (sqlite3_prepare_v2(db, ("select V from " + name + " order by ID").c_str(), -1, &st, nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW) out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0)) + std::string(",");
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return out + ";";
}

// A post over T11 and T12 by `uid`, a member of the group, which makes
// ".posts" where it is missing: "done", or what refused it.
std::string postOverTheLastTwoAs(const fs::path& folder, uid_t uid) {
    std::vector<TablePost> lastTwo = changeEveryTable(12);
    lastTwo.erase(lastTwo.begin(), lastTwo.begin() + 10);
    return testing::triedInChild(testing::asMemberOfNobodysGroup(uid), [&] { Database(folder).applyPosts(lastTwo); });
}

// The record, in the layer's own form, that `posts` over the tables of the
// folder `copy` leave where the post is cut once decided: its id and bytes.
std::pair<std::string, std::string> recordOfPostCutOnceDecided(const fs::path& copy,
                                                               const std::vector<TablePost>& posts) {
    if (testing::cutPostAt(copy, posts, "decided") != 9) return {};
    for (const auto& e : fs::directory_iterator(copy / kPostsFolder))
        if (e.path().extension() == ".decided") return {e.path().stem().string(), core::readFile(e.path())};
    return {};
}

// The record of a post over T1..T12 (row 1 of each "after", a row "new"
// added), as a post cut once decided leaves it.
std::pair<std::string, std::string> aPostsRecord() {
    testing::TempFolder copy;
    makeTables(copy.path(), 12);
    return recordOfPostCutOnceDecided(copy.path(), changeEveryTable(12));
}

// The owner's T1 (0640) in a sticky folder, the superuser's or her own: a
// member who may only read it (and may write no table there, or T12 alone)
// leaves there a post's record in the layer's own form naming T1, with the
// cut mark or without, one she may read or one she may not, with a lock file
// she may not open. Her opens apply nothing of it and are done: she reads T1
// as it stands and posts, told once what the record is, naming the file and
// its maker. A cut mark he leaves alone, marking nothing, is passed by: she
// reads on.
TEST(PostFiles, APostRecordIsActedOnOnlyWhereItsMakerCouldHaveWrittenItsTables) {
    struct Case {
        const char* what;
        uid_t folderOwner;
        uid_t postsMaker;  // who posts first, making .posts
        bool record, mark;
        const char* mayNot = "write no table of the database";  // the words for his record
        bool writesT12 = false;
        bool shutRecord = false, shutLock = false;  // his record, a lock file of his, his alone (0600)
        const char* list = "";  // the tables' access list
    };
    const Case cases[] = {
        {"a record, the superuser's folder", 0, kOwner, true, false},
        {"a record and the mark, the owner's folder", kOwner, kOwner, true, true},
        {"the mark alone, .posts the superuser's", 0, 0, false, true},
        {"a record of one who may write T12", 0, kOwner, true, false, "not write table T1, which it names", true},
        {"a record shut to her", 0, kOwner, true, false, "write no table of the database", false, true},
        {"a record and its lock file shut to her, and the mark", 0, 0, true, true,
         "write no table of the database", false, true, true},
        // The tables' bits show the list's mask (0660), not what their group's members may.
        {"a record, an access list giving another group write", 0, kOwner, true, false,
         "write no table of the database", false, false, false, "u::rw-,g::r--,g:2:rw-,m::rw-,o::---"},
    };
    const auto [id, bytes] = aPostsRecord();
    ASSERT_FALSE(bytes.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        if (!stickyDatabase(dir.path(), c.folderOwner, 0640)) GTEST_SKIP() << "files cannot be given away here";
        if (c.writesT12) {
            ASSERT_EQ(::chmod((dir / "T12.va1").c_str(), 0660), 0);
        }
        for (int i = 1; i <= 12 && *c.list; ++i)
            if (!core::testing::giveAccessList(dir / (testing::tableName(i) + ".va1"), c.list))
                GTEST_SKIP() << "no access lists on this file system";
        // A post over T11 and T12 makes .posts.
        std::vector<TablePost> lastTwo = changeEveryTable(12);
        lastTwo.erase(lastTwo.begin(), lastTwo.begin() + 10);
        const std::string posted = testing::triedInChild(testing::asMemberOfNobodysGroup(c.postsMaker),
                                                         [&] { Database(dir.path()).applyPosts(lastTwo); });
        if (posted == "not set up") GTEST_SKIP() << "no second user here";
        ASSERT_EQ(posted, "done");
        const std::string left = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
            if (c.record) {
                const fs::path record = dir.path() / kPostsFolder / (id + ".decided");
                std::ofstream(record, std::ios::binary) << bytes;
                if (!fs::exists(record)) throw std::runtime_error("not left");
                if (c.shutLock) std::ofstream(dir.path() / kPostsFolder / (id + ".lock"));
                for (const auto& name : {id + ".decided", id + ".lock"})
                    if ((name.ends_with(".lock") ? c.shutLock : c.shutRecord) &&
                        ::chmod((dir.path() / kPostsFolder / name).c_str(), 0600) != 0)
                        throw std::runtime_error(name + " not shut");
            }
            if (c.mark) std::ofstream(dir.path() / kPostsFolder / "commit.cut");
        });
        ASSERT_EQ(left, "done");
        const std::string read = readT1As(dir.path(), kOwner, 3);
        EXPECT_TRUE(read.starts_with("before,;")) << read;
        const std::string forged = ".posts/" + id + ".decided, which is no record of a change this program left: " +
                                   userName(kMember) + ", who made it, may " + c.mayNot;
        EXPECT_EQ(countOf(read, forged), c.record ? 1u : 0u) << read;
        if (c.record) {
            EXPECT_TRUE(has(read, "Nothing of it was applied")) << read;
        }
        EXPECT_EQ(readT1As(dir.path(), kOwner), "before,;");
        EXPECT_EQ(testing::triedInChild(testing::asMemberOfNobodysGroup(kOwner),
                                        [&] { Database(dir.path()).applyPosts(lastTwo); }),
                  "done");
        EXPECT_EQ(rowsOf(dir / "T1.va1"), "before,;") << "T1 was written";
        EXPECT_EQ(rowsOf(dir / "T12.va1"), "after,new,new,;");
    }
}

// Her post over her T1..T12 (0640: the member may only read them) cut once
// its first group was written. In a sticky folder the member cannot remove
// its record or cut mark (.posts is sticky as its folder is), and her next
// read finishes the post. Where he made .posts first, its owner could remove
// any record there: her post over those tables is refused before anything is
// written. In a folder that is not sticky, where he removes both, her next
// read is refused, told which tables hold the post and which not: it is never
// read half saved without a word, nor where he puts a record of his own in
// its place, which is passed by.
TEST(PostFiles, APostsRecordRemovedByOneWhoMayNotWriteItsTablesIsNeverReadHalfSavedInSilence) {
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        bool memberMakesPosts;
        const char* herRead;  // after the member's removal: a read's rows, or what refused it
        bool removed;         // the member removed the record and the mark
        bool replaced = false;  // and put his own copy of the record in its place
    };
    const Case cases[] = {
        {"sticky folder, the superuser's", 03770, 0, false, "after,new,;", false},
        {"sticky folder, hers", 03770, kOwner, false, "after,new,;", false},
        {"sticky folder, .posts the member's", 03770, 0, true, "before,;", false},
        {"folder not sticky", 02770, 0, false, "it was written to T1, T10, T11, T12, T2, T3, T4, T5 and T6 and not to "
                                               "T7, T8 and T9, and its record", true},
        {"folder not sticky, the record replaced", 02770, 0, false, "it was written to T1, T10, T11, T12, T2, T3, T4, "
                                                                   "T5 and T6 and not to T7, T8 and T9, and its record",
         true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempFolder dir;
        if (!stickyDatabase(dir.path(), c.folderOwner, 0640, c.folderMode))
            GTEST_SKIP() << "files cannot be given away here";
        if (c.memberMakesPosts) {
            const std::string made = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
                Database(dir.path()).createTable("T13", {{"ID", ds::FieldType::Integer}});
            });
            if (made == "not set up") GTEST_SKIP() << "no second user here";
            ASSERT_EQ(made, "done");
        }
        const std::string cut = testing::triedInChild(testing::asMemberOfNobodysGroup(kOwner), [&] {
            Database::setCommitStageHook([](const std::string& s) {
                if (s == "committed 1") ::raise(SIGKILL);
            });
            Database(dir.path()).applyPosts(changeEveryTable(12));
        });
        if (cut == "not set up") GTEST_SKIP() << "no second user here";
        if (c.memberMakesPosts) {
            EXPECT_TRUE(has(cut, "its folder .posts belongs to " + userName(kMember) + ", who may not write table T1"))
                << cut;
            EXPECT_EQ(contents(dir.path(), 12), expected(12, false));
        } else {
            ASSERT_EQ(cut, "") << "her poster was killed once its first group was written";
        }
        std::string id;
        for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder))
            if (e.path().extension() == ".decided") id = e.path().stem().string();
        ASSERT_EQ(id.empty(), c.memberMakesPosts);
        const std::string removed = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
            const fs::path record = dir.path() / kPostsFolder / (id + ".decided");
            const std::string bytes = id.empty() ? std::string() : core::readFile(record);
            for (const std::string& name : {id + ".decided", std::string("commit.cut")})
                if (!id.empty() && ::unlink((dir.path() / kPostsFolder / name).c_str()) != 0)
                    throw std::runtime_error(name + ": " + std::strerror(errno));
            if (c.replaced) std::ofstream(record, std::ios::binary) << bytes;
        });
        if (!c.memberMakesPosts) {
            EXPECT_EQ(removed == "done", c.removed) << removed;
        }
        const std::string read = readT1As(dir.path(), kOwner);
        EXPECT_TRUE(has(read, c.herRead)) << read;
        if (c.removed) {
            EXPECT_TRUE(has(read, c.replaced ? "is gone: the file under its name now, " + userName(kMember) + "'s"
                                             : "is gone (another user or program removed it)"))
                << read;
            EXPECT_TRUE(has(read, "Until then it is not opened or read")) << read;
            EXPECT_TRUE(has(readT1As(dir.path(), kOwner), c.herRead)) << "told again, until it is put right";
        } else if (!c.memberMakesPosts) {
            EXPECT_EQ(contents(dir.path(), 12), expected(12, true));
        }
    }
}

// A member's post over T1..T12 (the owner's, 0660) is killed once its first
// group was written, in a folder the group shares (2770), in a sticky one of
// the owner's or the superuser's (3770). Then the tables are narrowed (0640),
// or the poster turns out to be outside the group (his process had it, the
// system lists him in another), or his write came from an access list naming
// him, though he is outside the tables' group. His
// post is saved in part, which its tables' marks tell, and the rest is
// written only where he may write it now: where he may not, every read is
// refused in words naming what is saved where and who made it, never told
// nothing of it was applied, and nothing more is written; once he may write
// those tables again, the owner's next read finishes it, all twelve.
// Nothing of it is applied again over a later change.
TEST(PostFiles, ACutPostSavedInPartIsFinishedOrRefusedWhateverItsPosterMayWriteNow) {
    enum class Since { Narrowed, PosterOutOfTheGroup, WriteFromAnAccessList };
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        Since since;
        const char* killedAt = "committed 1";
    };
    std::vector<Case> cases;
    for (const Since since : {Since::Narrowed, Since::PosterOutOfTheGroup, Since::WriteFromAnAccessList}) {
        cases.push_back({"2770", 02770, 0, since});
        cases.push_back({"3770, the owner's", 03770, kOwner, since});
        cases.push_back({"3770, the superuser's", 03770, 0, since});
    }
    // Decided, none of it written yet: its tables carry no mark, and his write is told from the list alone.
    cases.push_back({"3770, the owner's, cut once decided", 03770, kOwner, Since::WriteFromAnAccessList, "decided"});
    if (!testing::realMembersOfNobodysGroup()) GTEST_SKIP() << "no two users of nobody's group here";
    const std::string afterAll = "after,new,;";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.what) + ", since " + std::to_string(static_cast<int>(c.since)));
        testing::TempFolder dir;
        const bool fromList = c.since == Since::WriteFromAnAccessList;
        if (!stickyDatabase(dir.path(), c.folderOwner, fromList ? 0640 : 0660, c.folderMode))
            GTEST_SKIP() << "files cannot be given away here";
        const auto tables = [&](const std::function<bool(const fs::path&)>& each) {
            for (int t = 1; t <= 12; ++t)
                if (!each(dir / (testing::tableName(t) + ".va1"))) return false;
            return true;
        };
        if (fromList && !tables([](const fs::path& t) {
                return core::testing::giveAccessList(t, "u::rw-,u:1:rw-,g::r--,m::rw-,o::---");
            }))
            GTEST_SKIP() << "no access lists on this file system";
        // One outside the tables' group as the system lists him (his process had it as he posted),
        // whose write came from that group or from the list naming him.
        const uid_t poster = c.since == Since::Narrowed ? kListedMember : kMember;
        const std::string cut = testing::triedInChild(testing::asMemberOfNobodysGroup(poster), [&] {
            Database::setCommitStageHook([&](const std::string& s) {
                if (s == c.killedAt) ::raise(SIGKILL);
            });
            Database(dir.path()).applyPosts(changeEveryTable(12));
        });
        if (cut == "not set up") GTEST_SKIP() << "no second user here";
        ASSERT_EQ(cut, "") << "his poster was killed at " << c.killedAt;
        ASSERT_EQ(rowsOf(dir / "T1.va1"), std::string(c.killedAt) == "decided" ? "before,;" : afterAll);
        ASSERT_EQ(rowsOf(dir / "T7.va1"), "before,;");
        if (!fromList) {
            if (c.since == Since::Narrowed) {
                ASSERT_TRUE(tables([](const fs::path& t) { return ::chmod(t.c_str(), 0640) == 0; }));
            }
            for (const uid_t reader : {kOwner, testing::kSync}) {
                const std::string read = readT1As(dir.path(), reader);
                EXPECT_TRUE(has(read, "it was written to T1, T10, T11, T12, T2, T3, T4, T5 and T6 and not yet to T7, "
                                      "T8 and T9, and " + userName(poster) + ", who made it, may not write tables "
                                      "T7, T8 and T9 now"))
                    << read;
                EXPECT_FALSE(has(read, "Nothing of it was applied")) << read;
            }
            EXPECT_EQ(rowsOf(dir / "T7.va1"), "before,;") << "written for one who may not write it";
            // He may write them again: by the group's bits, or by an access list naming him.
            ASSERT_TRUE(tables([&](const fs::path& t) {
                return c.since == Since::Narrowed
                           ? ::chmod(t.c_str(), 0660) == 0
                           : core::testing::giveAccessList(t, "u::rw-,u:1:rw-,g::rw-,m::rw-,o::---");
            }));
        }
        EXPECT_EQ(readT1As(dir.path(), kOwner), afterAll);
        for (int t = 1; t <= 12; ++t) EXPECT_EQ(rowsOf(dir / (testing::tableName(t) + ".va1")), afterAll) << t;
        EXPECT_EQ(readT1As(dir.path(), testing::kSync), afterAll) << "a member reads it finished";

        EXPECT_EQ(testing::triedInChild(testing::asMemberOfNobodysGroup(kOwner),
                                        [&] { Database(dir.path()).execute("update T7 set V = 'later' where ID = 1"); }),
                  "done");
        EXPECT_EQ(readT1As(dir.path(), poster), afterAll);
        EXPECT_EQ(readT1As(dir.path(), kOwner), afterAll);
        EXPECT_EQ(rowsOf(dir / "T7.va1"), "later,new,;") << "the post applied again over a later change";
    }
}

// The record of a post cut once decided over the tables `his` (a row "his"
// added to each) and T1..T12 (row 1 of each "FORGED"). Named so that his come
// first, as its first group.
std::pair<std::string, std::string> aRecordOverHisTablesAndTheOwners(const std::vector<std::string>& his) {
    testing::TempFolder copy;
    makeTables(copy.path(), 12);
    std::vector<TablePost> posts;
    {
        Database db(copy.path());
        for (const auto& table : his) {
            if (!db.tableExists(table))
                db.createTable(table, {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
            posts.push_back({table, {"ID"}, {{Change::Kind::Insert, {"V"}, {Value("his")}, {}}}});
        }
    }
    for (int i = 1; i <= 12; ++i)
        if (std::find(his.begin(), his.end(), testing::tableName(i)) == his.end())
            posts.push_back({testing::tableName(i),
                             {"ID"},
                             {{Change::Kind::Update, {"V"}, {Value("FORGED")}, {Value(int64_t{1})}}}});
    return recordOfPostCutOnceDecided(copy.path(), posts);
}

// The owner's T1..T12 (0640: the member may only read them) in a folder the
// group shares (2770) or a sticky one (3770, hers or the superuser's). The
// member makes tables of his own there, plants a record of his whose first
// group is those tables and then T1..T12 (row 1 of each "FORGED"), and writes
// its mark, as the layer computes it, into his tables' headers; or into T1's
// in place of one of his, where T1 lets him write it by its bits or by an
// access list. The owner's next read, in process or through a query server
// running as her, writes none of the tables he may not write: it is refused
// in words naming what is saved, what is not and who made it, never "Nothing
// of it was applied".
TEST(PostFiles, AForgedPostMarkWritesNothingItsMakerMayNotWrite) {
    struct Case {
        const char* what;
        mode_t folderMode;
        uid_t folderOwner;
        bool t1 = false;          // T1 marked in place of his ninth table
        const char* list = "";    // T1's access list, where it lets him write it
        bool served = false;      // read through a query server
    };
    const Case cases[] = {
        {"his own tables, 2770", 02770, 0},
        {"his own tables, 3770, the owner's", 03770, kOwner},
        {"his own tables, 3770, the superuser's", 03770, 0},
        {"his own tables, 3770, the superuser's, through the query server", 03770, 0, false, "", true},
        {"T1 group-writable, 3770, the superuser's", 03770, 0, true},
        {"T1 writable through an access list, 3770, the owner's", 03770, kOwner, true,
         "u::rw-,u:1:rw-,g::r--,m::rw-,o::---"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> his;
        for (int i = 1; i <= (c.t1 ? 8 : 9); ++i) his.push_back("A" + std::to_string(i));
        if (c.t1) his.push_back("T1");
        const auto [id, bytes] = aRecordOverHisTablesAndTheOwners(his);
        ASSERT_FALSE(bytes.empty());
        testing::TempFolder dir;
        if (!stickyDatabase(dir.path(), c.folderOwner, 0640, c.folderMode)) GTEST_SKIP() << "files cannot be given away here";
        if (c.t1 && *c.list == '\0') {
            ASSERT_EQ(::chmod((dir / "T1.va1").c_str(), 0660), 0);
        }
        if (*c.list && !core::testing::giveAccessList(dir / "T1.va1", c.list))
            GTEST_SKIP() << "no access lists on this file system";
        const std::string posted = postOverTheLastTwoAs(dir.path(), kOwner);
        if (posted == "not set up") GTEST_SKIP() << "no second user here";
        ASSERT_EQ(posted, "done");
        const std::string left = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
            Database db(dir.path());
            for (const auto& table : his)
                if (!db.tableExists(table))
                    db.createTable(table, {{"ID", ds::FieldType::AutoInc}, {"V", ds::FieldType::String, 10}});
            std::ofstream(dir.path() / kPostsFolder / (id + ".decided"), std::ios::binary) << bytes;
            testing::writePostMark(dir.path(), his, post::postMark(::geteuid(), id));
        });
        ASSERT_EQ(left, "done");
        std::vector<std::string> rows;
        for (int i = 1; i <= 12; ++i) rows.push_back(rowsOf(dir / (testing::tableName(i) + ".va1")));

        std::string read;
        if (c.served) {
            read = testing::triedInChild(testing::asMemberOfNobodysGroup(kOwner), [&] {
                const QueryResponse answer = testing::ServedRoot(dir.path().parent_path())
                                                 .ask(dir.path().filename().string(), "select count(*) from T1");
                throw std::runtime_error(answer.status == QueryResponse::Status::Ok ? "answered" : answer.message);
            });
        } else {
            read = readT1As(dir.path(), kOwner);
        }
        for (int i = 1; i <= 12; ++i)
            EXPECT_EQ(rowsOf(dir / (testing::tableName(i) + ".va1")), rows[i - 1]) << "T" << i << " was written";
        const std::string saved = c.t1 ? "A1, A2, A3, A4, A5, A6, A7, A8 and T1" : "A1, A2, A3, A4, A5, A6, A7, A8 and A9";
        const std::string rest = c.t1 ? "T10, T11, T12, T2" : "T1, T10, T11, T12, T2";
        EXPECT_TRUE(has(read, "it was written to " + saved + " and not yet to " + rest)) << read;
        EXPECT_TRUE(has(read, userName(kMember) + ", who made it, may not write tables " + rest)) << read;
        EXPECT_FALSE(has(read, "Nothing of it was applied")) << read;
        EXPECT_TRUE(fs::exists(dir.path() / kPostsFolder / (id + ".decided"))) << "his record was removed";
    }
}

// T1..T12 (the owner's, 0660) in the superuser's sticky folder, the two
// numbers their headers keep for their user's program set by another
// program (7 and 1414874189). A member's post over all twelve, whole, or
// killed once decided or once its first group was written and finished by
// the owner's next read: every table holds the post, and those numbers still.
TEST(PostFiles, AnotherProgramsHeaderNumbersAreKeptThroughPostsCutPostsAndFinishes) {
    for (const char* killedAt : {"", "decided", "committed 1"}) {
        SCOPED_TRACE(std::string("killed at ") + killedAt);
        testing::TempFolder dir;
        if (!stickyDatabase(dir.path(), 0, 0660)) GTEST_SKIP() << "files cannot be given away here";
        std::vector<std::string> tables;
        for (int i = 1; i <= 12; ++i) tables.push_back(testing::tableName(i));
        testing::runInTableFiles(dir.path(), tables, "PRAGMA user_version = 7; PRAGMA application_id = 1414874189");
        const std::string posted = testing::triedInChild(testing::asMemberOfNobodysGroup(kListedMember), [&] {
            Database::setCommitStageHook([&](const std::string& s) {
                if (s == killedAt) ::raise(SIGKILL);
            });
            Database(dir.path()).applyPosts(changeEveryTable(12));
        });
        if (posted == "not set up") GTEST_SKIP() << "no second user here";
        ASSERT_EQ(posted, *killedAt ? "" : "done");
        EXPECT_EQ(readT1As(dir.path(), kOwner), "after,new,;");
        for (const auto& table : tables) {
            EXPECT_EQ(rowsOf(dir / (table + ".va1")), "after,new,;") << table;
            EXPECT_EQ(testing::headerNumbersOf(dir / (table + ".va1")), "7/1414874189") << table;
        }
    }
}

// A post cut once its first group was written, whose tables carry no mark of
// it, as an older build leaves them, in the superuser's sticky folder: the
// owner's read finishes it from its group markers, and though its record stays
// (the poster's), every group then carries its mark, so no later open writes
// any of it again over a change made since. Where an older build finished a
// post of this build's, its last group's tables carrying no mark beside a
// set marker, it is refused in words, never written twice.
TEST(PostFiles, AnOlderBuildsCutPostFinishedHereIsNeverWrittenAgain) {
    testing::TempFolder dir;
    if (!stickyDatabase(dir.path(), 0, 0660)) GTEST_SKIP() << "files cannot be given away here";
    const std::string cut = testing::triedInChild(testing::asMemberOfNobodysGroup(kListedMember), [&] {
        Database::setCommitStageHook([](const std::string& s) {
            if (s == "committed 1") ::raise(SIGKILL);
        });
        Database(dir.path()).applyPosts(changeEveryTable(12));
    });
    if (cut == "not set up") GTEST_SKIP() << "no second user here";
    ASSERT_EQ(cut, "");
    const auto unmark = [&](const std::vector<std::string>& tables) {
        testing::runInTableFiles(dir.path(), tables, std::string("DELETE FROM \"") + post::kMarkTable + "\"");
    };
    unmark({"T1", "T10", "T11", "T12", "T2", "T3", "T4", "T5", "T6"});
    const auto asOwner = testing::asMemberOfNobodysGroup(kOwner);
    EXPECT_EQ(readT1As(dir.path(), kOwner), "after,new,;");
    bool recordLeft = false;
    for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder))
        recordLeft = recordLeft || e.path().extension() == ".decided";
    ASSERT_TRUE(recordLeft) << "its record is left, the poster's";
    EXPECT_EQ(testing::triedInChild(asOwner,
                                    [&] { Database(dir.path()).execute("update T1 set V = 'later' where ID = 1"); }),
              "done");
    EXPECT_EQ(readT1As(dir.path(), kOwner), "later,new,;");
    for (int t = 2; t <= 12; ++t) EXPECT_EQ(rowsOf(dir / (testing::tableName(t) + ".va1")), "after,new,;") << t;

    unmark({"T7", "T8", "T9"});
    const std::string read = readT1As(dir.path(), kOwner);
    EXPECT_TRUE(has(read, "says its tables T7, T8 and T9 were written, but they carry no mark of it")) << read;
    for (int t = 2; t <= 12; ++t) EXPECT_EQ(rowsOf(dir / (testing::tableName(t) + ".va1")), "after,new,;") << t;
}

// The owner's T1..T12 (0640) in the superuser's sticky folder, where nothing
// was posted yet: a member who may only read them tries a post over them and
// is refused, naming the table and its owner; it makes nothing in the folder,
// so no ".posts" of his closes her posts over more than ten tables. Nor does
// an empty cut mark he leaves in hers.
TEST(PostFiles, AReadersRefusedPostMakesNothingAndHisFilesCloseNothingOfTheOwners) {
    testing::TempFolder dir;
    if (!stickyDatabase(dir.path(), 0, 0640)) GTEST_SKIP() << "files cannot be given away here";
    const auto before = testing::tableBytes(dir.path());
    const std::string refused = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember),
                                                      [&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
    if (refused == "not set up") GTEST_SKIP() << "no second user here";
    EXPECT_TRUE(has(refused, "Changes not saved: The table file T1.va1 of database '" + dir.path().string() +
                                 "' belongs to " + userName(kOwner) + ", and this user may not write it"))
        << refused;
    EXPECT_TRUE(testing::tableBytes(dir.path()) == before) << "the folder changed";
    EXPECT_FALSE(fs::exists(dir.path() / kPostsFolder));

    const auto asOwner = testing::asMemberOfNobodysGroup(kOwner);
    EXPECT_EQ(testing::triedInChild(asOwner, [&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    const std::string left = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
        std::ofstream(dir.path() / kPostsFolder / "commit.cut");
        if (!fs::exists(dir.path() / kPostsFolder / "commit.cut")) throw std::runtime_error("not left");
    });
    ASSERT_EQ(left, "done");
    EXPECT_EQ(testing::triedInChild(asOwner, [&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    EXPECT_EQ(readT1As(dir.path(), kOwner), "after,new,new,;");
}

// The lock file and group markers of a post over T1..T12 cut once its first
// group was written (g0 set, g1 not), without its record: their names and
// bytes, the lock file's note naming the tables.
std::vector<std::pair<std::string, std::string>> aCutPostsMarkers() {
    testing::TempFolder copy;
    makeTables(copy.path(), 12);
    std::vector<std::pair<std::string, std::string>> files;
    if (testing::cutPostAt(copy.path(), 12, "committed 1") != 9) return files;
    for (const auto& e : fs::directory_iterator(copy.path() / kPostsFolder)) {
        const std::string ext = e.path().extension().string();
        if (ext == ".lock" || ext == ".g0" || ext == ".g1")
            files.emplace_back(e.path().filename().string(), core::readFile(e.path()));
    }
    return files;
}

// The owner's T1..T12 (0640) in the superuser's sticky folder: a member who
// may only read them leaves in .posts the group markers of a post over them
// saved in part, whose record is gone, with the lock file's note naming them
// or with no note, or beside a record that cannot be read. They are no
// poster's: her reads go on, and nothing is written.
TEST(PostFiles, MarkersOfOneWhoMayNotWriteTheTablesCloseTheDatabaseToNoOne) {
    const auto planted = aCutPostsMarkers();
    ASSERT_EQ(planted.size(), 3u);
    struct Case {
        const char* what;
        bool note, record;
    };
    for (const Case c : {Case{"with the note", true, false}, Case{"no note", false, false},
                         Case{"an unreadable record", true, true}}) {
        SCOPED_TRACE(c.what);
        const bool note = c.note;
        testing::TempFolder dir;
        if (!stickyDatabase(dir.path(), 0, 0640)) GTEST_SKIP() << "files cannot be given away here";
        const std::string posted = postOverTheLastTwoAs(dir.path(), kOwner);
        if (posted == "not set up") GTEST_SKIP() << "no second user here";
        ASSERT_EQ(posted, "done");
        const std::string left = testing::triedInChild(testing::asMemberOfNobodysGroup(kMember), [&] {
            for (const auto& [name, bytes] : planted) {
                const fs::path file = dir.path() / kPostsFolder / name;
                std::ofstream(file, std::ios::binary) << (name.ends_with(".lock") && !note ? "" : bytes);
                if (::chmod(file.c_str(), 0660) != 0) throw std::runtime_error(name + " not left");
            }
            if (c.record) {
                const std::string id = fs::path(planted.front().first).stem().string();
                std::ofstream(dir.path() / kPostsFolder / (id + ".decided"), std::ios::binary) << "not a record";
            }
        });
        ASSERT_EQ(left, "done");
        EXPECT_EQ(readT1As(dir.path(), kOwner), "before,;");
        EXPECT_EQ(readT1As(dir.path(), kOwner), "before,;");
        for (int i = 1; i <= 10; ++i) EXPECT_EQ(rowsOf(dir / (testing::tableName(i) + ".va1")), "before,;") << i;
    }
}

// In a sticky folder (3770) a member's post over T1..T12 (the group's, 0660;
// the owner's, another member) is cut once its first group was written. The
// owner's read finishes it,
// though the folder keeps him from removing its files and mark: he then reads,
// writes and posts over two tables there as usual, and a post over twelve
// tables, which makes its own mark, is refused in words naming who left the
// mark, until its maker's next open removes what was left.
TEST(PostFiles, ACutPostInAStickyFolderIsFinishedByAnotherMemberWhoMayNotRemoveItsFiles) {
    testing::TempFolder dir;
    if (!stickyDatabase(dir.path(), 0, 0660)) GTEST_SKIP() << "files cannot be given away here";
    const auto asPoster = testing::asMemberOfNobodysGroup(kListedMember);
    const auto asOther = testing::asMemberOfNobodysGroup(kOwner);
    const std::string cut = testing::triedInChild(asPoster, [&] {
        Database::setCommitStageHook([](const std::string& s) {
            if (s == "committed 1") ::raise(SIGKILL);
        });
        Database(dir.path()).applyPosts(changeEveryTable(12));
    });
    if (cut == "not set up") GTEST_SKIP() << "no second user here";
    ASSERT_EQ(cut, "");
    EXPECT_EQ(readT1As(dir.path(), kOwner), "after,new,;");
    for (int i = 1; i <= 12; ++i) EXPECT_EQ(rowsOf(dir / (testing::tableName(i) + ".va1")), "after,new,;") << i;
    EXPECT_TRUE(fs::exists(dir.path() / kPostsFolder / "commit.cut")) << "the owner could remove the mark";
    const std::string worked = testing::triedInChild(asOther, [&] {
        Database db(dir.path());
        for (int i = 0; i < 20; ++i) db.query("select V from T12");
        db.execute("update T3 set V = 'x' where ID = 1");
        db.applyPosts(changeEveryTable(2));
    });
    EXPECT_EQ(worked, "done");
    const std::string twelve = testing::triedInChild(asOther, [&] { Database(dir.path()).applyPosts(changeEveryTable(12)); });
    EXPECT_TRUE(has(twelve, "the mark .posts/commit.cut, which " + userName(kListedMember) + " left")) << twelve;
    EXPECT_TRUE(has(twelve, "The next open of the database by " + userName(kListedMember) + " removes it")) << twelve;
    EXPECT_EQ(readT1As(dir.path(), kListedMember), "after,new,new,;");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir.path() / kPostsFolder))
        if (e.path().extension() == ".decided" || e.path().filename() == "commit.cut") left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{});
    EXPECT_EQ(testing::triedInChild(asOther, [&] { Database(dir.path()).applyPosts(changeEveryTable(12)); }), "done");
    EXPECT_EQ(rowsOf(dir / "T12.va1"), "after,new,new,;");
}

// Whether the file locks of a database's file system reach other computers is
// read from its mount (the last one of its device): NFS with local locks keeps
// them on this computer only.
TEST(PostFiles, LocksHeldOnThisComputerOnlyAreToldFromTheMountTable) {
    testing::TempFolder dir;
    struct stat st {};
    ASSERT_EQ(::stat(dir.path().c_str(), &st), 0);
    const std::string device = std::to_string(major(st.st_dev)) + ":" + std::to_string(minor(st.st_dev));
    struct Case {
        const char* type;
        const char* options;
        const char* said;
    };
    const Case cases[] = {
        {"nfs4", "rw,vers=4.2,local_lock=none,addr=10.0.0.1", ""},
        {"nfs4", "rw,vers=4.2,local_lock=flock,addr=10.0.0.1", "nfs4 (srv:/export) mounted with local_lock=flock"},
        {"nfs", "rw,vers=3,local_lock=all,nolock", "nfs (srv:/export) mounted with local_lock=all"},
        {"nfs", "rw,vers=3,nolock", "nfs (srv:/export) mounted with nolock"},
        {"nfs4", "rw,vers=4.2,local_lock=posix", "nfs4 (srv:/export) mounted with local_lock=posix"},
        {"ext4", "rw,local_lock=flock", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.options);
        std::istringstream table("1 0 0:1 / / rw - rootfs rootfs rw\n"
                                 "36 1 " + device + " / /old rw,relatime - ext4 /dev/sdb1 rw\n"
                                 "37 1 " + device + " / /mnt rw,relatime shared:7 - " + c.type + " srv:/export " +
                                 c.options + "\n");
        const auto mount = mountHolding(dir.path(), table);
        ASSERT_TRUE(mount.has_value());
        EXPECT_EQ(mount->type, c.type);
        EXPECT_EQ(locksHeldOnThisComputerOnly(*mount), c.said);
    }
}

// Every writer on a disk that fills at each point of its write (a post's
// record too), with less and less room short of what it needs: told what
// happened in words that name the database and say what to do, never in the
// engine's or the system's bare words; and the tables, once room is freed,
// hold the change whole where it was saved and none of it where it was not.
TEST(PostFiles, AFullDiskIsSaidNamingTheDatabaseAndWhatToDo) {
    testing::TempFolder disk;
    const fs::path folder = disk.path() / "hotel";
    struct Writer {
        const char* name;
        int tables;
        std::function<void(Database&)> write;
    };
    const Writer writers[] = {
        {"a post over twelve tables", 12, [](Database& db) { db.applyPosts(changeEveryTable(12)); }},
        {"a post over two tables", 2, [](Database& db) { db.applyPosts(changeEveryTable(2)); }},
        {"a post over one table", 1, [](Database& db) { db.applyPosts(changeEveryTable(1)); }},
        {"applyChanges", 1, [](Database& db) { db.applyChanges("T1", {"ID"}, changeEveryTable(1).front().changes); }},
        {"a statement", 1, [](Database& db) { db.execute("insert into T1 (V) select V || 'x' from T1"); }},
        {"an insert", 1,
         [](Database& db) {
             auto ins = db.inserter("T1", {"V"});
             ins.add({"new"});
             ins.commit();
         }},
        {"a table's edit", 1,
         [](Database& db) {
             Table table(db.folder(), "T1");
             table.open();
             table.append();
             table.fieldByName("V").setValue("new");
             table.post();
         }},
    };
    const std::string outcome = testing::triedInChild(
        [&] {
            return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", disk.path().c_str(), "tmpfs", 0, "size=2m") == 0;
        },
        [&] {
            std::string wrong;
            for (const auto& w : writers) {
                int failed = 0;
                std::string said;
                for (off_t room = 0; said != "done"; room += 4096) {
                    if (room > 1024 * 1024) {
                        wrong += std::string(w.name) + ": not saved with 1 MB free\n";
                        break;
                    }
                    fs::remove_all(folder);
                    fs::create_directory(folder);
                    makeTables(folder, w.tables);
                    if (!leaveRoom(folder, room)) throw std::runtime_error("no room could be left");
                    {
                        Database db(folder);
                        said = tried([&] { w.write(db); });
                    }
                    fs::remove(disk.path() / "filler");
                    const std::string in = contents(folder, w.tables);
                    const std::string where = std::string(w.name) + ", " + std::to_string(room / 1024) + " KB free: ";
                    // A post decided before the disk filled is saved, and finished once there is room.
                    const bool saved = said == "done" || has(said, " is saved, ");
                    if (said != "done") ++failed;
                    if (said != "done" &&
                        (!has(said, "'" + folder.string() + "'") || !has(said, "is full") ||
                         !has(said, saved ? "Do not make the change again" : "Free some space") ||
                         has(said, "database or disk is full") || has(said, "No space left")))
                        wrong += where + said + "\n";
                    if (w.tables > 1 && in != expected(w.tables, saved))
                        wrong += where + "the tables hold: " + in + "\n";
                }
                if (failed == 0) wrong += std::string(w.name) + ": never met a full disk\n";
            }
            if (!wrong.empty()) throw std::runtime_error(wrong);
        });
    if (outcome == "not set up") GTEST_SKIP() << "no mount namespace here";
    EXPECT_EQ(outcome, "done");
}

}  // namespace
}  // namespace sql
