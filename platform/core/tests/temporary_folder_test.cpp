/*
 * Checks that temporaryFolder uses TMPDIR when it names an existing directory, and otherwise falls
 * back to /tmp with a notice that quotes TMPDIR and the system's reason; each case sets TMPDIR
 * through a ScopedVariable and then compares both the path and the notice.
 */
#include "platform/core/temporary_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/core/testing/environment.h"

namespace {

namespace fs = std::filesystem;

TEST(TemporaryFolder, OneThatCannotBeUsedGivesWayToTheSystemsWithANotice) {
    // The process id keeps concurrent test runs from sharing one folder.
    const fs::path dir = fs::temp_directory_path() / ("core_temporary_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // A plain file, so the third case points TMPDIR at something that exists but is not a
    // directory.
    std::ofstream(dir / "a-file") << "x";
    struct Case {
        std::string tmpdir;
        fs::path expected;
        std::string reason;  // empty: no notice
    };
    const Case cases[] = {
        {dir.string(), dir, ""},
        {(dir / "missing").string(), "/tmp", "no such file or directory"},
        {(dir / "a-file").string(), "/tmp", "not a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tmpdir);
        const core::testing::ScopedVariable tmpdir("TMPDIR", c.tmpdir);
        const core::TemporaryFolder folder = core::temporaryFolder();
        EXPECT_EQ(folder.path, c.expected);
        if (c.reason.empty()) {
            EXPECT_EQ(folder.notice, "");
            continue;
        }
        EXPECT_EQ(folder.notice, "TMPDIR names the folder \"" + c.tmpdir + "\", which cannot be used (" + c.reason +
                                     "): temporary files go to /tmp instead. Set TMPDIR to an existing folder, or "
                                     "unset it.");
    }
    fs::remove_all(dir);
}

}  // namespace
