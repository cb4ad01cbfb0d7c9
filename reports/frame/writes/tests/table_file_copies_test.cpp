// Copies of a table's files: put back after a failed or cut-off write, removed
// otherwise.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <set>
#include <thread>
#include <utility>

#include "platform/core/file_in_the_way.h"
#include "platform/core/file_size_signal.h"
#include "platform/core/files.h"
#include "platform/core/heartbeat.h"
#include "platform/core/testing/access_list.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/held_modes.h"
#include "platform/core/testing/killed_at_step.h"
#include "platform/core/testing/own_process.h"
#include "platform/core/testing/private_file.h"
#include "platform/dataset/dataset.h"
#include "platform/xbase/change_mark.h"
#include "platform/xbase/table.h"
#include "reports/frame/screen.h"
#include "reports/frame/testing/cut_runs.h"
#include "reports/frame/writes/copies_trust.h"
#include "reports/frame/writes/table_file_copies.h"

namespace {

namespace fs = std::filesystem;
using core::testing::ChildProcess;
using reports::TableFileCopies;

const std::string kSuffix = ".test-copy";

class TableFileCopiesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("copies-test-" + std::to_string(::getpid()) + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(dir);
        (void)core::writeFileAtomically(dir / "APPT2.DBF", "old records");
        (void)core::writeFileAtomically(dir / "APPT2.FPT", "old memos");
    }
    void TearDown() override { fs::remove_all(dir); }

    // A tool's write: the records half-written and an index the table did not have.
    void halfWrite() const {
        (void)core::writeFileAtomically(dir / "APPT2.DBF", "half");
        (void)core::writeFileAtomically(dir / "APPT2.CDX", "new index");
    }
    // A run in a child process that dies with the table half-written.
    bool runCutOffWhileWriting() const {
        ChildProcess run([this] {
            new TableFileCopies(dir / "APPT2.DBF", kSuffix);  // never destroyed: the run dies
            halfWrite();
        });
        return run.wait() == 0;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
        return names;
    }
    // What a refusal's message asks for: the table put back by hand, the list
    // deleted; the next recovery then finds nothing to do.
    void putBackByHandThenRecover() {
        fs::remove(dir / ("APPT2.DBF" + kSuffix + ".list"));
        (void)core::writeFileAtomically(dir / "APPT2.DBF", "old records");
        fs::remove(dir / "APPT2.CDX");
        TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
        expectAsBefore();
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
    {  // a run at work: a reader waits and gives up, another run stops; neither touches the table or copies
        TableFileCopies live(dir / "APPT2.DBF", kSuffix);
        halfWrite();
        EXPECT_THROW(TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix, std::chrono::milliseconds(100)),
                     ds::DatasetError);
        EXPECT_THROW(TableFileCopies::recover(dir, "APPT2.DBF", kSuffix), std::runtime_error);
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half");
        EXPECT_TRUE(fs::exists(dir / ("APPT2.FPT" + kSuffix)));
        (void)core::writeFileAtomically(dir / "APPT2.DBF", "old records");
        fs::remove(dir / "APPT2.CDX");
        live.finish();
    }
    expectAsBefore();

    ASSERT_TRUE(runCutOffWhileWriting());
    TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
    expectAsBefore();

    // Copies without a list may be a run's that is still copying: a reader leaves them.
    (void)core::writeFileAtomically(dir / ("APPT2.DBF" + kSuffix), "old records");
    TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
    EXPECT_TRUE(fs::exists(dir / ("APPT2.DBF" + kSuffix)));
}

TEST_F(TableFileCopiesTest, CopiesOfARunCutOffWhileCopyingAreOnlyRemoved) {
    (void)core::writeFileAtomically(dir / ("APPT2.DBF" + kSuffix), "old records");
    (void)core::writeFileAtomically(dir / ("APPT2.FPT" + kSuffix + ".part"), "old me");
    TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
    expectAsBefore();
}

TEST_F(TableFileCopiesTest, InProcessEndsOfARun) {
    {  // done: the new files stay, the copies go
        TableFileCopies copies(dir / "APPT2.DBF", kSuffix);
        (void)core::writeFileAtomically(dir / "APPT2.DBF", "new records");
        copies.finish();
    }
    EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "new records");
    EXPECT_EQ(files(), (std::set<std::string>{"APPT2.DBF", "APPT2.FPT"}));
    (void)core::writeFileAtomically(dir / "APPT2.DBF", "old records");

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

// A run stopped by its own beat once every copy is taken and before its list is written.
fs::path gStopDir;
void stopOnceCopied() {
    static bool stopped = false;
    if (stopped || !fs::exists(gStopDir / ("APPT2.DBF" + kSuffix)) || !fs::exists(gStopDir / ("APPT2.FPT" + kSuffix)))
        return;
    stopped = true;
    ::raise(SIGSTOP);
}

// A second start while a run is between its copies and its list, then the run
// killed there or later in its write: the second start leaves the run's copies
// alone, a reader waits for the run to go, and the table is as before.
TEST_F(TableFileCopiesTest, ASecondStartDuringTheCopyPhaseLeavesTheCopiesAlone) {
    for (const bool killedWhileWriting : {false, true}) {
        SCOPED_TRACE(killedWhileWriting ? "killed while writing" : "killed before its list");
        gStopDir = dir;
        ChildProcess run([this] {
            core::HeartbeatScope beat(&stopOnceCopied, std::chrono::milliseconds(0));
            new TableFileCopies(dir / "APPT2.DBF", kSuffix);  // never destroyed: the run dies
            halfWrite();
            ::raise(SIGSTOP);
        });
        run.waitUntilStopped();
        const auto copied = files();
        EXPECT_TRUE(copied.count("APPT2.FPT" + kSuffix));
        EXPECT_FALSE(copied.count("APPT2.DBF" + kSuffix + ".list"));
        EXPECT_THROW(TableFileCopies::recover(dir, "APPT2.DBF", kSuffix), std::runtime_error);
        EXPECT_EQ(files(), copied) << "the second start removed nothing";

        if (killedWhileWriting) {
            run.resume();
            run.waitUntilStopped();
            ASSERT_EQ(core::readFile(dir / "APPT2.DBF"), "half");
        }
        std::thread killer([&run] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            run.end();
        });
        EXPECT_NO_THROW(TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix, std::chrono::seconds(20)));
        killer.join();
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "old records");
        EXPECT_FALSE(fs::exists(dir / "APPT2.CDX")) << "the index of the other state is gone";

        TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
        expectAsBefore();
    }
}

// A list whose copies are not all whole puts nothing back (a table half put
// back would mix two states) and says what to do.
TEST_F(TableFileCopiesTest, AListNamingAMissingOrShortCopySaysWhatToDo) {
    for (const bool missing : {true, false}) {
        SCOPED_TRACE(missing ? "missing copy" : "short copy");
        ASSERT_TRUE(runCutOffWhileWriting());
        const fs::path copy = dir / ("APPT2.FPT" + kSuffix);
        if (missing) fs::remove(copy);
        else fs::resize_file(copy, 3);
        try {
            TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
            ADD_FAILURE() << "put back from a copy that is not whole";
        } catch (const ds::DatasetError& e) {
            const std::string text = e.what();
            EXPECT_NE(text.find("APPT2.FPT" + kSuffix + ", which"), std::string::npos) << text;
            EXPECT_NE(text.find("from a backup, then delete APPT2.DBF" + kSuffix + ".list"), std::string::npos) << text;
        }
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half") << "nothing put back";
        EXPECT_THROW(TableFileCopies::recover(dir, "APPT2.DBF", kSuffix), std::runtime_error);

        putBackByHandThenRecover();
    }
}

