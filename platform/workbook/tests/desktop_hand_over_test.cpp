#include "platform/workbook/desktop_hand_over.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "platform/core/files.h"
#include "platform/workbook/desktop_hand_over_program.h"
#include "platform/workbook/tests/temp_root.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

fs::path script(const fs::path& dir, const std::string& name, const std::string& body) {
    const fs::path p = dir / name;
    std::ofstream(p) << "#!/bin/sh\n" << body << "\n";
    fs::permissions(p, fs::perms::owner_all);
    return p;
}

// Waits (a while at most) until the file is there.
bool appears(const fs::path& file) {
    for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return fs::exists(file);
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
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, "").openAndWait(book));
    EXPECT_EQ(core::readFile(dir / "got"), book.string());
    EXPECT_FALSE(DesktopHandOver("false", 5s, "").openAndWait(book));
    EXPECT_FALSE(DesktopHandOver("no-such-opener-anywhere", 5s, "").openAndWait(book));

    // Whether any program is registered for .xlsx is asked first.
    const fs::path none = script(dir, "none.sh", "exit 0");
    const fs::path calc = script(dir, "calc.sh", "echo calc.desktop");
    EXPECT_FALSE(DesktopHandOver(opener.string(), 5s, none.string()).openAndWait(book));
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, calc.string()).openAndWait(book));
    // A query that cannot run leaves the answer to the opener.
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, "no-such-query-anywhere").openAndWait(book));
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
    EXPECT_TRUE(failsLate.openAndWait(book));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return !failed.empty(); }));
        EXPECT_EQ(failed, std::vector<fs::path>{book});
    }
    // One that ends well later reports nothing.
    failed.clear();
    DesktopHandOver endsWell(script(dir, "fine.sh", "sleep 1; exit 0").string(), 50ms, "");
    watch(endsWell);
    EXPECT_TRUE(endsWell.openAndWait(book));
    {
        std::unique_lock lock(m);
        EXPECT_FALSE(cv.wait_for(lock, 2s, [&] { return !failed.empty(); }));
    }
    // Nor one that showed the book and was ended by a signal later (the user, the session ending),
    // nor one that ended in an error after it had shown the book a while (a suite's starter
    // whose office program was killed).
    for (const char* body : {"sleep 0.3; kill -TERM $$; sleep 5", "sleep 1.5; exit 255"}) {
        SCOPED_TRACE(body);
        DesktopHandOver endedLater(script(dir, "ended.sh", body).string(), 50ms, "", 1s);
        watch(endedLater);
        EXPECT_TRUE(endedLater.openAndWait(book));
        std::unique_lock lock(m);
        EXPECT_FALSE(cv.wait_for(lock, 3s, [&] { return !failed.empty(); }));
    }
    // open() waits for nothing, not even the look-up: what fails comes late.
    const auto start = std::chrono::steady_clock::now();
    DesktopHandOver slowQuery("true", 5s, script(dir, "slow-none.sh", "sleep 2; exit 0").string());
    watch(slowQuery);
    EXPECT_TRUE(slowQuery.open(book));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return !failed.empty(); }));
    EXPECT_EQ(failed, std::vector<fs::path>{book});
}

// A spreadsheet program runs for hours: a descriptor it kept of ours (another
// look-up's pipe, made while it started) would hold up whoever waits for that
// pipe's end.
TEST_F(HandOverTest, AProgramItStartsKeepsNoDescriptorOfOurs) {
    using namespace std::chrono_literals;
    int leaked[2];
    ASSERT_EQ(::pipe(leaked), 0);  // as a descriptor opened without close-on-exec
    const fs::path stays = script(dir, "stays.sh", "echo $$ > \"" + (dir / "pid").string() + "\"; exec sleep 60");
    EXPECT_TRUE(DesktopHandOver(stays.string(), 200ms, "").openAndWait(book));
    ::close(leaked[1]);
    pollfd end{leaked[0], POLLIN, 0};
    EXPECT_EQ(::poll(&end, 1, 2000), 1) << "the program holds the pipe's write end";
    ::close(leaked[0]);
    pid_t pid = 0;
    ASSERT_TRUE(appears(dir / "pid") && std::ifstream(dir / "pid") >> pid);
    ::kill(pid, SIGTERM);
}

// The program ignores the file-size signal (a write past the limit then fails
// with a message); a spreadsheet program it starts keeps the signal's default.
TEST_F(HandOverTest, AProgramItStartsGetsTheFileSizeSignalsDefault) {
    using namespace std::chrono_literals;
    const auto previous = ::signal(SIGXFSZ, SIG_IGN);
    const fs::path ignored = dir / "ignored";
    const fs::path opener =
        script(dir, "signals.sh", "sed -n 's/^SigIgn:[[:space:]]*//p' /proc/$$/status > \"" + ignored.string() + "\"");
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, "").openAndWait(book));
    ::signal(SIGXFSZ, previous);
    const unsigned long long mask = std::stoull(core::readFile(ignored), nullptr, 16);
    EXPECT_EQ(mask & (1ULL << (SIGXFSZ - 1)), 0u) << "the program started ignores SIGXFSZ";
}

