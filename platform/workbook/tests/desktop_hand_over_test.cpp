#include "platform/workbook/desktop_hand_over.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/core/files.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

TEST(DesktopHandOver, AnswersWhetherTheOpenerTookTheFile) {
    const fs::path dir = fs::temp_directory_path() / ("handover-test-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // An opener that notes its argument, to show the name arrives whole.
    const fs::path opener = dir / "opener.sh";
    std::ofstream(opener) << "#!/bin/sh\nprintf '%s' \"$1\" > \"" << (dir / "got").string() << "\"\n";
    fs::permissions(opener, fs::perms::owner_all);
    const fs::path book = dir / "Book 1; rm -rf $HOME.xlsx";

    EXPECT_TRUE(DesktopHandOver(opener.string()).open(book));
    EXPECT_EQ(core::readFile(dir / "got"), book.string());
    EXPECT_FALSE(DesktopHandOver("false").open(book));
    EXPECT_FALSE(DesktopHandOver("no-such-opener-anywhere").open(book));
    // An opener still running when patience ends counts as having taken it.
    const fs::path slow = dir / "slow.sh";
    std::ofstream(slow) << "#!/bin/sh\nsleep 1\n";
    fs::permissions(slow, fs::perms::owner_all);
    EXPECT_TRUE(DesktopHandOver(slow.string(), std::chrono::milliseconds(50)).open(book));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace wb
