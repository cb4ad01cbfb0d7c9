// The modes of a table's copies and of its files put back from them: in a
// folder others may list, a user outside its group, opening each new file
// there as it appears, reads nothing of a table that shuts him out; in a
// sticky folder its group shares, they keep the table's bits.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/testing/access_list.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/held_modes.h"
#include "platform/core/testing/outsider_watch.h"
#include "reports/frame/writes/table_file_copies.h"

namespace {

namespace fs = std::filesystem;

TEST(PutBack, AFilePutBackIsNeverOpenToOneTheTableShutsOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a user the table shuts out needs the superuser";
    const fs::path folder = fs::temp_directory_path() / ("put-back-outsider-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path dbf = folder / "AUTH_TOT.DBF", fpt = folder / "AUTH_TOT.FPT";
    (void)core::writeFileAtomically(dbf, std::string(141'534, 'r'));
    (void)core::writeFileAtomically(fpt, std::string(8'192, 'm'));
    ASSERT_TRUE((core::testing::NarrowTable{02775, 0, 0660, false}.give(folder, {dbf, fpt})));
    const mode_t umask = ::umask(022);
    std::string seen;
    {
        core::testing::OutsiderWatch outsider(folder);
        if (outsider.ready()) {
            for (int i = 0; i < 20; ++i) {
                reports::TableFileCopies copies(dbf, ".variance-copy");
                ::truncate(dbf.c_str(), 100);  // the run's write, stopped half way
                copies.restore();
            }
        }
        seen = outsider.ready() ? outsider.read() : "not played";
    }
    ::umask(umask);
    const std::string wider = core::testing::widerThan(dbf, fpt), size = std::to_string(fs::file_size(dbf));
    fs::remove_all(folder);
    if (seen == "not played") GTEST_SKIP() << "no user here outside a folder's group";
    EXPECT_EQ(seen, "");
    EXPECT_EQ(wider, "");
    EXPECT_EQ(size, "141534") << "put back whole";
}

// A run that removed the memo file, cut off in a sticky folder its group
// shares (3775, whose own new files lack group write): its copies and list
// take the 0660 table's bits, and so does the memo file put back from its copy.
TEST(PutBack, InAStickyGroupFolderTheCopiesAndWhatIsPutBackKeepTheTablesBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs the superuser";
    constexpr gid_t kMembers = 65534;
    const fs::path folder = fs::temp_directory_path() / ("put-back-sticky-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const fs::path dbf = folder / "APPT2.DBF", fpt = folder / "APPT2.FPT";
    (void)core::writeFileAtomically(dbf, "old records");
    (void)core::writeFileAtomically(fpt, "old memos");
    ASSERT_TRUE((core::testing::NarrowTable{03775, kMembers, 0660, true}.give(folder, {dbf, fpt})));
    const std::string suffix = ".test-copy";
    core::testing::ChildProcess run([&] {
        ::umask(022);
        new reports::TableFileCopies(dbf, suffix);  // never destroyed: the run dies
        fs::remove(fpt);
    });
    ASSERT_EQ(run.wait(), 0);
    const auto modes = [](const fs::path& file) {
        struct stat st {};
        if (::lstat(file.c_str(), &st) != 0) return std::string("missing");
        char text[32];
        std::snprintf(text, sizeof text, "%04o %u", static_cast<unsigned>(st.st_mode & 07777),
                      static_cast<unsigned>(st.st_gid));
        return std::string(text);
    };
    const std::string table = modes(dbf);
    EXPECT_EQ(table, "0660 65534");
    for (const char* left : {"APPT2.DBF.test-copy", "APPT2.FPT.test-copy", "APPT2.DBF.test-copy.list"})
        EXPECT_EQ(modes(folder / left), table) << left;
    core::testing::ChildProcess putBack([&] {
        ::umask(022);
        reports::TableFileCopies::recoverBeforeReading(folder, "APPT2.DBF", suffix);
    });
    ASSERT_EQ(putBack.wait(), 0);
    EXPECT_EQ(core::readFile(fpt), "old memos");
    EXPECT_EQ(modes(fpt), table);
    fs::remove_all(folder);
}

// A run cut off on a table with an access list (a user outside the group may
// write, the group only read; or of the owner's group, a member may read),
// having removed the memo file and written half the table: its copies and
// list, and the files put back from them, let every user open them as the
// table did, by real opens as them.
TEST(PutBack, TheCopiesAndWhatIsPutBackKeepTheTablesAccessList) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    for (const auto& c : core::testing::listedTables()) {
        SCOPED_TRACE(c.what);
        const fs::path folder = fs::temp_directory_path() / ("put-back-list-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        const fs::path dbf = folder / "APPT2.DBF", fpt = folder / "APPT2.FPT";
        (void)core::writeFileAtomically(dbf, "old records");
        (void)core::writeFileAtomically(fpt, "old memos");
        if (!c.give(folder, {dbf, fpt})) GTEST_SKIP() << "no access lists on this file system";
        if (!core::testing::whoOpens(dbf)) GTEST_SKIP() << "no other user can be played here";
        const std::string suffix = ".test-copy";
        core::testing::ChildProcess run([&] {
            new reports::TableFileCopies(dbf, suffix);  // never destroyed: the run dies
            fs::remove(fpt);
            fs::resize_file(dbf, 4);
        });
        ASSERT_EQ(run.wait(), 0);
        for (const char* left : {"APPT2.DBF.test-copy", "APPT2.FPT.test-copy", "APPT2.DBF.test-copy.list"})
            EXPECT_EQ(core::testing::whoOpens(folder / left), c.opens) << left;
        reports::TableFileCopies::recoverBeforeReading(folder, "APPT2.DBF", suffix);
        EXPECT_EQ(core::readFile(dbf), "old records");
        EXPECT_EQ(core::readFile(fpt), "old memos");
        for (const fs::path& file : {dbf, fpt}) EXPECT_EQ(core::testing::whoOpens(file), c.opens) << file.filename();
        fs::remove_all(folder);
    }
}

// A member's run cut off in a folder anyone may write (0777, which gives its
// new files no group of its own), on a table of the members' group. A user
// outside that group reads the table: a file he put in its place would be of
// his group, giving him write and its members only what others may. So he
// writes it over in place where the table lets him (0666), and where it does
// not (0664) he puts nothing back and is told who can; either way the table
// keeps its group, and a member's read puts back what is left.
TEST(PutBack, APutBackByAUserOutsideTheTablesGroupKeepsItsGroup) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing users of two groups needs the superuser";
    constexpr gid_t kMembers = 65534;
    constexpr uid_t kMember = 65534, kOutsider = 2;  // "nobody" in the members' group, "bin" in his own
    constexpr gid_t kOutsidersGroup = 2;
    for (const mode_t mode : {mode_t(0664), mode_t(0666)}) {
        SCOPED_TRACE(mode == 0664 ? "a table he may only read" : "a table he may write");
        const fs::path folder = fs::temp_directory_path() / ("put-back-group-" + std::to_string(::getpid()));
        fs::remove_all(folder);
        fs::create_directories(folder);
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
        const fs::path dbf = folder / "APPT2.DBF", fpt = folder / "APPT2.FPT";
        (void)core::writeFileAtomically(dbf, "old records");
        (void)core::writeFileAtomically(fpt, "old memos");
        for (const fs::path& file : {dbf, fpt}) {
            ASSERT_EQ(::chown(file.c_str(), 0, kMembers), 0);
            ASSERT_EQ(::chmod(file.c_str(), mode), 0);
        }
        const std::string suffix = ".test-copy";
        const auto as = [&](uid_t uid, gid_t group, const std::function<void()>& work) {
            return core::testing::asUser(uid, {group}, [&] {
                       try {
                           work();
                           return std::string("done");
                       } catch (const std::exception& e) {
                           return std::string(e.what());
                       }
                   }).value_or("not played");
        };
        ASSERT_EQ(as(kMember, kMembers,
                     [&] {
                         new reports::TableFileCopies(dbf, suffix);  // never destroyed: the run is cut off
                         const int fd = ::open(dbf.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);  // written in place
                         if (fd < 0 || ::write(fd, "half", 4) != 4) throw std::runtime_error("not written");
                         ::close(fd);
                     }),
                  "done");
        const auto group = [](const fs::path& file) {
            struct stat st {};
            return ::lstat(file.c_str(), &st) == 0 ? st.st_gid : gid_t(-1);
        };
        ASSERT_EQ(group(dbf), kMembers);
        const std::string outsiders = as(kOutsider, kOutsidersGroup, [&] {
            reports::TableFileCopies::recoverBeforeReading(folder, "APPT2.DBF", suffix);
        });
        EXPECT_EQ(group(dbf), kMembers);
        EXPECT_EQ(group(fpt), kMembers);
        if (mode == 0666) {
            EXPECT_EQ(outsiders, "done");
            EXPECT_EQ(core::readFile(dbf), "old records");
        } else {
            EXPECT_NE(outsiders.find("APPT2.DBF is of " + core::groupName(kMembers) + ", which " +
                                     core::userName(kOutsider) + " is not in"),
                      std::string::npos) << outsiders;
            EXPECT_EQ(core::readFile(dbf), "half") << "left for a member";
            EXPECT_EQ(as(kMember, kMembers,
                         [&] { reports::TableFileCopies::recoverBeforeReading(folder, "APPT2.DBF", suffix); }),
                      "done");
            EXPECT_EQ(core::readFile(dbf), "old records");
            EXPECT_EQ(group(dbf), kMembers);
        }
        EXPECT_EQ(core::readFile(fpt), "old memos");
        fs::remove_all(folder);
    }
}

}  // namespace