// The copies' lock is opened for writing, as an exclusive lock over NFS needs:
// a lock file that another user's cut-off run left is taken over where the
// folder may be written, and a folder that may not is named with what to do.
TEST_F(TableFileCopiesTest, ALockFileThatCannotBeOpenedForWriting) {
    ASSERT_TRUE(runCutOffWhileWriting());
    ASSERT_TRUE(fs::exists(dir / "APPT2.DBF.copies.lock")) << "left by the cut-off run, not writable by the user below";
    const auto putBack = [&]() -> std::string {
        try {
            TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
            return "put back";
        } catch (const std::exception& e) {
            return e.what();
        }
    };
    fs::permissions(dir, fs::perms(0755));
    const auto refused = core::testing::whereModesHold(putBack);
    if (!refused) GTEST_SKIP() << "no user whom the folder's modes stop";
    EXPECT_NE(refused->find("APPT2.DBF.copies.lock for writing (Permission denied)"), std::string::npos) << *refused;
    EXPECT_NE(refused->find("only by a user who may write in '" + dir.string() + "'"), std::string::npos) << *refused;
    EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half") << "nothing put back";

    fs::permissions(dir, fs::perms(0777));
    // Of the group the user below is in, which may write them, so a file he puts in their place keeps it.
    if (::geteuid() == 0) {
        for (const char* name : {"APPT2.DBF", "APPT2.FPT"}) {
            ASSERT_EQ(::chown((dir / name).c_str(), 0, 65534), 0);
            ASSERT_EQ(::chmod((dir / name).c_str(), 0660), 0);
        }
    }
    EXPECT_EQ(core::testing::whereModesHold(putBack), "put back");
    expectAsBefore();
}

// A reader stopped after it looked for a list and before it opens the table,
// while a rewrite starts, writes half its rows and is killed; stopped again once
// it has opened the table, while another reader (or none) puts the table back:
// it reads the old table, never a mix of both.
constexpr int kRows = 8;

// Stops the reader at its first two beats: before its open, and after it.
void stopTwice() {
    static int beats = 0;
    if (++beats <= 2) ::raise(SIGSTOP);
}

std::string rowsOf(xbase::Table& t) {
    std::string seen;
    for (t.first(); !t.eof(); t.next()) seen += t.value(0).toString() + ",";
    return seen;
}

void makeTable(const fs::path& folder) {
    fs::create_directories(folder);
    xbase::Table::create(folder, "CAL.DBF", std::vector<ds::FieldDef>{{"V", ds::FieldType::String, 8}});
    xbase::Table t(folder.string(), "CAL.DBF");
    t.open();
    for (int i = 0; i < kRows; ++i) {
        t.append();
        t.setValue(0, core::Value("old"));
        t.post();
    }
}

// A rewrite in a child that writes half its rows and is killed; as the user
// `uid` in the group `group` where one is given.
void rewriteKilledHalfway(const fs::path& folder, std::optional<std::pair<uid_t, gid_t>> as = std::nullopt) {
    ChildProcess writer([&folder, as] {
        if (as) {
            const gid_t groups[] = {as->second};
            if (::setgroups(1, groups) != 0 || ::setgid(as->second) != 0 || ::setuid(as->first) != 0) ::_exit(3);
        }
        xbase::Table t(folder.string(), "CAL.DBF");
        t.setExclusive(true);
        t.open();
        new TableFileCopies(t.path(), kSuffix);  // never destroyed: the run dies
        for (int r = 1; r <= kRows / 2; ++r) {
            if (!t.gotoRecord(r)) throw std::runtime_error("no record");
            t.edit();
            t.setValue(0, core::Value("new"));
            t.post();
        }
        ::raise(SIGKILL);
    });
    const int status = writer.wait();
    ASSERT_TRUE(WIFSIGNALED(status)) << "the rewrite did not reach its kill: it " << core::testing::fateOf(status);
    ASSERT_TRUE(fs::exists(folder / ("CAL.DBF" + kSuffix + ".list")));
}

TEST_F(TableFileCopiesTest, AReaderMeetingARewriteCutOffWhileItOpensReadsTheOldTable) {
    for (const bool putBackByAnother : {false, true}) {
        SCOPED_TRACE(putBackByAnother ? "put back by another reader while it opens" : "no other reader");
        const fs::path folder = dir / (putBackByAnother ? "b" : "a");
        makeTable(folder);
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        ChildProcess reader([&] {
            ::close(out[0]);
            core::HeartbeatScope beat(&stopTwice, std::chrono::milliseconds(0));
            xbase::Table t(folder.string(), "CAL.DBF");
            t.setReadOnly(true);
            std::string seen;
            try {
                TableFileCopies::openForReading(t, kSuffix);
                seen = rowsOf(t);
            } catch (const std::exception& e) {
                seen = e.what();
            }
            if (::write(out[1], seen.data(), seen.size()) != static_cast<ssize_t>(seen.size())) throw std::runtime_error("");
        });
        ::close(out[1]);
        reader.waitUntilStopped();  // it found no list
        rewriteKilledHalfway(folder);
        if (HasFatalFailure()) return;
        reader.resume();
        reader.waitUntilStopped();  // it opened the half-written table
        if (putBackByAnother) TableFileCopies::recoverBeforeReading(folder, "CAL.DBF", kSuffix);
        reader.resume();

        const std::string seen = reader.readToEnd(out[0]);
        ::close(out[0]);
        ASSERT_EQ(reader.wait(), 0);
        std::string old;
        for (int i = 0; i < kRows; ++i) old += "old,";
        EXPECT_EQ(seen, old);
        EXPECT_FALSE(fs::exists(folder / ("CAL.DBF" + kSuffix + ".list")));
    }
}

// Opened for editing by a name as a user types it, a table is put back from
// the copies of a cut-off run, whichever tool's suffix they bear; a file that
// only bears a list's name is someone else's and is left alone.
TEST_F(TableFileCopiesTest, OpenedForEditingAfterARunOfAnyToolWasCutOff) {
    const fs::path folder = dir / "e";
    makeTable(folder);
    rewriteKilledHalfway(folder);
    (void)core::writeFileAtomically(folder / "CAL.DBF.notes.list", "my notes\n");
    (void)core::writeFileAtomically(folder / "CAL.DBF.notes", "kept");
    xbase::Table t(folder.string(), "cal");
    TableFileCopies::openForEditing(t);
    std::string old;
    for (int i = 0; i < kRows; ++i) old += "old,";
    EXPECT_EQ(rowsOf(t), old);
    EXPECT_FALSE(fs::exists(folder / ("CAL.DBF" + kSuffix + ".list")));
    EXPECT_EQ(core::readFile(folder / "CAL.DBF.notes.list"), "my notes\n");
    EXPECT_EQ(core::readFile(folder / "CAL.DBF.notes"), "kept");
}

// A Qt application and a headless screen in its place, whose notices a test reads.
struct Shown {
    int argc = 1;
    char name[5] = "test";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    reports::HeadlessScreen screen;
    reports::ScreenOverride installed{screen};
};

