#include "platform/workbook/desktop_hand_over.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <vector>

#include "platform/core/files.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

class HandOverTest : public testing::Test {
protected:
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
    const fs::path dir = fs::temp_directory_path() / ("handover-test-" + std::to_string(::getpid()));
    const fs::path book = dir / "Book 1; rm -rf $HOME.xlsx";
};

TEST_F(HandOverTest, AnswersWhetherTheOpenerTookTheFile) {
    using namespace std::chrono_literals;
    // An opener that notes its argument, to show the name arrives whole.
    const fs::path opener = script(dir, "opener.sh", "printf '%s' \"$1\" > \"" + (dir / "got").string() + "\"");
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, "").open(book));
    EXPECT_EQ(core::readFile(dir / "got"), book.string());
    EXPECT_FALSE(DesktopHandOver("false", 5s, "").open(book));
    EXPECT_FALSE(DesktopHandOver("no-such-opener-anywhere", 5s, "").open(book));

    // Whether any program is registered for .xlsx is asked first.
    const fs::path none = script(dir, "none.sh", "exit 0");
    const fs::path calc = script(dir, "calc.sh", "echo calc.desktop");
    EXPECT_FALSE(DesktopHandOver(opener.string(), 5s, none.string()).open(book));
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, calc.string()).open(book));
    // A query that cannot run leaves the answer to the opener.
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, "no-such-query-anywhere").open(book));
}

TEST_F(HandOverTest, AnOpenerThatFailsLateIsReported) {
    using namespace std::chrono_literals;
    std::mutex m;
    std::condition_variable cv;
    std::vector<fs::path> failed;
    auto watch = [&](DesktopHandOver& h) {
        h.setLateFailure([&](const fs::path& f) {
            std::lock_guard lock(m);
            failed.push_back(f);
            cv.notify_all();
        });
    };
    // Still running when patience ends: taken for now, and a failure at 3 s is reported.
    DesktopHandOver failsLate(script(dir, "late.sh", "sleep 3; exit 3").string(), 50ms, "");
    watch(failsLate);
    EXPECT_TRUE(failsLate.open(book));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return !failed.empty(); }));
        EXPECT_EQ(failed, std::vector<fs::path>{book});
    }
    // One that ends well later reports nothing.
    failed.clear();
    DesktopHandOver endsWell(script(dir, "fine.sh", "sleep 1; exit 0").string(), 50ms, "");
    watch(endsWell);
    EXPECT_TRUE(endsWell.open(book));
    std::unique_lock lock(m);
    EXPECT_FALSE(cv.wait_for(lock, 2s, [&] { return !failed.empty(); }));
}

}  // namespace
}  // namespace wb
