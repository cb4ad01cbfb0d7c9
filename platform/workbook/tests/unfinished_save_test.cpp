#include "platform/workbook/unfinished_save.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "platform/workbook/tests/temp_root.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A run whose save is killed part-way: a file-size limit the run does not
// guard against ends it in the middle of writing its first book.
void runKilledDuringASave() {
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_DFL);
        const rlimit limit{4096, RLIM_INFINITY};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
        Application run;
        Workbook& book = run.workbooks().add();
        for (int r = 1; r <= 2000; ++r) book.activeSheet().cells(r, 1).setValue(7);
        try {
            run.release(book);
        } catch (...) {
        }
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "the save was not killed: " << status;
}

TEST(UnfinishedSave, AKilledSavesFileGoesAtTheNextStartAndIsNeverTheUsers) {
    const fixtures::TempRoot root("workbook-killed-save");
    runKilledDuringASave();
    const std::vector<std::string> folders = namesIn(root.path());
    ASSERT_EQ(folders.size(), 1u);
    const fs::path folder = root.path() / folders[0];
    std::vector<std::string> left = namesIn(folder);
    left.erase(std::remove(left.begin(), left.end(), ".owner-pid"), left.end());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(isUnfinishedSaveName(left[0])) << left[0];

    EXPECT_EQ(Application::removeEarlierOutputFolders(root.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(folder));
}

// Another instance of the program may be saving right now: its file is locked.
TEST(UnfinishedSave, ASaveUnderWayKeepsItsFileAndItsFolderWaits) {
    const fixtures::TempRoot root("workbook-live-save");
    const fs::path folder = root.path() / "workbooks-ended";
    fs::create_directories(folder);
    std::ofstream(folder / ".owner-pid") << "999999999\n";  // no such process
    {
        const UnfinishedSave live(folder / "Book1.xlsx");
        ASSERT_EQ(live.error(), 0);
        EXPECT_EQ(Application::removeEarlierOutputFolders(root.path()), std::vector<fs::path>{});
        EXPECT_TRUE(fs::exists(live.path()));
    }
    // Once that save is over, the next start cleans the folder up.
    EXPECT_EQ(Application::removeEarlierOutputFolders(root.path()), std::vector<fs::path>{});
    EXPECT_FALSE(fs::exists(folder));
}

// A save removes what killed saves left in its folder, and nothing else: only
// a workbook's name with the passing mark and six letters or digits is ours.
TEST(UnfinishedSave, ASaveRemovesLeftoversOfKilledSavesInItsFolder) {
    const fixtures::TempRoot root("workbook-save-leftovers");
    const fs::path folder = root.path();
    std::ofstream(folder / ".Old.xlsx.unfinished-Ab12Cd") << "PK";   // a killed save's
    const std::vector<std::string> users = {
        ".Report.xlsx.backup", ".Report.xlsx.unfinished-mine", ".notes.txt.unfinished-draft1",
        ".xlsx.unfinished-Ab12Cd", ".Report.xlsx.unfinished-Ab12C!",
    };
    for (const std::string& name : users) std::ofstream(folder / name) << "PK";
    const UnfinishedSave live(folder / "Other.xlsx");
    ASSERT_EQ(live.error(), 0);
    Workbook().saveAs(folder / "Book1.xlsx");
    std::vector<std::string> expected = users;
    expected.push_back(fs::path(live.path()).filename().string());
    expected.push_back("Book1.xlsx");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder), expected);
}

// The clean-up at start takes only a killed save's file for the run's own: a
// user's file of a like name keeps the folder, which is reported once.
TEST(UnfinishedSave, TheCleanUpAtStartKeepsAUsersFileOfALikeName) {
    const fixtures::TempRoot root("workbook-start-like-name");
    const fs::path folder = root.path() / "workbooks-ended";
    fs::create_directories(folder);
    std::ofstream(folder / ".Book1.xlsx.unfinished-Ab12Cd") << "PK";
    std::ofstream(folder / ".notes.txt.unfinished-draft1") << "the user's notes";
    EXPECT_EQ(root.nextStart(folder), std::vector<fs::path>{folder});
    EXPECT_EQ(namesIn(folder), (std::vector<std::string>{".kept-told", ".notes.txt.unfinished-draft1", ".owner-pid"}));
}

}  // namespace
}  // namespace wb