// In a folder a group shares, another member may put a link or a second name
// of another user's private file under any name a run or a put-back uses.
// Nothing is written, read or re-moded through it; where it stops the work,
// the refusal names it.
std::string attempt(const std::function<void()>& work) {
    try {
        work();
        return "done";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::atomic<bool> gWaited{false};
void noteWait() { gWaited = true; }

// A run holds its table until its writing is done, and its mark stays until
// the table is whole. An open meanwhile waits for the run to end, finished or
// put back, and its change goes into the table as the run left it. Once the
// run was cut off, an open that would write into the half-written table is
// refused in words (a shared one still reads it), until a read puts it back.
TEST_F(TableFileCopiesTest, AnOpenWritesNothingIntoATableARunLeftHalfWritten) {
    const fs::path folder = dir / "w", dbf = folder / "CAL.DBF";
    makeTable(folder);
    const auto append = [&](const std::string& value) {
        xbase::Table t(folder.string(), "cal");
        return attempt([&] {
            t.open();
            t.append();
            t.setValue(0, core::Value(value));
            t.post();
            t.close();
        });
    };
    const auto rows = [&] {
        xbase::Table t(folder.string(), "cal");
        TableFileCopies::openForReading(t, kSuffix);
        return rowsOf(t);
    };
    std::string old;
    for (int i = 0; i < kRows; ++i) old += "old,";

    rewriteKilledHalfway(folder);
    const std::string refused = "CAL.DBF in the folder " + folder.string() +
                                "/ cannot be changed: a tool's run that rewrote it was cut off";
    EXPECT_NE(append("written").find(refused), std::string::npos);
    xbase::Table exclusive(folder.string(), "cal");
    exclusive.setExclusive(true);
    EXPECT_NE(attempt([&] { exclusive.open(); }).find(refused), std::string::npos);
    xbase::Table reader(folder.string(), "cal");
    reader.open();
    EXPECT_NE(rowsOf(reader), old) << "read as it stands";
    reader.close();
    EXPECT_EQ(rows(), old) << "put back";
    EXPECT_EQ(append("written"), "done");
    old += "written,";
    EXPECT_EQ(rows(), old);

    for (const bool putBack : {true, false}) {
        SCOPED_TRACE(putBack ? "a run put back" : "a run finished");
        std::optional<TableFileCopies> run;
        {
            xbase::Table t(folder.string(), "cal");
            t.setExclusive(true);
            t.open();
            run.emplace(dbf, kSuffix);
            ASSERT_TRUE(t.gotoRecord(1));
            t.edit();
            t.setValue(0, core::Value("run"));
            t.post();
        }
        gWaited = false;
        std::atomic<bool> appended{false};
        std::string said;
        std::thread writer([&] {
            core::HeartbeatScope beat(&noteWait, std::chrono::milliseconds(0));
            said = append("during");
            appended = true;
        });
        while (!gWaited && !appended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (putBack) run->restore();
        else run->finish();
        run.reset();
        writer.join();
        EXPECT_EQ(said, "done");
        std::string now = putBack ? old : "run," + old.substr(4);
        EXPECT_EQ(rows(), now + "during,");
        old = now + "during,";
    }
}

TEST_F(TableFileCopiesTest, ACopyPutBackThatIsALinkIsRefused) {
    for (const bool hard : {false, true}) {
        SCOPED_TRACE(hard ? "a second name" : "a symbolic link");
        ASSERT_TRUE(runCutOffWhileWriting());
        const core::testing::PrivateFile own(fs::path(dir.string() + "-member"));
        const fs::path copy = dir / ("APPT2.DBF" + kSuffix);
        fs::remove(copy);
        if (hard) fs::create_hard_link(own.file, copy);
        else fs::create_symlink(own.file, copy);
        (void)core::writeFileAtomically(dir / ("APPT2.DBF" + kSuffix + ".list"), "copy APPT2.DBF\n");  // no sizes
        const std::string said = attempt([&] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); });
        EXPECT_NE(said.find("names the copy APPT2.DBF" + kSuffix + ", which " +
                            (hard ? "has other names as well (a hard link)" : "is a symbolic link")),
                  std::string::npos) << said;
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half") << "nothing put back";
        EXPECT_EQ(own.changed(), "");

        putBackByHandThenRecover();
    }
}

// A folder copied with cp -al while a run was cut off there, as hard-link
// backups copy one: the list has a second name in the backup, and who gave
// a file a second name cannot be told, so it is no list. The reader reads
// the table as it stands and is told that nothing was put back and what to
// do with the name, losing nothing: the backup keeps every file as it was.
TEST_F(TableFileCopiesTest, ACutRunCopiedWithHardLinksIsPassedByAndTold) {
    ASSERT_TRUE(runCutOffWhileWriting());
    const fs::path backup = dir.string() + "-backup";
    ASSERT_EQ(std::system(("cp -al '" + dir.string() + "' '" + backup.string() + "'").c_str()), 0);
    Shown shown;
    reports::HeadlessScreen& screen = shown.screen;
    EXPECT_EQ(attempt([&] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); }), "done");
    EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half") << "nothing put back";
    ASSERT_EQ(screen.notices().size(), 1u);
    const std::string told = screen.notices().front();
    for (const std::string& part : {"APPT2.DBF" + kSuffix + ".list beside APPT2.DBF", std::string("is not a list of copies"),
                                    std::string("it has other names as well (a hard link)"),
                                    std::string("Nothing was put back from it"),
                                    std::string("Remove this name (any user who may write the folder can; the file "
                                                "stays under its other names)")})
        EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
    EXPECT_EQ(told.find("Delete"), std::string::npos) << told;
    EXPECT_TRUE(fs::exists(dir / ("APPT2.DBF" + kSuffix + ".list"))) << "left where it stands";
    EXPECT_EQ(core::readFile(backup / "APPT2.DBF"), "half") << "the backup changed";
    EXPECT_EQ(core::readFile(backup / ("APPT2.DBF" + kSuffix)), "old records");
    fs::remove_all(backup);
}

// A run cut off in a sticky folder its group shares (root's, 3770), where
// only a file's owner or the folder's may remove or replace it: another
// member's reader and run are told who may put it back, by name, and touch
// nothing; its maker's reader puts it back. That member's own run on the
// maker's table, failing, puts it back all the same.
TEST_F(TableFileCopiesTest, ACutRunInAStickyFolderIsToldAsItsMakersToPutBack) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    constexpr gid_t kMembers = 65534;  // the group of the second member ("nobody")
    constexpr uid_t kMaker = 1;        // the first member, in that group too
    ASSERT_EQ(::chown(dir.c_str(), 0, kMembers), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 03770), 0);
    for (const char* name : {"APPT2.DBF", "APPT2.FPT"}) {
        ASSERT_EQ(::chown((dir / name).c_str(), kMaker, kMembers), 0);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0660), 0);
    }
    const auto asMaker = [&](const std::function<void()>& work) {
        ChildProcess child([&] {
            const gid_t groups[] = {kMembers};
            if (::setgroups(1, groups) != 0 || ::setgid(kMembers) != 0 || ::setuid(kMaker) != 0) ::_exit(3);
            work();
        });
        return child.wait();
    };
    ASSERT_EQ(asMaker([this] {
                  new TableFileCopies(dir / "APPT2.DBF", kSuffix);  // never destroyed: the run dies
                  halfWrite();
              }), 0);
    const std::string who = core::userName(kMaker) + ", who owns them, or " + core::userName(0) + ", who owns the folder";
    for (const bool reader : {true, false}) {
        SCOPED_TRACE(reader ? "another member's reader" : "another member's run");
        const auto said = core::testing::whereModesHold([&] {
            return attempt([&] {
                if (reader) TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix);
                else TableFileCopies::recover(dir, "APPT2.DBF", kSuffix);
            });
        });
        if (!said) GTEST_SKIP() << "no second member to play";
        for (const std::string& part : {"can be put back only by " + who, std::string("open the table with this program")})
            EXPECT_NE(said->find(part), std::string::npos) << part << "\n" << *said;
    }
    EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "half") << "nothing put back";
    EXPECT_TRUE(fs::exists(dir / ("APPT2.DBF" + kSuffix + ".list")));

    EXPECT_EQ(asMaker([this] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); }), 0);
    expectAsBefore();
    // That member's own run on the maker's table, written in place as a run
    // writes, fails: the table is put back in place, as the folder allows.
    const auto failed = core::testing::whereModesHold([&] {
        return attempt([&] {
            TableFileCopies run(dir / "APPT2.DBF", kSuffix);
            const int fd = ::open((dir / "APPT2.DBF").c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            if (fd < 0 || ::write(fd, "half", 4) != 4) throw std::runtime_error("not written");
            ::close(fd);
            run.failRun("The run", std::runtime_error("stopped"));
        });
    });
    EXPECT_EQ(*failed, "The run stopped (stopped); the table was left as it was.");
    expectAsBefore();
}

// Browse Files opens any table by name and puts back a cut-off run of any
// tool: a copy there that is a link is refused the same way.
TEST_F(TableFileCopiesTest, BrowseFilesRefusesACopyThatIsALink) {
    const fs::path folder = dir / "e";
    makeTable(folder);
    rewriteKilledHalfway(folder);
    const core::testing::PrivateFile own(fs::path(dir.string() + "-member"));
    const fs::path copy = folder / ("CAL.DBF" + kSuffix);
    fs::remove(copy);
    fs::create_symlink(own.file, copy);
    (void)core::writeFileAtomically(folder / ("CAL.DBF" + kSuffix + ".list"), "copy CAL.DBF\n");
    const std::string before = core::readFile(folder / "CAL.DBF");
    xbase::Table t(folder.string(), "cal");
    const std::string said = attempt([&] { TableFileCopies::openForEditing(t); });
    EXPECT_NE(said.find("CAL.DBF" + kSuffix + ", which is a symbolic link"), std::string::npos) << said;
    EXPECT_FALSE(t.active());
    EXPECT_EQ(core::readFile(folder / "CAL.DBF"), before) << "nothing put back";
    EXPECT_EQ(own.changed(), "");
}

