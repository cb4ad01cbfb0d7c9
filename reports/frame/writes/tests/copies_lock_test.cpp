// The copies' lock when its file is removed or replaced under a try: once is a
// holder letting go and is tried again at once; under every try it is tried at
// the pace of a wait, and refused with a message when the wait is over.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <random>

#include "platform/core/files.h"
#include "reports/frame/writes/copies_lock.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using reports::CopiesLock;

struct ReplacedUnderTries {
    explicit ReplacedUnderTries(int times) {
        CopiesLock::setLockWonCheck([this, times](const fs::path& file) {
            if (++tries > times) return;
            const fs::path fresh = file.string() + ".fresh";
            (void)core::writeFileAtomically(fresh, "");
            fs::rename(fresh, file);
        });
    }
    ~ReplacedUnderTries() { CopiesLock::setLockWonCheck({}); }
    int tries = 0;
};

TEST(CopiesLock, AFileReplacedUnderATryIsTriedAgainAtThePaceOfAWait) {
    const fs::path dir = fs::temp_directory_path() / ("copies-lock-test-" + std::to_string(::getpid()) + "-" +
                                                      std::to_string(std::random_device{}()));
    fs::create_directories(dir);
    const fs::path file = dir / "T.DBF.copies.lock";
    {
        ReplacedUnderTries once(1);
        EXPECT_TRUE(CopiesLock::take(file, dir / "T.DBF", 0ms)) << "taken at once after its holder let go";
        EXPECT_EQ(once.tries, 2);
    }
    {
        ReplacedUnderTries always(1'000);
        const auto start = std::chrono::steady_clock::now();
        try {
            CopiesLock::take(file, dir / "T.DBF", 300ms);
            ADD_FAILURE() << "taken after " << always.tries << " tries";
        } catch (const std::runtime_error& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("Cannot lock " + file.string() + ": it was removed or replaced under each of"),
                      std::string::npos)
                << text;
            EXPECT_NE(text.find("try again when they have finished"), std::string::npos) << text;
        }
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_GE(took, 300ms);
        EXPECT_LT(took, 3s);
        EXPECT_LT(always.tries, 100) << "tried without a pause";
    }
    fs::remove_all(dir);
}

}  // namespace
