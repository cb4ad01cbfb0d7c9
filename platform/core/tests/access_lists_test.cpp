// Files made beside a table, or put in its place, keep whom its access list
// lets in and whom it shuts out, checked by real opens as those users: a
// list's bits show its mask, so a file given the bits alone lets every
// member of the group write what they may only read, and shuts out a user
// the list names.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/core/files.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/testing/access_list.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("core_access_lists_" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

// The file made at `name` with `modes`, as the program makes a lock or list beside a table.
void makeWith(const fs::path& name, const core::FolderFileModes& modes) {
    const int fd = core::makePlainFile(name, O_RDWR, modes);
    ASSERT_GE(fd, 0) << name;
    ::close(fd);
}

}  // namespace

// Every way a file is made beside a table or put in its place, one after
// another on the same table, as root: of root's, or of another user's, whom
// the list then names with the owner's bits, so he keeps them.
TEST(AccessLists, FilesMadeBesideATableOrInItsPlaceLetInWhomItLetsIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    struct Case {
        core::testing::ListedTable table;
        uid_t owner;
        const char* opens;
    };
    std::vector<Case> cases;
    for (const auto& table : core::testing::listedTables()) cases.push_back({table, 0, table.opens});
    cases.push_back({core::testing::listedTables().front(), 65534, "nobody rw, daemon rw"});
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.table.what) + (c.owner != 0 ? ", the table nobody's" : ""));
        Folder dir;
        const fs::path table = dir.path / "T.DBF", index = dir.path / "T.CDX";
        std::ofstream(table) << "records";
        if (!c.table.give(dir.path, {table})) GTEST_SKIP() << "no access lists on this file system";
        ASSERT_EQ(::chown(table.c_str(), c.owner, c.table.group), 0);
        const auto opens = core::testing::whoOpens(table);
        if (!opens) GTEST_SKIP() << "no other user can be played here";
        ASSERT_EQ(*opens, c.opens);
        const std::vector<std::pair<const char*, std::function<fs::path()>>> ways = {
            {"a lock beside it",
             [&] {
                 makeWith(dir.path / "T.DBF.copies.lock", core::besideFileModes(table));
                 return dir.path / "T.DBF.copies.lock";
             }},
            {"a new index",
             [&] {
                 (void)core::writeFileAtomically(index, "keys", "the index", core::NewFileModes::Folder, table);
                 return index;
             }},
            {"an index written over it",
             [&] {
                 (void)core::writeFileAtomically(index, "keys again", "the index", core::NewFileModes::Folder, table);
                 return index;
             }},
            {"the table put back", [&] {
                 (void)core::writeFileAtomically(table, "put back");
                 return table;
             }},
        };
        for (const auto& [way, make] : ways) {
            SCOPED_TRACE(way);
            EXPECT_EQ(core::testing::whoOpens(make()).value_or("?"), c.opens);
        }
    }
}

// A file holding what two tables hold (a post's over both) lets each user
// no more than both tables do: the first's list giving a user outside the
// group write and the group read, the other's as each case has it.
TEST(AccessLists, AFileHoldingWhatTwoTablesHoldLetsNoOneMoreThanEither) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    struct Case {
        const char* what;
        gid_t group;
        mode_t mode;
        const char* list;
        const char* opens;  // the file holding what both hold
    };
    const Case cases[] = {
        {"the other 0660 without a list", 65534, 0660, "", "nobody r-, daemon --"},
        {"the other's list giving the outsider read, the group write", 65534, 0660,
         "u::rw-,u:1:r--,g::rw-,m::rw-,o::---", "nobody r-, daemon r-"},
        {"the other of root's group, its list giving the member read", 0, 0600, "u::rw-,u:65534:r--,g::---,m::r--,o::---",
         "nobody r-, daemon --"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Folder dir;
        const fs::path first = dir.path / "T1.DBF", second = dir.path / "T2.DBF", made = dir.path / "post";
        std::ofstream(first) << "one";
        std::ofstream(second) << "two";
        if (!core::testing::listedTables().front().give(dir.path, {first})) GTEST_SKIP() << "no access lists here";
        ASSERT_EQ(::chown(second.c_str(), 0, c.group), 0);
        ASSERT_EQ(::chmod(second.c_str(), c.mode), 0);
        ASSERT_TRUE(!*c.list || core::testing::giveAccessList(second, c.list));
        const core::FolderFileModes folder = core::folderFileModes(dir.path);
        makeWith(made, core::narrowest(core::heldFileModes(first, folder), core::heldFileModes(second, folder)));
        const auto opens = core::testing::whoOpens(made);
        if (!opens) GTEST_SKIP() << "no other user can be played here";
        EXPECT_EQ(*opens, c.opens);
    }
}

// A folder's default list, which every file made there takes as it is made,
// lets in users a table without a list beside which a file is made shuts
// out: the file is the table's, bits alone. A file of the folder's own takes
// the default list as the system gives it.
TEST(AccessLists, AFolderDefaultListOpensNoFileMadeBesideATableWithout) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    Folder dir;
    const fs::path table = dir.path / "T.DBF";
    std::ofstream(table) << "records";
    ASSERT_EQ(::chown(dir.path.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(dir.path.c_str(), 02771), 0);
    ASSERT_EQ(::chown(table.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chmod(table.c_str(), 0640), 0);
    if (!core::testing::giveDefaultList(dir.path, "u::rwx,u:1:rwx,g::r-x,m::rwx,o::---"))
        GTEST_SKIP() << "no access lists on this file system";
    makeWith(dir.path / "T.DBF.copies.lock", core::besideFileModes(table));
    makeWith(dir.path / "NEW.DBF", core::folderFileModes(dir.path));
    const int system = ::open((dir.path / "SYSTEM.DBF").c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0660);
    ASSERT_GE(system, 0);
    ::close(system);
    const auto opens = core::testing::whoOpens(table);
    if (!opens) GTEST_SKIP() << "no other user can be played here";
    EXPECT_EQ(*opens, "nobody r-, daemon --");
    EXPECT_EQ(core::testing::whoOpens(dir.path / "T.DBF.copies.lock"), opens);
    EXPECT_EQ(core::testing::whoOpens(dir.path / "SYSTEM.DBF"), "nobody r-, daemon rw");
    EXPECT_EQ(core::testing::whoOpens(dir.path / "NEW.DBF"), "nobody r-, daemon rw");
}