fs::path gPlantAt, gPlantTo;

// Puts a link at the planted name at the run's first beat: after its first
// copy, before it copies the next file or writes its list.
void plantOnce() {
    if (gPlantAt.empty()) return;
    fs::create_symlink(gPlantTo, gPlantAt);
    gPlantAt.clear();
}

TEST_F(TableFileCopiesTest, ALinkPlantedAtARunsPassingNamesIsNeverWrittenThrough) {
    for (const std::string& name : {"APPT2.FPT" + kSuffix + ".part", "APPT2.DBF" + kSuffix + ".list.part"}) {
        SCOPED_TRACE(name);
        const core::testing::PrivateFile own(fs::path(dir.string() + "-member"));
        gPlantAt = dir / name;
        gPlantTo = own.file;
        {
            core::HeartbeatScope beat(&plantOnce, std::chrono::milliseconds(0));
            TableFileCopies run(dir / "APPT2.DBF", kSuffix);
            EXPECT_TRUE(gPlantAt.empty()) << "planted during the run";
            EXPECT_EQ(core::readFile(dir / ("APPT2.FPT" + kSuffix)), "old memos");
            run.finish();
        }
        EXPECT_EQ(own.changed(), "");
        expectAsBefore();
    }
}

TEST_F(TableFileCopiesTest, ALockNameThatIsADanglingLinkIsRefused) {
    const core::testing::PrivateFile own(fs::path(dir.string() + "-member"));
    fs::create_symlink(own.folder / "made-here", dir / "APPT2.DBF.copies.lock");
    const std::string said = attempt([&] { TableFileCopies run(dir / "APPT2.DBF", kSuffix); });
    EXPECT_NE(said.find("'APPT2.DBF.copies.lock' in the folder '" + dir.string() + "' is a symbolic link"),
              std::string::npos) << said;
    EXPECT_EQ(own.changed(), "") << "nothing made where the link leads";
}

// A run under umask 077 killed after its list, in a folder its group shares:
// another member puts the table back.
TEST_F(TableFileCopiesTest, ARunKilledUnderATightUmaskIsPutBackByAnotherMember) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a second member needs the superuser";
    constexpr gid_t kMembers = 65534;  // the group the second member ("nobody") has
    ASSERT_EQ(::chown(dir.c_str(), 0, kMembers), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 02770), 0);
    for (const char* name : {"APPT2.DBF", "APPT2.FPT"}) {
        ASSERT_EQ(::chown((dir / name).c_str(), 0, kMembers), 0);
        ASSERT_EQ(::chmod((dir / name).c_str(), 0660), 0);
    }
    ChildProcess run([this] {
        ::umask(077);
        new TableFileCopies(dir / "APPT2.DBF", kSuffix);  // never destroyed: the run dies
        (void)core::writeFileAtomically(dir / "APPT2.DBF", "half");
    });
    ASSERT_EQ(run.wait(), 0);
    const auto putBack = core::testing::whereModesHold(
        [&] { return attempt([&] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); }); });
    if (!putBack) GTEST_SKIP() << "no second member to play";
    EXPECT_EQ(*putBack, "done");
    expectAsBefore();
}

// The table's files in `folder`, given the modes and group of `narrow`.
bool makeNarrowTable(const fs::path& folder, const core::testing::NarrowTable& narrow) {
    fs::create_directory(folder);
    (void)core::writeFileAtomically(folder / "APPT2.DBF", "old records");
    (void)core::writeFileAtomically(folder / "APPT2.FPT", "old memos");
    return narrow.give(folder, {folder / "APPT2.DBF", folder / "APPT2.FPT"});
}

// A run under umask 077 killed after its list, beside a table kept narrower
// than its folder (0600 among members, or 0660 in a folder others may list):
// its copies, list and lock are no wider than the table, so whoever the table
// shuts out reads none of them.
TEST_F(TableFileCopiesTest, ARunsCopiesListAndLockAreNoWiderThanTheTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a user the table shuts out needs the superuser";
    for (const auto& narrow : core::testing::narrowTables()) {
        SCOPED_TRACE(narrow.name());
        const fs::path folder = dir / narrow.name(), dbf = folder / "APPT2.DBF";
        ASSERT_TRUE(makeNarrowTable(folder, narrow));
        ChildProcess run([&] {
            ::umask(077);
            new TableFileCopies(dbf, kSuffix);  // never destroyed: the run dies
        });
        ASSERT_EQ(run.wait(), 0);
        const std::vector<fs::path> left = {folder / ("APPT2.DBF" + kSuffix), folder / ("APPT2.FPT" + kSuffix),
                                            folder / ("APPT2.DBF" + kSuffix + ".list"), folder / "APPT2.DBF.copies.lock"};
        std::string all = "APPT2.DBF; ";
        for (const auto& file : left) {
            EXPECT_EQ(core::testing::widerThan(file, dbf), "");
            all += file.filename().string() + "; ";
        }
        std::vector<fs::path> tried = {dbf};
        tried.insert(tried.end(), left.begin(), left.end());
        const auto readable = core::testing::readableWhereModesHold(tried);
        if (!readable) GTEST_SKIP() << "no user whom the files' modes stop";
        EXPECT_EQ(*readable, narrow.nobodyReads ? all : "");
    }
}

// A run that removed the memo file and was cut off: the memo file is put back
// (by a reader under umask 022) as it was, with the table's modes, not the
// umask's.
TEST_F(TableFileCopiesTest, AFileTheRunRemovedIsPutBackWithTheTablesModes) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a user the table shuts out needs the superuser";
    const fs::path folder = dir / "outside", dbf = folder / "APPT2.DBF", fpt = folder / "APPT2.FPT";
    ASSERT_TRUE(makeNarrowTable(folder, {02775, 0, 0660, false}));
    ChildProcess run([&] {
        new TableFileCopies(dbf, kSuffix);  // never destroyed: the run dies
        fs::remove(fpt);
    });
    ASSERT_EQ(run.wait(), 0);
    ChildProcess putBack([&] {
        ::umask(022);
        TableFileCopies::recoverBeforeReading(folder, "APPT2.DBF", kSuffix);
    });
    ASSERT_EQ(putBack.wait(), 0);
    ASSERT_TRUE(fs::exists(fpt)) << "put back";
    EXPECT_EQ(core::readFile(fpt), "old memos");
    EXPECT_EQ(core::testing::widerThan(fpt, dbf), "");
    EXPECT_EQ(core::testing::readableWhereModesHold({fpt}).value_or(""), "");
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"APPT2.DBF", "APPT2.FPT"})) << "no copies left";
}

// Whose lists and copies a put-back uses: the members of the folder's group
// ("nobody"'s), the table's owner "daemon" among them where a test says so.
constexpr gid_t kMembers = 65534;
constexpr uid_t kOwner = 1, kMember = 65534;

// What `work` answers in a child run as the user `uid`, in the folder's group.
std::string answerAs(uid_t uid, const std::function<void()>& work) {
    return core::testing::answerWithin(core::testing::kChildDeadline, [&] {
        const gid_t groups[] = {kMembers};
        if (::setgroups(1, groups) != 0 || ::setgid(kMembers) != 0 || ::setuid(uid) != 0) return std::string("not become");
        return attempt(work);
    });
}

