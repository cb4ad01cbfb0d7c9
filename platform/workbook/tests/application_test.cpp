/*
 * Exercises Application end to end on the real file system: naming and releasing books, handing
 * them to another program through HandOver, reporting failures as SaveError or as notices, and
 * cleaning up the output folders of earlier runs. ApplicationTest tests write into a per-process
 * folder the fixture creates. ApplicationFolder tests point TMPDIR or a TempRoot at their own root
 * to steer the default folder. Fake HandOver classes record the paths they receive and fire the
 * started and late-failure callbacks, to check which books are kept and which notices are given.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/core/testing/child_process.h"
#include "platform/workbook/application.h"
#include "platform/workbook/package_check.h"
#include "platform/workbook/tests/temp_root.h"

namespace wb {
namespace {

namespace fs = std::filesystem;

// A hand-over that records what it got and answers as told.
class FakeHandOver : public HandOver {
public:
    // got_ is a reference, so the vector must outlive the hand-over.
    FakeHandOver(std::vector<fs::path>& got, bool takes) : got_(got), takes_(takes) {}
    bool open(const fs::path& file) override {
        got_.push_back(file);
        return takes_;
    }

private:
    std::vector<fs::path>& got_;
    bool takes_;
};

class ApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pid in the name keeps test processes running side by side from sharing a folder;
        // anything left by an earlier crash is removed first.
        folder_ = fs::temp_directory_path() / ("workbook-app-test-" + std::to_string(::getpid()));
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        app_.setOutputFolder(folder_);
        app_.setNoticeSink([this](const std::string& m) { notices_.push_back(m); });
    }
    void TearDown() override { fs::remove_all(folder_); }

    std::vector<std::string> filesInFolder() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
        // Sorted because directory_iterator gives no particular order.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path folder_;
    Application app_;
    std::vector<std::string> notices_;
};

TEST_F(ApplicationTest, EachReleaseHandsOverANewBook) {
    std::vector<fs::path> handed;
    app_.setHandOver(std::make_unique<FakeHandOver>(handed, true));
    Workbook& first = app_.workbooks().add();
    // Books are numbered in creation order, and the one added last becomes active, so range("A1")
    // writes into the second book.
    Workbook& second = app_.workbooks().add(xl::UserDefaultLcid);
    EXPECT_EQ(first.name(), "Book1");
    EXPECT_EQ(second.name(), "Book2");
    EXPECT_EQ(&app_.activeWorkbook(), &second);
    app_.range("A1").setValue("second");

    // A file already named Book1.xlsx makes release pick "Book1 (2).xlsx" instead of overwriting
    // it.
    std::ofstream(folder_ / "Book1.xlsx") << "an earlier book";
    const fs::path p1 = app_.release(first);
    const fs::path p2 = app_.release(second);
    EXPECT_EQ(p1.filename(), "Book1 (2).xlsx");
    EXPECT_EQ(p2.filename(), "Book2.xlsx");
    EXPECT_EQ(handed, (std::vector<fs::path>{p1, p2}));
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"Book1 (2).xlsx", "Book1.xlsx", "Book2.xlsx"}));
    EXPECT_EQ(std::ifstream(folder_ / "Book1.xlsx").get(), 'a');  // untouched
    EXPECT_TRUE(notices_.empty());
    // Releasing removes a book from the collection, so once both are gone there is no active sheet
    // and activeSheet throws.
    EXPECT_EQ(app_.workbooks().count(), 0);
    EXPECT_THROW(app_.activeSheet(), std::logic_error);
    // Numbering goes on within the run.
    EXPECT_EQ(app_.workbooks().add().name(), "Book3");
}

TEST_F(ApplicationTest, WhenNoProgramTakesTheBookANoticeSaysWhereItIs) {
    std::vector<fs::path> handed;
    app_.setHandOver(std::make_unique<FakeHandOver>(handed, false));
    // The hand-over answers false, so the book stays where it was written and one notice gives its
    // path.
    const fs::path p = app_.release(app_.workbooks().add());
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find(p.string()), std::string::npos) << notices_[0];
    EXPECT_TRUE(fs::exists(p));
}

TEST_F(ApplicationTest, AFailedWriteIsAClearErrorAndLeavesNoPartialFile) {
    app_.setOutputFolder(folder_ / "missing");
    Workbook& book = app_.workbooks().add();
    try {
        app_.release(book);
        FAIL() << "expected a SaveError";
    } catch (const SaveError& e) {
        // The error names the folder that is missing.
        EXPECT_NE(std::string(e.what()).find("missing"), std::string::npos) << e.what();
    }
    // A file in the way of the target is not replaced, nor are temporaries left.
    app_.setOutputFolder(folder_);
    Workbook& other = app_.workbooks().add();
    other.activeSheet().range("A1").setValue(1);
    other.saveAs(folder_ / "saved.xlsx");
    // A directory at the target path makes saveAs fail; the listing then shows the directory and
    // the earlier save, with no temporaries.
    fs::create_directory(folder_ / "blocked.xlsx");
    EXPECT_THROW(other.saveAs(folder_ / "blocked.xlsx"), SaveError);
    EXPECT_EQ(filesInFolder(), (std::vector<std::string>{"blocked.xlsx", "saved.xlsx"}));
}

// A write the system refuses midway (here at a file-size limit) names the
// file, its folder and the limit, not the library's code.
TEST_F(ApplicationTest, AWriteCutShortSaysWhyAndNamesTheFile) {
    Workbook& book = app_.workbooks().add();
    // Each row gets its own text, so the package grows past the limit underFileSizeLimit sets.
    for (int r = 1; r <= 2000; ++r) book.activeSheet().cells(r, 1).setValue("row " + std::to_string(r * 7919));
    const fs::path target = folder_ / "big.xlsx";
    const auto message = core::testing::underFileSizeLimit(4096, [&]() -> std::string {
        try {
            book.saveAs(target);
        } catch (const SaveError& e) {
            return e.what();
        }
        return "saved";
    });
    // The message is compared in full below, so the helper must have produced one.
    ASSERT_TRUE(message);
    EXPECT_EQ(*message, "Cannot save the workbook big.xlsx in the folder " + folder_.string() +
                            ": the file is larger than this user may write (a file-size limit). Ask for the limit "
                            "to be raised (ulimit -f) or write a smaller file, and try again.");
    EXPECT_EQ(message->find("ZIP"), std::string::npos) << *message;
    EXPECT_FALSE(fs::exists(target));
}

// A folder the user may write but not list (and so not open to flush the new
// name): the save is done, the book whole in place and nothing else left.
TEST_F(ApplicationTest, ASaveIntoAFolderThatCannotBeListedIsDone) {
    Workbook& book = app_.workbooks().add();
    book.activeSheet().range("A1").setValue("dropped");
    const fs::path drop = folder_ / "drop";
    // Each mode is tried in turn on a fresh folder. The mode is reset to owner_all before the
    // checks, so the folder can be listed and removed even if the test is skipped.
    for (const auto mode : {fs::perms(0333), fs::perms(01733)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::create_directories(drop);
        fs::permissions(drop, mode);
        const auto said = core::testing::whereModesHold([&]() -> std::string {
            try {
                book.saveAs(drop / "Book1.xlsx");
            } catch (const SaveError& e) {
                return e.what();
            }
            return "saved";
        });
        fs::permissions(drop, fs::perms::owner_all);
        if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
        EXPECT_EQ(*said, "saved");
        EXPECT_EQ(packageDefect(drop / "Book1.xlsx"), std::nullopt);
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(drop)) left.push_back(e.path().filename().string());
        EXPECT_EQ(left, std::vector<std::string>{"Book1.xlsx"});
        fs::remove_all(drop);
    }
}

TEST_F(ApplicationTest, SessionHandsOverWhatWasWrittenWhenTheReportFails) {
    std::vector<fs::path> handed;
    app_.setHandOver(std::make_unique<FakeHandOver>(handed, true));
    try {
        // Creating a session makes the application visible; the exception then leaves the scope
        // and the session's destructor saves and hands over Book1.xlsx.
        BookSession session(app_);
        EXPECT_TRUE(app_.visible());
        session.sheet().range("A2").setValue("Sales Call Stat Report");
        throw std::runtime_error("the hotel's server went away");
    } catch (const std::runtime_error&) {
    }
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].filename(), "Book1.xlsx");
    EXPECT_TRUE(notices_.empty());

    // A save that fails while the session ends goes to the notices.
    app_.setOutputFolder(folder_ / "missing");
    { BookSession session(app_); }
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_NE(notices_[0].find("Book2.xlsx"), std::string::npos) << notices_[0];
}

TEST(ApplicationFolder, DefaultFolderIsPrivateToTheUser) {
    Application app;
    const fs::path folder = app.outputFolder();
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    // Only the permission bits are compared: owner read, write and search, nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(app.outputFolder(), folder);  // one folder for the run
    fs::remove_all(folder);
}

// TMPDIR naming a folder that is not there: the books go to the system's.
TEST(ApplicationFolder, ATemporaryFolderThatIsNotThereGivesWayToTheSystems) {
    const fixtures::TempRoot root("workbook-tmpdir-missing");
    ::setenv("TMPDIR", (root.path() / "missing").c_str(), 1);
    Application app;
    const fs::path book = app.release(app.workbooks().add());
    // The book sits in a run folder directly under /tmp.
    EXPECT_EQ(book.parent_path().parent_path(), fs::path("/tmp"));
    EXPECT_TRUE(fs::exists(book));
    fs::remove_all(book.parent_path());
}

TEST(ApplicationFolder, EarlierRunsFoldersAreRemovedAndRunningOnesKept) {
    const fs::path root = fs::temp_directory_path() / ("workbook-root-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    auto folder = [&](const std::string& name, const std::string& owner) {
        fs::create_directories(root / name);
        std::ofstream(root / name / "Book1.xlsx") << "x";
        // An empty owner writes no .owner-pid, so the folder is not known to belong to any run.
        if (!owner.empty()) std::ofstream(root / name / ".owner-pid") << owner;
        return root / name;
    };
    const fs::path ended = folder("workbooks-ended", "999999999");  // no such process
    const fs::path current = folder("workbooks-current", std::to_string(::getpid()));
    const fs::path unmarked = folder("workbooks-unmarked", "");  // not known to be ours
    const fs::path other = folder("other-ended", "999999999");
    // The ended run's book was never handed over as it stands: the user's, so kept.
    EXPECT_EQ(Application::removeEarlierOutputFolders(root), std::vector<fs::path>{ended});
    EXPECT_TRUE(fs::exists(ended / "Book1.xlsx"));
    EXPECT_TRUE(fs::exists(current / "Book1.xlsx"));
    EXPECT_TRUE(fs::exists(unmarked));
    EXPECT_TRUE(fs::exists(other));
    fs::remove_all(root);
}

TEST(ApplicationFolder, OnlyBooksAsTheyWereHandedOverAreCleanedUp) {
    const fs::path root = fs::temp_directory_path() / ("workbook-stamps-test-" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root);
    // TMPDIR is saved here and restored after the cases, since each Application below reads it.
    const std::string tmpdir = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "";
    ::setenv("TMPDIR", root.c_str(), 1);
    // A run that hands over two books and ends; then the user's part.
    struct Case {
        const char* what;
        std::function<void(const fs::path& folder)> user;
        std::vector<std::string> kept;  // empty: the folder is gone
    };
    // Moves the modification time 5 seconds on, so a save that keeps the size still shows as a
    // change.
    const auto later = [](const fs::path& f) { fs::last_write_time(f, fs::last_write_time(f) + std::chrono::seconds(5)); };
    const Case cases[] = {
        {"nothing changed", [](const fs::path&) {}, {}},
        {"a book edited and saved", [](const fs::path& d) { std::ofstream(d / "Book2.xlsx", std::ios::app) << "edit"; },
         {"Book2.xlsx"}},
        {"a book saved again, same size", [&](const fs::path& d) { later(d / "Book1.xlsx"); }, {"Book1.xlsx"}},
        {"another file saved beside", [](const fs::path& d) { std::ofstream(d / "Budget.xlsx") << "mine"; },
         {"Budget.xlsx"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path folder;
        {
            Application run;
            folder = run.release(run.workbooks().add()).parent_path();
            run.release(run.workbooks().add());
        }
        ASSERT_EQ(folder.parent_path(), root);
        // Marks the run as ended by overwriting the owner pid, so the cleanup treats the folder as
        // an earlier run's.
        std::ofstream(folder / ".owner-pid") << "999999999\n";  // the run has ended
        c.user(folder);
        const auto told = Application::removeEarlierOutputFolders(root);
        // With no user change, the whole folder goes and nothing is reported.
        if (c.kept.empty()) {
            EXPECT_FALSE(fs::exists(folder));
            EXPECT_TRUE(told.empty());
            continue;
        }
        EXPECT_EQ(told, std::vector<fs::path>{folder});
        std::vector<std::string> left;
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string()[0] != '.') left.push_back(e.path().filename().string());
        EXPECT_EQ(left, c.kept);
        // Told once; the folder stays as long as the user's file does.
        EXPECT_TRUE(Application::removeEarlierOutputFolders(root).empty());
        EXPECT_TRUE(fs::exists(folder / c.kept[0]));
        fs::remove(folder / c.kept[0]);
        Application::removeEarlierOutputFolders(root);
        EXPECT_FALSE(fs::exists(folder));
    }
    if (tmpdir.empty()) ::unsetenv("TMPDIR");
    else ::setenv("TMPDIR", tmpdir.c_str(), 1);
    fs::remove_all(root);
}

TEST_F(ApplicationTest, ALateHandOverFailureSaysWhereTheBookIs) {
    // A hand-over that accepts at once and fails afterwards.
    class LateFailing : public HandOver {
    public:
        bool open(const fs::path& file) override {
            // The late failure fires inside open(), before it returns true.
            if (auto late = lateFailure()) (*late)(file);
            return true;
        }
    };
    app_.setHandOver(std::make_unique<LateFailing>());
    { BookSession session(app_); }
    ASSERT_EQ(notices_.size(), 1u);
    // The single notice is exactly Application's text for a book that was not opened.
    EXPECT_EQ(notices_[0], Application::notOpenedNotice(folder_ / "Book1.xlsx"));
}

// A hand-over that, inside open(), tells what its script says and answers as told.
class ScriptedHandOver : public HandOver {
public:
    enum Step { Starts, FailsLater };
    ScriptedHandOver(std::vector<Step> steps, bool answer) : steps_(std::move(steps)), answer_(answer) {}
    bool open(const fs::path& file) override {
        for (Step step : steps_)
            if (const auto event = step == Starts ? started() : lateFailure(); event && *event) (*event)(file);
        return answer_;
    }

private:
    std::vector<Step> steps_;
    bool answer_;
};

TEST(ApplicationFolder, ABookNoProgramWasStartedForIsKeptAndTheNextStartSaysWhere) {
    using Step = ScriptedHandOver::Step;
    struct Case {
        const char* what;
        std::vector<Step> steps;
        bool answer;
        bool kept;
        bool told;  // "No program opened the workbook ..." during the run
    };
    // kept: the book is still there and the next start reports its folder. told: a notice was
    // given during the run. A book counts as handed over only when the opener started and did not
    // fail later; a true answer alone is not enough.
    const Case cases[] = {
        {"the opener started", {Step::Starts}, true, false, false},
        {"no program for .xlsx", {}, false, true, true},
        {"taken, but the program ended before the opener started", {}, true, true, false},
        {"no program after the look-up", {Step::FailsLater}, true, true, true},
        {"the opener started, then failed", {Step::Starts, Step::FailsLater}, true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fixtures::TempRoot root("workbook-never-started-test");
        fs::path book;
        std::vector<std::string> notices;
        {
            Application run;
            run.setNoticeSink([&](const std::string& m) { notices.push_back(m); });
            run.setHandOver(std::make_unique<ScriptedHandOver>(c.steps, c.answer));
            book = run.release(run.workbooks().add());
            // Ends the hand-overs with a zero wait before the application is destroyed.
            run.endHandOvers(std::chrono::milliseconds(0));
        }
        EXPECT_EQ(notices, c.told ? std::vector<std::string>{Application::notOpenedNotice(book)}
                                : std::vector<std::string>{});
        // nextStart returns the folders that a new run reports as kept.
        const auto kept = root.nextStart(book.parent_path());
        EXPECT_EQ(fs::exists(book), c.kept);
        EXPECT_EQ(kept, c.kept ? std::vector<fs::path>{book.parent_path()} : std::vector<fs::path>{});
    }
}

TEST_F(ApplicationTest, HandOverEventsAfterTheProgramEndsAreDropped) {
    // A hand-over whose callbacks its thread keeps, here the test.
    struct Kept {
        // shared_ptrs keep the callbacks alive after the application is gone.
        std::shared_ptr<const HandOver::Event> started, failed;
    } kept;
    class Keeping : public HandOver {
    public:
        explicit Keeping(Kept& k) : k_(k) {}
        bool open(const fs::path&) override {
            k_ = {started(), lateFailure()};
            return true;
        }

    private:
        Kept& k_;
    };
    const fixtures::TempRoot root("workbook-ended-test");
    fs::path book;
    {
        Application run;
        run.setNoticeSink([this](const std::string& m) { notices_.push_back(m); });
        run.setHandOver(std::make_unique<Keeping>(kept));
        book = run.release(run.workbooks().add());
        // The late failure fired after endHandOvers, while the application still exists, gives no
        // notice.
        run.endHandOvers(std::chrono::milliseconds(0));
        (*kept.failed)(book);
    }
    // Also once the application is gone: nothing is said, and a start that
    // comes too late does not count the book as handed over.
    (*kept.started)(book);
    (*kept.failed)(book);
    EXPECT_TRUE(notices_.empty());
    // The late start did not count, so the book is kept and the next start reports its folder.
    EXPECT_EQ(root.nextStart(book.parent_path()), std::vector<fs::path>{book.parent_path()});
    EXPECT_TRUE(fs::exists(book));
}

}  // namespace
}  // namespace wb
