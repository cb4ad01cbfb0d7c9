// A table's files put back from their copies in a folder others may list: a
// user outside its group, opening each new file there as it appears, reads
// nothing of a table that shuts him out.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/core/files.h"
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

}  // namespace