// Gives `folder` to the members' group with `folderMode`, and each file to
// `owner` in that group with its mode.
void giveToGroup(const fs::path& folder, mode_t folderMode, uid_t owner,
                 const std::vector<std::pair<std::string, mode_t>>& files) {
    ASSERT_EQ(::chown(folder.c_str(), 0, kMembers), 0);
    ASSERT_EQ(::chmod(folder.c_str(), folderMode), 0);
    for (const auto& [name, mode] : files) {
        ASSERT_EQ(::chown((folder / name).c_str(), owner, kMembers), 0);
        ASSERT_EQ(::chmod((folder / name).c_str(), mode), 0);
    }
}

// A member who may only read the owner's table plants a list and a copy of
// his own beside it: the owner's read (a report's, and Browse Files') reads
// the table as it is, tells what was found, and leaves the planted files be.
TEST_F(TableFileCopiesTest, AListAndCopyPlantedByAMemberWhoMayOnlyReadTheTableChangeNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a second member needs the superuser";
    const fs::path folder = dir / "g", dbf = folder / "CAL.DBF";
    makeTable(folder);
    giveToGroup(folder, 02770, 0, {{"CAL.DBF", 0640}});
    const std::string before = core::readFile(dbf);
    ASSERT_EQ(answerAs(kMember,
                       [&] {
                           (void)core::writeFileAtomically(folder / ("CAL.DBF" + kSuffix), "a member's records");
                           (void)core::writeFileAtomically(folder / ("CAL.DBF" + kSuffix + ".list"), "bytes 18 CAL.DBF\n");
                       }),
              "done");

    Shown shown;
    reports::HeadlessScreen& screen = shown.screen;
    std::string old;
    for (int i = 0; i < kRows; ++i) old += "old,";
    for (const bool browsing : {false, true}) {
        SCOPED_TRACE(browsing ? "Browse Files" : "a report's read");
        xbase::Table t(folder.string(), "cal");
        if (browsing) TableFileCopies::openForEditing(t);
        else TableFileCopies::openForReading(t, kSuffix);
        EXPECT_EQ(rowsOf(t), old);
        t.close();
        ASSERT_EQ(screen.notices().size(), 1u);
        const std::string told = screen.notices().front();
        for (const std::string& part : {"CAL.DBF" + kSuffix + ".list beside CAL.DBF", std::string("is not a list of copies"),
                                        std::string("the user \"nobody\", who made it, may not write CAL.DBF"),
                                        std::string("Nothing was put back from it")})
            EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
        screen.clear();
    }
    EXPECT_EQ(core::readFile(dbf), before);
    EXPECT_EQ(core::readFile(folder / ("CAL.DBF" + kSuffix)), "a member's records") << "left be";

    // The owner's own run cut off, and its copy replaced by the member's of the same size: refused, not put back.
    fs::remove(folder / ("CAL.DBF" + kSuffix));
    fs::remove(folder / ("CAL.DBF" + kSuffix + ".list"));
    rewriteKilledHalfway(folder);
    const std::string halfWritten = core::readFile(dbf);
    const std::string members(before.size(), 'm');
    ASSERT_EQ(answerAs(kMember, [&] { (void)core::writeFileAtomically(folder / ("CAL.DBF" + kSuffix), members); }), "done");
    xbase::Table t(folder.string(), "CAL.DBF");
    const std::string said = attempt([&] { TableFileCopies::openForReading(t, kSuffix); });
    EXPECT_NE(said.find("names the copy CAL.DBF" + kSuffix + ", which the user \"nobody\" made, not the user \"root\""),
              std::string::npos) << said;
    EXPECT_EQ(core::readFile(dbf), halfWritten) << "nothing put back";
}

// A memo table `name` of one row in `folder`, its note "the owner's note".
void makeNoteTable(const fs::path& folder, const std::string& name) {
    xbase::Table::create(folder, name + ".DBF",
                         std::vector<ds::FieldDef>{{"V", ds::FieldType::String, 8}, {"M", ds::FieldType::Memo}});
    xbase::Table t(folder.string(), name);
    t.open();
    t.append();
    t.setValue(0, core::Value("kept"));
    t.setValue(1, core::Value("the owner's note"));
    t.post();
}

// What a run leaves beside the table `name` in `folder`, forged: copies of
// the files `copied` (a record file's holding what it holds, a memo file's a
// note of the forger's) and a list of them and of the lines `more`.
void leaveCopies(const fs::path& folder, const std::string& name, const std::vector<std::string>& copied,
                 const std::string& more) {
    std::string list;
    for (const std::string& file : copied) {
        const fs::path copy = folder / (file + kSuffix);
        (void)core::writeFileAtomically(
            copy, file.ends_with(".DBF") ? core::readFile(folder / file) : std::string("a member's note"));
        list += "bytes " + std::to_string(fs::file_size(copy)) + " " + file + "\n";
    }
    (void)core::writeFileAtomically(folder / (name + ".DBF" + kSuffix + ".list"), list + more);
}

// The run's mark for the list and copies beside the table `name`, computed
// as a run computes it, written into its record file; with `ofThem` false,
// a run's mark for other copies.
void markAsRun(const fs::path& folder, const std::string& name, bool ofThem = true) {
    const fs::path list = folder / (name + ".DBF" + kSuffix + ".list");
    std::vector<std::string> digests;
    for (const auto& line : reports::readListLines(list))
        if (line.kind != "absent") digests.push_back(xbase::digestOfFile(folder / (line.name + kSuffix)));
    const int fd = ::open((folder / (name + ".DBF")).c_str(), O_RDWR | O_CLOEXEC);
    const std::string listed = core::readFile(list) + (ofThem ? "" : "bytes 1 " + name + ".CDX\n");
    if (fd < 0 || xbase::writeChangeMarkField(fd, reports::runMark(listed, digests)) != 0)
        throw std::runtime_error("not marked");
    ::close(fd);
}

