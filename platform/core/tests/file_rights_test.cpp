#include "platform/core/file_rights.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/testing/access_list.h"

namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;  // of the group 65534 alone
constexpr uid_t kDaemon = 1;      // of the group 1 alone

struct Folder {
    fs::path path = fs::temp_directory_path() / ("core_file_rights_" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

// A plain file of `owner` and `group` with `mode`, and the access list
// `list` where one is given; false where the list cannot be given here.
bool fileOf(const fs::path& file, uid_t owner, gid_t group, mode_t mode, const std::string& list = {}) {
    fs::remove(file);
    std::ofstream(file) << "rows";
    return ::chown(file.c_str(), owner, group) == 0 && ::chmod(file.c_str(), mode) == 0 &&
           (list.empty() || core::testing::giveAccessList(file, list));
}

}  // namespace

// Who may read or write a file, as the system decides it: the owner's bits
// for its owner, the group's for a member, else the others'; where the file
// has an access list, a user it names and the groups it names or the
// file's own, under its mask, whatever the group's bits show.
TEST(FileRights, LetsInWhomTheSystemLetsIn) {
    if (::geteuid() != 0) GTEST_SKIP() << "files cannot be given away here";
    struct Case {
        const char* what;
        uid_t owner;
        mode_t mode;
        const char* list;
        uid_t user;
        bool reads, writes;
    };
    const Case cases[] = {
        {"a member who may only read it", 0, 0640, "", kNobody, true, false},
        {"a member who may write it", 0, 0660, "", kNobody, true, true},
        {"a member whose group may not write it, though others may", 0, 0642, "", kNobody, true, false},
        {"an outsider, where others may write it", 0, 0662, "", kDaemon, false, true},
        {"an outsider, where others may not", 0, 0664, "", kDaemon, true, false},
        {"its owner", kDaemon, 0600, "", kDaemon, true, true},
        {"its owner, who keeps it read-only", kDaemon, 0466, "", kDaemon, true, false},
        {"the superuser", kDaemon, 0400, "", 0, true, true},
        // Its bits show the mask (0660): the group's own entry lets its members only read.
        {"a member, where the list gives an outsider's group write", 0, 0640, "u::rw-,g::r--,g:1:rw-,m::rw-,o::---",
         kNobody, true, false},
        {"an outsider whose group the list gives write", 0, 0640, "u::rw-,g::r--,g:1:rw-,m::rw-,o::---", kDaemon, true,
         true},
        {"an outsider the list names", 0, 0640, "u::rw-,u:1:rw-,g::r--,m::rw-,o::---", kDaemon, true, true},
        {"a member the list names, its mask short of write", 0, 0640, "u::rw-,u:65534:rw-,g::r--,m::r--,o::---",
         kNobody, true, false},
        {"a member the list names with nothing, beside his group's read", 0, 0640,
         "u::rw-,u:65534:---,g::r--,m::rw-,o::r--", kNobody, false, false},
        {"an outsider the list does not name", 0, 0640, "u::rw-,u:65534:rw-,g::r--,m::rw-,o::r--", kDaemon, true,
         false},
        {"its owner, whom the list names too", kDaemon, 0640, "u::r--,u:1:rw-,g::r--,m::rw-,o::---", kDaemon, true,
         false},
    };
    Folder dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path table = dir.path / "T.DBF";
        if (!fileOf(table, c.owner, 65534, c.mode, c.list)) GTEST_SKIP() << "no access lists on this file system";
        const auto grant = core::FileGrant::of(table);
        ASSERT_TRUE(grant.has_value());
        EXPECT_EQ(grant->lets(c.user, core::Access::Read), c.reads);
        EXPECT_EQ(grant->lets(c.user, core::Access::Write), c.writes);
        fs::path made = dir.path / "T.DBF.list";
        ASSERT_TRUE(fileOf(made, c.user, 0, 0600));
        EXPECT_EQ(core::ownerMayWrite(made, table), c.writes);
    }
}

// A user the system does not list in the table's group, whom a file of
// theirs shows a member: the group's bits, never the others'.
TEST(FileRights, AGroupAFileShowsCountsAsTheUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "files cannot be given away here";
    Folder dir;
    const fs::path table = dir.path / "T.DBF";
    const auto lets = [&](mode_t mode, const std::vector<gid_t>& shown) {
        EXPECT_TRUE(fileOf(table, 0, 65534, mode));
        return core::FileGrant::of(table)->lets(kDaemon, core::Access::Write, shown);
    };
    EXPECT_TRUE(lets(0660, {65534}));
    EXPECT_FALSE(lets(0642, {65534}));
    EXPECT_FALSE(lets(0660, {1}));
}

// The status another call looked at lends the file's access list only while
// the name still holds that file: one put there since lends it none.
TEST(FileRights, AFileSwappedInLendsNoAccessList) {
    if (::geteuid() != 0) GTEST_SKIP() << "files cannot be given away here";
    Folder dir;
    const fs::path table = dir.path / "T.DBF";
    if (!fileOf(table, 0, 65534, 0640, "u::rw-,g::r--,g:1:rw-,m::rw-,o::---"))
        GTEST_SKIP() << "no access lists on this file system";
    struct stat st {};
    ASSERT_EQ(::lstat(table.c_str(), &st), 0);
    EXPECT_TRUE(core::FileGrant::of(table, st).lets(kDaemon, core::Access::Write));
    ASSERT_TRUE(fileOf(dir.path / "other", 0, 65534, 0640, "u::rw-,g::r--,g:1:rw-,m::rw-,o::---"));
    fs::rename(dir.path / "other", table);
    EXPECT_FALSE(core::FileGrant::of(table, st).lets(kDaemon, core::Access::Write));
    EXPECT_FALSE(core::FileGrant::of(table, st).lets(kNobody, core::Access::Read));
}

TEST(FileRights, TrustsNoFileThatIsNotAPlainFile) {
    Folder dir;
    std::ofstream(dir.path / "T.DBF") << "x";
    std::ofstream(dir.path / "T.DBF.list") << "x";
    fs::create_symlink(dir.path / "T.DBF.list", dir.path / "link");
    EXPECT_TRUE(core::ownerMayWrite(dir.path / "T.DBF.list", dir.path / "T.DBF"));
    EXPECT_FALSE(core::ownerMayWrite(dir.path / "link", dir.path / "T.DBF"));
    EXPECT_FALSE(core::ownerMayWrite(dir.path / "T.DBF.list", dir.path / "missing"));
}
