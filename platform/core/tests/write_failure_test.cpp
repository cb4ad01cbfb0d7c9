#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/core/files.h"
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
        // A quota or a file-size limit leaves no room just as a full disk does.
        {EDQUOT, {"run the report again", "where the books are kept"},
         "Cannot save the report out.csv in the folder /data/x: the disk is full. "
         "Free some space there (where the books are kept) and run the report again."},
        {EFBIG, {}, "Cannot save the report out.csv in the folder /data/x: the disk is full. "
                    "Free some space there and try again."},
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

// A write the disk cannot take (a file-size limit stands in for a full disk)
// keeps the earlier file whole and says so in the shared wording.
TEST(WriteFailure, AFullDiskKeepsTheEarlierFile) {
    const fs::path dir = fs::temp_directory_path() / ("core_full_disk_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / "export.csv";
    core::writeFileAtomically(file, "earlier");
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit small{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string message = "saved";
        try {
            core::writeFileAtomically(file, std::string(100000, 'x'), "the export");
        } catch (const std::runtime_error& e) {
            message = e.what();
        }
        std::ofstream(dir / "message") << message;
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::string message;
    std::getline(std::ifstream(dir / "message"), message);
    EXPECT_EQ(message, "Cannot save the export export.csv in the folder " + dir.string() +
                           ": the disk is full. Free some space there and try again.");
    EXPECT_EQ(core::readFile(file), "earlier");
    fs::remove(dir / "message");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    fs::remove_all(dir);
}