// A member who may write the owner's record file NOTE.DBF alone, or none of
// her files but a table of his own, marks it as a run does, beside a list and
// copies of his or of a member who may write none of the table's files: the
// owner's reads (a report's, Browse Files') change nothing either may not
// change, in the folder or outside it. A list naming another table or a file
// outside the folder is no run's, though its maker may write them, and shows
// no damage for certain: the read is refused in words saying so, naming who
// left it, and advising no backup. One naming the memo file, which its maker
// may not write (by its bits, or by its access list), as made by the run
// removes nothing, and one holding a copy of it puts nothing back; nor does
// one by the member who may write the record file whose memo copy is
// missing, whose record file's copy has a second name, or whose copies the
// mark does not name. The table is whole, so the read is refused in words
// saying it may be half written or the mark no run's, that nothing was
// changed and to ask the list's maker, advising a backup only for a table
// found half written. So is the mark alone, its list and copies taken away,
// or beside a list of a member who may write none of the table: no list fits
// it, so the words name who owns and may write the record file instead.
TEST_F(TableFileCopiesTest, AForgedRunMarkChangesNothingItsMakerMayNotWrite) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    constexpr uid_t kBin = 2;  // a member the system lists in no group of the folder's files
    struct Case {
        const char* name;
        const char* table;  // NOTE, the owner's, or MINE, the member's
        const char* more;   // the list's lines beside the copies'
        bool memoCopied;
        uid_t listMaker;
        const char* memoList;  // the memo file's access list (0660) where it has one, else it is 0640
        bool markOfThem = true;  // else the mark names other copies
        bool copyLinked = false;  // the record file's copy given a second name
        bool listRemoved = false;  // the list and copies taken away once the table is marked
    };
    const std::string readOnly = "u::rw-,u:" + std::to_string(kMember) + ":r--,u:" + std::to_string(kBin) +
                                 ":r--,g::rw-,m::rw-,o::---";
    const Case cases[] = {
        {"a list naming another table", "NOTE", "absent Y.DBF\n", false, kMember, nullptr},
        {"a list naming a file outside the folder", "NOTE", "absent ../keep.txt\n", false, kMember, nullptr},
        {"the member's own table, its list naming another", "MINE", "absent Y.DBF\n", false, kMember, nullptr},
        {"a list naming the memo file as made by the run, by its bits", "NOTE", "absent NOTE.FPT\n", false, kMember,
         nullptr},
        {"a list naming the memo file as made by the run, by its access list", "NOTE", "absent NOTE.FPT\n", false,
         kMember, readOnly.c_str()},
        {"a copy of the memo file, by its bits", "NOTE", "", true, kBin, nullptr},
        {"a copy of the memo file, by its access list", "NOTE", "", true, kBin, readOnly.c_str()},
        {"a list naming a memo copy that is missing", "NOTE", "bytes 16 NOTE.FPT\n", false, kMember, nullptr},
        {"a mark naming other copies", "NOTE", "", false, kMember, readOnly.c_str(), false},
        {"a copy with a second name, not the mark's", "NOTE", "", false, kMember, nullptr, false, true},
        {"the mark alone", "NOTE", "", false, kMember, nullptr, true, false, true},
        {"a list of a member who may write none of it, not the mark's", "NOTE", "", false, kBin, nullptr, false},
    };
    int made = 0;
    for (const auto& [folderMode, folderOwner] : {std::pair<mode_t, uid_t>{02770, 0}, {03770, kOwner}})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(folderMode == 02770 ? "2770, " : "the owner's 3770, ") + c.name);
            const fs::path base = dir / std::to_string(++made), folder = base / "g";
            fs::create_directories(folder);
            ASSERT_EQ(::chown(base.c_str(), kOwner, kMembers), 0);
            (void)core::writeFileAtomically(base / "keep.txt", "the owner's");
            (void)core::writeFileAtomically(folder / "Y.DBF", "another table");
            makeNoteTable(folder, "NOTE");
            makeNoteTable(folder, "MINE");
            giveToGroup(folder, folderMode, kOwner,
                        {{"NOTE.DBF", 0660}, {"NOTE.FPT", c.memoList ? 0660 : 0640}, {"Y.DBF", 0660}});
            ASSERT_EQ(::chown((base / "keep.txt").c_str(), kOwner, kMembers), 0);
            ASSERT_EQ(::chmod((base / "keep.txt").c_str(), 0660), 0);
            ASSERT_EQ(::chown(folder.c_str(), folderOwner, kMembers), 0);
            for (const char* mine : {"MINE.DBF", "MINE.FPT"}) {
                ASSERT_EQ(::chown((folder / mine).c_str(), kMember, kMembers), 0);
            }
            if (c.memoList && !core::testing::giveAccessList(folder / "NOTE.FPT", c.memoList))
                GTEST_SKIP() << "no access lists on this file system";
            const std::string table = c.table, memos = core::readFile(folder / "NOTE.FPT");
            std::vector<std::string> copied = {table + ".DBF"};
            if (c.memoCopied) copied.push_back(table + ".FPT");
            ASSERT_EQ(answerAs(c.listMaker, [&] { leaveCopies(folder, table, copied, c.more); }), "done");
            ASSERT_EQ(answerAs(kMember, [&] { markAsRun(folder, table, c.markOfThem); }), "done");
            if (c.copyLinked) fs::create_hard_link(folder / (table + ".DBF" + kSuffix), base / "second name");
            const fs::path list = folder / (table + ".DBF" + kSuffix + ".list");
            if (c.listRemoved) {
                fs::remove(list);
                fs::remove(folder / (table + ".DBF" + kSuffix));
            }

            for (const bool browsing : {false, true}) {
                SCOPED_TRACE(browsing ? "Browse Files" : "a report's read");
                const std::string said = answerAs(kOwner, [&] {
                    xbase::Table t(folder.string(), table);
                    if (browsing) TableFileCopies::openForEditing(t);
                    else TableFileCopies::openForReading(t, kSuffix);
                });
                EXPECT_NE(said, "done");
                EXPECT_EQ(said.find("still hold"), std::string::npos) << said;
                const std::string maker = core::userName(c.listMaker), more = c.more;
                if (more.find("Y.DBF") != std::string::npos || more.find("keep") != std::string::npos) {
                    const std::string named = more.substr(more.find(' ') + 1, more.size() - more.find(' ') - 2);
                    for (const std::string& part :
                         {table + ".DBF" + kSuffix + ".list beside it, which " + maker + " left",
                          "it names '" + named + "', which is not one of " + table + "'s files",
                          std::string("nothing was changed"), "Look at the table, and ask " + maker})
                        EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
                    EXPECT_EQ(said.find("backup"), std::string::npos) << said;
                    EXPECT_EQ(said.find("rewrite that was cut off"), std::string::npos) << said;
                    continue;
                }
                if (c.listRemoved || (c.listMaker == kBin && !c.markOfThem)) {
                    reports::testing::expectToldNoListFits(
                        said, "NOTE",
                        core::userName(kOwner) + ", who owns NOTE.DBF, and the members of " +
                            core::groupName(kMembers) + ", who may write it");
                    if (!c.listRemoved) {
                        EXPECT_NE(said.find(list.filename().string() + " beside it is none"), std::string::npos)
                            << said;
                    }
                    continue;
                }
                // A member who may write none of them may not write the record file the mark changed either.
                if (c.table == std::string("NOTE"))
                    reports::testing::expectToldNotCertain(
                        said, maker, c.listMaker == kBin ? "NOTE.DBF and NOTE.FPT" : "NOTE.FPT", "NOTE");
            }
            EXPECT_EQ(core::readFile(folder / "Y.DBF"), "another table");
            EXPECT_EQ(core::readFile(base / "keep.txt"), "the owner's");
            EXPECT_EQ(core::readFile(folder / "NOTE.FPT"), memos);
        }
}

// In a sticky folder a member who may write the table plants, under a
// list's name, a list that names the owner's memo file as made by the run,
// or a link: neither the owner nor the folder's owner is refused the table or
// loses the memo file.
TEST_F(TableFileCopiesTest, AListPlantedInAStickyFolderLocksNoOneOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    giveToGroup(dir, 03770, kOwner, {{"APPT2.DBF", 0660}, {"APPT2.FPT", 0660}});
    const fs::path list = dir / ("APPT2.DBF" + kSuffix + ".list");
    for (const bool link : {false, true}) {
        SCOPED_TRACE(link ? "a link" : "a list naming a file absent");
        ASSERT_EQ(answerAs(kMember,
                           [&] {
                               if (link) fs::create_symlink(dir / "APPT2.FPT", list);
                               else (void)core::writeFileAtomically(list, "absent APPT2.FPT\n");
                           }),
                  "done");
        const auto read = [&] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); };
        EXPECT_EQ(answerAs(kOwner, read), "done") << "the table's owner";
        EXPECT_EQ(attempt(read), "done") << "the folder's owner";
        EXPECT_EQ(core::readFile(dir / "APPT2.FPT"), "old memos");
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "old records");
        EXPECT_TRUE(fs::exists(fs::symlink_status(list))) << "left be";
        // Only a tool's run, which writes its own list under that name, is stopped, in words saying why.
        const std::string run = answerAs(kOwner, [&] { TableFileCopies::recover(dir, "APPT2.DBF", kSuffix); });
        EXPECT_NE(run.find("is not a list of copies that a run of this program left"), std::string::npos) << run;
        EXPECT_NE(run.find("only " + core::userName(kMember) + ", who owns it, or " + core::userName(0) +
                           ", who owns the folder, may remove it"),
                  std::string::npos) << run;
        fs::remove(list);
    }
}