// The look-up's own pipe is closed on exec, for programs started by others.
TEST_F(HandOverTest, TheLookUpsPipeIsClosedInProgramsStartedMeanwhile) {
    using namespace std::chrono_literals;
    const auto pipes = [] {
        std::set<int> fds;
        for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
            std::error_code ec;
            if (fs::read_symlink(e.path(), ec).string().rfind("pipe:", 0) == 0)
                fds.insert(std::stoi(e.path().filename().string()));
        }
        return fds;
    };
    const std::set<int> before = pipes();
    const fs::path lookUp =
        script(dir, "slow-query.sh", "touch \"" + (dir / "asked").string() + "\"; sleep 1; echo sheets.desktop");
    std::thread looking([&] { EXPECT_TRUE(DesktopHandOver("true", 5s, lookUp.string()).openAndWait(book)); });
    EXPECT_TRUE(appears(dir / "asked"));  // the look-up waits for the answer now
    std::vector<int> open;
    for (int fd : pipes())
        if (!before.count(fd)) open.push_back(fd);
    std::vector<int> closedOnExec;
    for (int fd : open)
        if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0 && (flags & FD_CLOEXEC)) closedOnExec.push_back(fd);
    looking.join();
    EXPECT_FALSE(open.empty());
    EXPECT_EQ(closedOnExec, open);
}

// The program ends soon after a report: the hand-over still looking up the
// program gets a while to start it. A book whose opener never started is kept
// and the next start names its folder.
TEST_F(HandOverTest, TheProgramEndingWaitsAWhileForHandOversOnTheirWay) {
    using namespace std::chrono_literals;
    struct Case {
        const char* what;
        std::string lookUp;  // the look-up program's script
        std::chrono::milliseconds wait;
        bool kept;
    };
    // A look-up that answers once the test lets it (within 20 s at most).
    const fs::path go = dir / "go";
    const std::string untilLetGo =
        "i=0; while [ ! -e \"" + go.string() + "\" ] && [ $i -lt 400 ]; do sleep 0.05; i=$((i+1)); done; ";
    const Case cases[] = {
        {"started while the program waited", "sleep 1; echo sheets.desktop", 10s, false},
        {"still looking up when the wait ended", untilLetGo + "echo sheets.desktop", 100ms, true},
        {"no program for .xlsx", "exit 0", 10s, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::TempRoot root("handover-exit-test");
        fs::remove(go);
        // A copy shares the count of the look-ups under way, so the case can
        // wait for the last one: its thread starts programs, reading the
        // environment that later tests change.
        DesktopHandOver handOver("true", 5s, script(dir, "query" + std::to_string(++n) + ".sh", c.lookUp).string());
        fs::path saved;
        {
            Application run;
            run.setNoticeSink([](const std::string&) {});
            run.setHandOver(std::make_unique<DesktopHandOver>(handOver));
            saved = run.release(run.workbooks().add());
            const auto start = std::chrono::steady_clock::now();
            run.endHandOvers(c.wait);
            EXPECT_LT(std::chrono::steady_clock::now() - start, c.wait + 2s);
        }
        EXPECT_EQ(root.nextStart(saved.parent_path()),
                  c.kept ? std::vector<fs::path>{saved.parent_path()} : std::vector<fs::path>{});
        EXPECT_EQ(fs::exists(saved), c.kept);
        std::ofstream{go};
        EXPECT_TRUE(handOver.settle(30s)) << "a look-up outlived its case";
    }
}

// A desktop whose program for .xlsx is `program`, started by the entry `id`.
class DesktopEntryTest : public HandOverTest {
protected:
    void SetUp() override {
        HandOverTest::SetUp();
        previous_ = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
        ::setenv("XDG_DATA_HOME", dir.c_str(), 1);
        fs::create_directories(dir / "applications");
    }
    void TearDown() override {
        if (previous_.empty()) ::unsetenv("XDG_DATA_HOME");
        else ::setenv("XDG_DATA_HOME", previous_.c_str(), 1);
        HandOverTest::TearDown();
    }
    void entry(const std::string& id, const std::string& exec) {
        std::ofstream(dir / "applications" / id) << "[Desktop Entry]\nName=Sheets\nExec=" << exec
                                                 << "\n\n[Desktop Action New]\nExec=other\n";
    }
    std::string previous_;
};

TEST_F(DesktopEntryTest, TheSuiteThatCanOpensTheBookAsANewUntitledDocument) {
    using namespace std::chrono_literals;
    // Programs that note their arguments, one per line.
    const std::string note = "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + (dir / "args").string() + "\"";
    fs::create_directories(dir / "bin");
    const fs::path suite = script(dir / "bin", "libreoffice", note);
    const fs::path opener = script(dir, "opener.sh", note);
    entry("calc.desktop", "\"" + suite.string() + "\" --calc %U");
    entry("other.desktop", "gnumeric %F");
    EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, script(dir, "q1.sh", "echo calc.desktop").string()).openAndWait(book));
    EXPECT_EQ(core::readFile(dir / "args"), "--calc\n-n\n" + book.string() + "\n");
    // Any other program, or an entry that cannot be found, gets the file through the opener.
    for (const char* id : {"other.desktop", "missing.desktop"}) {
        SCOPED_TRACE(id);
        const fs::path query = script(dir, "q2.sh", std::string("echo ") + id);
        EXPECT_TRUE(DesktopHandOver(opener.string(), 5s, query.string()).openAndWait(book));
        EXPECT_EQ(core::readFile(dir / "args"), book.string() + "\n");
    }
}

TEST(DesktopEntry, ExecLinesSplitIntoWordsWithoutFieldCodes) {
    const std::pair<const char*, std::vector<std::string>> cases[] = {
        {"libreoffice --calc %U", {"libreoffice", "--calc"}},
        {"\"/opt/My Office/soffice\"  -o %f", {"/opt/My Office/soffice", "-o"}},
        {"run \"say \\\"hi\\\"\" 100%%", {"run", "say \"hi\"", "100%"}},
        {"", {}},
    };
    for (const auto& [exec, words] : cases) EXPECT_EQ(execWords(exec), words) << exec;
}

}  // namespace
}  // namespace wb
