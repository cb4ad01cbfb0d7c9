// Copies of a table's files: put back after a failed or cut-off write, removed
// otherwise.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>

#include "platform/core/files.h"
#include "reports/frame/writes/table_file_copies.h"

namespace {

namespace fs = std::filesystem;
using reports::TableFileCopies;

const std::string kSuffix = ".test-copy";

class TableFileCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("copies-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        core::writeFileAtomically(dir / "APPT2.DBF", "old records");
        core::writeFileAtomically(dir / "APPT2.FPT", "old memos");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A tool's write: the records half-written and an index the table did not have.
    void halfWrite() const {
        core::writeFileAtomically(dir / "APPT2.DBF", "half");
        core::writeFileAtomically(dir / "APPT2.CDX", "new index");
    }
    // A run in a child process that dies with the table half-written.
    bool runCutOffWhileWriting() const {
        pid_t pid = ::fork();
        if (pid < 0) return false;
        if (pid == 0) {
            auto* copies = new TableFileCopies(dir / "APPT2.DBF", kSuffix);  // never destroyed: the run dies
            (void)copies;
            halfWrite();
            ::_exit(0);
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    void expectAsBefore() const {
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "old records");
        EXPECT_EQ(core::readFile(dir / "APPT2.FPT"), "old memos");
        EXPECT_EQ(files(), (std::set<std::string>{"APPT2.DBF", "APPT2.FPT"})) << "no copies or new files left";
    }

    fs::path dir;
};

TEST_F(TableFileCopiesTest, ARunCutOffWhileWritingIsPutBackByTheNextRun) {
    ASSERT_TRUE(runCutOffWhileWriting());
    EXPECT_THROW(TableFileCopies(dir / "APPT2.DBF", kSuffix), std::runtime_error) << "copies waiting to be put back";

    TableFileCopies::recover(dir, "appt2.dbf", kSuffix);
    expectAsBefore();
}

TEST_F(TableFileCopiesTest, AReaderPutsBackOnlyARunThatWasCutOff) {
    {  // a run at work: neither a reader nor another run touches its table or copies
        TableFileCopies live(dir / "APPT2.DBF", kSuffix);
        halfWrite();
        TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
        TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half");
        EXPECT_TRUE(fs::exists(dir / ("APPT2.FPT" + kSuffix)));
        core::writeFileAtomically(dir / "APPT2.DBF", "old records");
        fs::remove(dir / "APPT2.CDX");
    }
    expectAsBefore();

    ASSERT_TRUE(runCutOffWhileWriting());
    TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
    expectAsBefore();

    // Copies without a list may be a run's that is still copying: a reader leaves them.
    core::writeFileAtomically(dir / ("APPT2.DBF" + kSuffix), "old records");
    TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
    EXPECT_TRUE(fs::exists(dir / ("APPT2.DBF" + kSuffix)));
}

TEST_F(TableFileCopiesTest, CopiesOfARunCutOffWhileCopyingAreOnlyRemoved) {
    core::writeFileAtomically(dir / ("APPT2.DBF" + kSuffix), "old records");
    core::writeFileAtomically(dir / ("APPT2.FPT" + kSuffix + ".part"), "old me");
    TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
    expectAsBefore();
}

TEST_F(TableFileCopiesTest, InProcessEndsOfARun) {
    {  // done: the new files stay, the copies go
        TableFileCopies copies(dir / "APPT2.DBF", kSuffix);
        core::writeFileAtomically(dir / "APPT2.DBF", "new records");
    }
    EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "new records");
    EXPECT_EQ(files(), (std::set<std::string>{"APPT2.DBF", "APPT2.FPT"}));
    core::writeFileAtomically(dir / "APPT2.DBF", "old records");

    try {  // failed and put back
        TableFileCopies copies(dir / "APPT2.DBF", kSuffix);
        halfWrite();
        copies.restore();
        throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {
    }
    expectAsBefore();

    try {  // failed without a put-back: the copies wait for the next run
        TableFileCopies copies(dir / "APPT2.DBF", kSuffix);
        halfWrite();
        throw std::runtime_error("write failed");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half");
    TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
    expectAsBefore();
}

}  // namespace