// In a sticky folder its group shares (3770, the owner's or root's), a
// member who may write the owner's memo file but only read her table gives
// the memo file a second name, a list's: no list, since who gave the name
// cannot be told. Every read of the table (hers, a report's, Browse Files')
// reads it as it stands and is told; the memo file is left as it was.
TEST_F(TableFileCopiesTest, AListThatIsASecondNameOfTheMemoFileLocksNoOneOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    Shown shown;
    reports::HeadlessScreen& screen = shown.screen;
    for (const uid_t folderOwner : {uid_t(0), kOwner}) {
        SCOPED_TRACE(folderOwner == 0 ? "root's folder" : "the owner's folder");
        const fs::path folder = dir / std::to_string(folderOwner);
        fs::create_directories(folder);
        xbase::Table::create(folder, "NOTE.DBF",
                             std::vector<ds::FieldDef>{{"V", ds::FieldType::String, 8}, {"M", ds::FieldType::Memo}});
        {
            xbase::Table t(folder.string(), "NOTE.DBF");
            t.open();
            t.append();
            t.setValue(0, core::Value("kept"));
            t.setValue(1, core::Value("a memo"));
            t.post();
        }
        giveToGroup(folder, 03770, kOwner, {{"NOTE.DBF", 0640}, {"NOTE.FPT", 0660}});
        ASSERT_EQ(::chown(folder.c_str(), folderOwner, kMembers), 0);
        const std::string memos = core::readFile(folder / "NOTE.FPT");
        const fs::path list = folder / ("NOTE.DBF" + kSuffix + ".list");
        ASSERT_EQ(answerAs(kMember, [&] { fs::create_hard_link(folder / "NOTE.FPT", list); }), "done");

        const auto read = [&](bool browsing) {
            xbase::Table t(folder.string(), "note");
            if (browsing) TableFileCopies::openForEditing(t);
            else TableFileCopies::openForReading(t, kSuffix);
            if (rowsOf(t) != "kept,") throw std::runtime_error("read " + rowsOf(t));
        };
        EXPECT_EQ(answerAs(kOwner, [&] { read(false); }), "done") << "the table's owner";
        for (const bool browsing : {false, true}) {
            SCOPED_TRACE(browsing ? "Browse Files" : "a report's read");
            screen.clear();
            EXPECT_EQ(attempt([&] { read(browsing); }), "done");
            ASSERT_EQ(screen.notices().size(), 1u);
            const std::string told = screen.notices().front();
            for (const std::string& part : {"NOTE.DBF" + kSuffix + ".list beside NOTE.DBF", std::string("is not a list of copies"),
                                            std::string("it has other names as well (a hard link)")})
                EXPECT_NE(told.find(part), std::string::npos) << part << "\n" << told;
        }
        EXPECT_EQ(core::readFile(folder / "NOTE.FPT"), memos);
        EXPECT_TRUE(fs::exists(list)) << "left where it stands";
    }
}

// Browse Files looks at every list beside the table it opens, and a report
// at its tool's: a list planted there as large as a member likes (sparse, so
// it takes no room) costs what none does.
TEST_F(TableFileCopiesTest, ALargeListCostsWhatASmallOneDoes) {
    if (!core::testing::inProcessOfItsOwn()) return;
    const fs::path folder = dir / "big";
    makeTable(folder);
    for (const bool browsing : {true, false}) {
        SCOPED_TRACE(browsing ? "Browse Files" : "a report's read");
        const auto cost = [&] {
            const auto start = std::chrono::steady_clock::now();
            const auto growth = core::testing::peakResidentGrowth([&] {
                xbase::Table t(folder.string(), "cal");
                if (browsing) TableFileCopies::openForEditing(t);
                else TableFileCopies::openForReading(t, kSuffix);
            });
            return std::make_pair(std::chrono::steady_clock::now() - start, growth);
        };
        const auto [smallTime, smallGrowth] = cost();
        const fs::path list = folder / (browsing ? "CAL.DBF.x.list" : "CAL.DBF" + kSuffix + ".list");
        std::ofstream(list) << "bytes 11 CAL.DBF\n";
        fs::resize_file(list, 256u << 20);
        const auto [largeTime, largeGrowth] = cost();
        fs::remove(list);
        EXPECT_LT(largeTime, smallTime + std::chrono::milliseconds(500));
        if (!smallGrowth || !largeGrowth || core::testing::kSanitizedBuild) continue;
        EXPECT_LT(*largeGrowth, *smallGrowth + (4u << 20)) << "bytes of resident size";
    }
}

// A run's copies are taken, and put back over the table's files, a bounded
// chunk at a time: a table as large as a member likes (sparse, so it takes no
// room) costs what a small one does, whether its files are replaced or, in a
// sticky folder, written over in place.
TEST_F(TableFileCopiesTest, ALargeTablePutBackCostsWhatASmallOneDoes) {
    if (!core::testing::inProcessOfItsOwn()) return;
    for (const bool sticky : {false, true}) {
        SCOPED_TRACE(sticky ? "written over in place" : "replaced");
        if (sticky) fs::permissions(dir, fs::perms::sticky_bit, fs::perm_options::add);
        const auto growth = [&](std::uintmax_t size) {
            fs::resize_file(dir / "APPT2.DBF", size);
            const auto grown = core::testing::peakResidentGrowth([&] {
                TableFileCopies copies(dir / "APPT2.DBF", kSuffix);
                (void)core::writeFileAtomically(dir / "APPT2.DBF", "half");
                copies.restore();
            });
            EXPECT_EQ(fs::file_size(dir / "APPT2.DBF"), size);
            EXPECT_EQ(files(), (std::set<std::string>{"APPT2.DBF", "APPT2.FPT"}));
            return grown;
        };
        const auto small = growth(11), large = growth(64u << 20);
        if (!small || !large || core::testing::kSanitizedBuild) continue;
        EXPECT_LT(*large, *small + (4u << 20)) << "bytes of resident size";
    }
}

// A member's rebuild of the owner's table in a sticky folder, stopped half
// way by a full disk (a file-size limit). The index, which that member may
// not write, was never the rebuild's to change: every other file goes back.
// Where the full disk also stops the memo file going back, every other file
// goes back, and the words say what remains and who can finish: that member
// or the folder's owner, whose read does, not the table's owner, who may not
// remove that member's copies there.
TEST_F(TableFileCopiesTest, AStickyFolderRebuildFailingHalfWayPutsBackWhatItCan) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    const std::string memos(40, 'o');  // longer than the disk lets the memo file grow back
    for (const bool memoStuck : {false, true}) {
        SCOPED_TRACE(memoStuck ? "the memo file cannot go back" : "every file can go back");
        (void)core::writeFileAtomically(dir / "APPT2.CDX", "old index");
        (void)core::writeFileAtomically(dir / "APPT2.FPT", memos);
        giveToGroup(dir, 03770, kOwner, {{"APPT2.DBF", 0660}, {"APPT2.FPT", 0660}, {"APPT2.CDX", 0640}});
        const std::string said = answerAs(kMember, [&] {
            TableFileCopies run(dir / "APPT2.DBF", kSuffix);
            core::failWritesPastFileSizeLimit();
            const rlimit full{20, 20};
            if (::setrlimit(RLIMIT_FSIZE, &full) != 0) throw std::runtime_error("no limit");
            const std::string records = "half written records, then more";
            const int fd = ::open((dir / "APPT2.DBF").c_str(), O_WRONLY | O_CLOEXEC);
            if (fd < 0 || ::write(fd, records.data(), records.size()) >= static_cast<ssize_t>(records.size()))
                throw std::runtime_error("not stopped");
            ::close(fd);
            if (memoStuck) fs::resize_file(dir / "APPT2.FPT", 0);  // rewritten from its start
            run.failRun("The rebuild", std::runtime_error("No space left on the drive"));
        });
        // The record file goes back last, once every other file has: until then it shows the run.
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), memoStuck ? "half written records" : "old records") << said;
        EXPECT_EQ(core::readFile(dir / "APPT2.CDX"), "old index");
        if (!memoStuck) {
            EXPECT_EQ(said, "The rebuild stopped (No space left on the drive); the table was left as it was.");
            EXPECT_EQ(files(), (std::set<std::string>{"APPT2.CDX", "APPT2.DBF", "APPT2.FPT"}));
            EXPECT_EQ(core::readFile(dir / "APPT2.FPT"), memos);
            continue;
        }
        const std::string who = core::userName(0) + ", who owns the folder, or " + core::userName(kMember) +
                                ", whose run left them";
        for (const std::string& part : {std::string("The rebuild stopped (No space left on the drive); APPT2.FPT could "
                                                    "not be put back"),
                                        std::string("so APPT2.DBF too was left as the run left it"),
                                        std::string("every other file of APPT2 was put back"),
                                        "opening it with this program, by " + who + "."})
            EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        const std::string owner =
            answerAs(kOwner, [&] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); });
        EXPECT_NE(owner.find("put back only by " + core::userName(kMember) + ", who owns them, or " +
                             core::userName(0) + ", who owns the folder:"),
                  std::string::npos) << owner;
        EXPECT_EQ(answerAs(kMember, [&] { TableFileCopies::recoverBeforeReading(dir, "APPT2.DBF", kSuffix); }), "done");
        EXPECT_EQ(core::readFile(dir / "APPT2.FPT"), memos);
        EXPECT_EQ(core::readFile(dir / "APPT2.DBF"), "old records");
        EXPECT_EQ(files(), (std::set<std::string>{"APPT2.CDX", "APPT2.DBF", "APPT2.FPT"}));
    }
}
// A run whose mark on the table cannot be flushed (a drive that cannot write
// it) starts nothing: it is told so, and leaves the table as it was, without
// the mark or copies beside it, for a report to read.
TEST_F(TableFileCopiesTest, ARunWhoseMarkCannotBeFlushedLeavesTheTableAsItWas) {
    if (!core::testing::withFileCallFaults()) return;
    const fs::path folder = dir / "marked", dbf = folder / "CAL.DBF";
    makeTable(folder);
    const std::string before = core::readFile(dbf);
    core::testing::failFlush("/CAL.DBF", 1);
    const std::string said = attempt([&] { TableFileCopies run(dbf, kSuffix); });
    core::testing::disarmFileCalls();
    EXPECT_EQ(said, "Cannot mark " + dbf.string() + " as being rewritten: input/output error");
    EXPECT_EQ(core::readFile(dbf), before);
    EXPECT_FALSE(fs::exists(folder / ("CAL.DBF" + kSuffix)));
    EXPECT_FALSE(fs::exists(folder / ("CAL.DBF" + kSuffix + ".list")));
    xbase::Table t(folder.string(), "cal");
    EXPECT_EQ(attempt([&] { TableFileCopies::openForReading(t, kSuffix); }), "done");
}

