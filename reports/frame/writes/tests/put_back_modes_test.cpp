// The modes of a table's copies and of its files put back from them: in a
// folder others may list, a user outside its group, opening each new file
// there as it appears, reads nothing of a table that shuts him out; in a
// sticky folder its group shares, they keep the table's bits.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/core/files.h"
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
    core::writeFileAtomically(dbf, std::string(141'534, 'r'));
    core::writeFileAtomically(fpt, std::string(8'192, 'm'));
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
    core::writeFileAtomically(dbf, "old records");
    core::writeFileAtomically(fpt, "old memos");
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

}  // namespace
