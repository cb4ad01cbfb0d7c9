#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/write_failure.h"

namespace fs = std::filesystem;

TEST(WriteFailure, OneWordingNamesFileFolderReasonAndAdvice) {
    struct Case {
        int err;
        core::SaveAdvice advice;
        const char* expected;
    };
    const Case cases[] = {
        {ENOSPC, {}, "Cannot save the report out.csv in the folder /data/x: the disk is full. "
                     "Free some space there and try again."},
        // A quota leaves no room just as a full disk does.
        {EDQUOT, {"run the report again", "where the books are kept"},
         "Cannot save the report out.csv in the folder /data/x: the disk is full. "
         "Free some space there (where the books are kept) and run the report again."},
        // A file-size limit is not helped by space: it is named, with what to do.
        {EFBIG, {}, "Cannot save the report out.csv in the folder /data/x: the file is larger than this user may "
                    "write (a file-size limit). Ask for the limit to be raised (ulimit -f) or write a smaller file, "
                    "and try again."},
        // Other reasons keep the system's text, without the note on space.
        {EACCES, {"try again", "where the books are kept"},
         "Cannot save the report out.csv in the folder /data/x: permission denied. "
         "Check the folder and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.err);
        EXPECT_EQ(core::cannotSaveMessage("the report", "/data/x/out.csv", core::WriteFailure::fromErrno(c.err),
                                          c.advice),
                  c.expected);
    }
}

// A write past the file-size limit keeps the earlier file whole and names the limit.
TEST(WriteFailure, AFileSizeLimitKeepsTheEarlierFileAndIsNamed) {
    const fs::path dir = fs::temp_directory_path() / ("core_size_limit_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "export.csv";
    (void)core::writeFileAtomically(file, "earlier");
    const auto message = core::testing::underFileSizeLimit(4096, [&]() -> std::string {
        try {
            (void)core::writeFileAtomically(file, std::string(100000, 'x'), "the export");
        } catch (const std::runtime_error& e) {
            return e.what();
        }
        return "saved";
    });
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Cannot save the export export.csv in the folder " + dir.string() +
                            ": the file is larger than this user may write (a file-size limit). Ask for the limit "
                            "to be raised (ulimit -f) or write a smaller file, and try again.");
    EXPECT_EQ(core::readFile(file), "earlier");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}

// A file found cut short without the system's reason (an unchecked write) was
// stopped by the file-size limit only when it holds all the limit allows.
TEST(WriteFailure, AFileCutShortAtTheLimitNamesTheLimit) {
    const auto causes = core::testing::underFileSizeLimit(4096, [] {
        std::string out;
        for (const std::uint64_t bytes : {4096u, 4095u})
            out += core::WriteFailure::cutShortAt(bytes).reason + "; ";
        return out;
    });
    ASSERT_TRUE(causes);
    EXPECT_EQ(*causes, "the file is larger than this user may write (a file-size limit); the disk is full; ");
    if (core::fileSizeLimitBytes() == 0) {
        EXPECT_EQ(core::WriteFailure::cutShortAt(4096).reason, "the disk is full");
    }
}