// A member's run over the owner's table, in a folder the group shares, killed
// once it has set half the rows. Then the table is narrowed (0640), as after a
// failure, or the member leaves the folder's group: he may no longer write
// it. The table's own file shows the run begun, but a mark says what was
// done, never who may do the rest: no read puts back what the member's list
// names, and every read (the owner's, and his where he may still read the
// table) is refused in words saying what is kept and who may finish, never
// given the rows half written. Once the member may write the table again,
// the owner's read puts it back, keeping its owner, group and modes. In the
// owner's sticky folder too.
TEST_F(TableFileCopiesTest, AMembersCutRunIsRefusedInWordsUntilHeMayWriteTheTableAgain) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    constexpr gid_t kUsers = 100;  // a group the system lists no member of ("users")
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner;
        gid_t group;
        bool narrowed;  // else the member is out of `group`
    };
    const Case cases[] = {
        {"2770, narrowed", 02770, 0, kMembers, true},
        {"2770, the member out of the group", 02770, 0, kUsers, false},
        {"the owner's 3770, narrowed", 03770, kOwner, kMembers, true},
    };
    int made = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path folder = dir / std::to_string(++made), dbf = folder / "CAL.DBF";
        makeTable(folder);
        ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.group), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
        ASSERT_EQ(::chown(dbf.c_str(), kOwner, c.group), 0);
        ASSERT_EQ(::chmod(dbf.c_str(), 0660), 0);
        rewriteKilledHalfway(folder, std::make_pair(kMember, c.group));
        if (c.narrowed) {
            ASSERT_EQ(::chmod(dbf.c_str(), 0640), 0);
        }
        const std::string halfWritten = core::readFile(dbf);
        const auto read = [&](uid_t uid) {
            return core::testing::asUser(uid, {c.group}, [&] {
                       xbase::Table t(folder.string(), "cal");
                       const std::string opened = attempt([&] { TableFileCopies::openForReading(t, kSuffix); });
                       return opened == "done" ? opened + " " + rowsOf(t) : opened;
                   }).value_or("not played");
        };
        const auto names = [&] {
            std::set<std::string> found;
            for (const auto& e : fs::directory_iterator(folder)) found.insert(e.path().filename().string());
            return found;
        };
        for (const uid_t reader : c.narrowed ? std::vector<uid_t>{kOwner, kMember} : std::vector<uid_t>{kOwner}) {
            const std::string said = read(reader);
            reports::testing::expectToldNotCertain(said, core::userName(kMember), "CAL.DBF", "CAL");
            for (const std::string& part :
                 {std::string("CAL.DBF differs from its copy"),
                  "puts it back once " + core::userName(kMember) + " may change CAL.DBF again (" +
                      core::userName(kOwner) + ", who owns CAL.DBF, may give that)"})
                EXPECT_NE(said.find(part), std::string::npos) << part << "\n" << said;
        }
        EXPECT_EQ(core::readFile(dbf), halfWritten);
        EXPECT_EQ(names(), (std::set<std::string>{"CAL.DBF", "CAL.DBF" + kSuffix, "CAL.DBF" + kSuffix + ".list"}));
        if (!c.narrowed) continue;

        ASSERT_EQ(::chmod(dbf.c_str(), 0660), 0);
        std::string old;
        for (int i = 0; i < kRows; ++i) old += "old,";
        EXPECT_EQ(read(kOwner), "done " + old);
        EXPECT_EQ(names(), (std::set<std::string>{"CAL.DBF"})) << "no copies or list left";
        struct stat table {};
        ASSERT_EQ(::lstat(dbf.c_str(), &table), 0);
        EXPECT_EQ(table.st_uid, kOwner);
        EXPECT_EQ(table.st_gid, c.group);
        EXPECT_EQ(table.st_mode & 07777, 0660u);
    }
}
constexpr const char* kReadAsOwner = "REPORTS_READ_AS_OWNER";

// Run only by the test below (which sets kReadAsOwner to a folder): the
// table's owner reads CAL there as a report does.
TEST(CutRun, ReadAsOwner) {
    const char* folder = std::getenv(kReadAsOwner);
    if (!folder) return;
    const gid_t groups[] = {kMembers};
    ASSERT_TRUE(::setgroups(1, groups) == 0 && ::setgid(kMembers) == 0 && ::setuid(kOwner) == 0);
    xbase::Table t(folder, "cal");
    TableFileCopies::openForReading(t, kSuffix);
}

// The owner's read that puts back a member's cut run, killed at each of its
// file steps, in the folder the group shares and in her sticky one; then a
// shared open appends a row and a report reads the table: the row is read,
// or the append was refused in words while the table still shows the run.
TEST(CutRun, APutBackKilledAtAnyStepKeepsOrRefusesTheNextChange) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    const fs::path folder = fs::temp_directory_path() / ("cut-run-" + std::to_string(::getpid()));
    for (const auto& [folderMode, folderOwner] : {std::pair<mode_t, uid_t>{02770, 0}, {03770, kOwner}}) {
        SCOPED_TRACE(folderMode == 02770 ? "2770" : "the owner's 3770");
        reports::testing::CutRunWalk walk;
        walk.folder = folder;
        walk.table = "CAL.DBF";
        walk.run = {"--gtest_filter=CutRun.ReadAsOwner"};
        walk.settings = {std::string(kReadAsOwner) + "=" + folder.string()};
        walk.prepare = [&, folderMode = folderMode, folderOwner = folderOwner] {
            fs::remove_all(folder);
            makeTable(folder);
            giveToGroup(folder, folderMode, kOwner, {{"CAL.DBF", 0660}});
            ASSERT_EQ(::chown(folder.c_str(), folderOwner, kMembers), 0);
            rewriteKilledHalfway(folder, std::make_pair(kMember, kMembers));
        };
        walk.change = [](xbase::Table& t) {
            t.append();
            t.setValue(0, core::Value("written"));
            t.post();
        };
        walk.changed = [&] {
            xbase::Table t(folder.string(), "cal");
            TableFileCopies::openForReading(t, kSuffix);
            return rowsOf(t).find("written") != std::string::npos;
        };
        EXPECT_GT(reports::testing::walkCutRun(walk), 5);
        fs::remove_all(folder);
    }
}
}  // namespace
