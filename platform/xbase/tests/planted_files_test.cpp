// A table's names in a folder a group shares: another member may put a link,
// a second name of another user's file or a pipe under any of them. None is
// followed, waited on or re-moded; the open is refused in words naming the
// file. Files the table layer makes there take the folder's group and modes.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <string>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/held_modes.h"
#include "platform/core/testing/outsider_watch.h"
#include "platform/core/testing/private_file.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using core::Value;
using core::testing::PrivateFile;
using testing::makeTable;
using testing::readBytes;
using testing::ScratchDir;

// What `attempt` gave, from a child that must answer within a few seconds,
// and how long it took.
std::string answerWithin(const std::function<std::string()>& attempt, std::chrono::milliseconds* took = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    std::string text = core::testing::answerWithin(std::chrono::seconds(5), attempt);
    if (took) *took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    return text;
}

// Opens HOTELS for writing and adds a hotel: "added", or why not.
std::string addHotel(const fs::path& dir) {
    try {
        Table t(dir.string(), "HOTELS.DBF");
        t.open();
        t.append();
        t.setValue(0, Value("H9"));
        t.post();
        return "added";
    } catch (const std::exception& e) {
        return e.what();
    }
}

void makeHotels(const fs::path& dir) { makeTable(dir, "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("H1")}}); }

// The table name, its index name and a leftover pack's name, each a link or a
// second name of another member's private file, or a pipe.
TEST(PlantedFiles, ALinkOrPipeAtATableNameIsRefusedInWords) {
    struct Case {
        const char* name;
        const char* kind;  // "link", "hard link", "pipe"
        const char* said;
        const char* advice;  // what to do, losing nothing
    };
    const Case cases[] = {
        {"HOTELS.DBF", "link", "a symbolic link", "Remove the link"},
        {"HOTELS.DBF", "pipe", "a pipe", "Remove it"},
        {"HOTELS.CDX", "link", "a symbolic link", "Remove the link"},
        {"HOTELS.CDX", "pipe", "a pipe", "Remove it"},
        {".HOTELS.DBF.packed", "link", "a symbolic link", "Remove the link"},
        {".HOTELS.DBF.packed", "hard link", "a file with other names as well", "put a copy of it in its place"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " as a " + c.kind);
        ScratchDir dir;
        makeHotels(dir.path());
        // The other member's private copy of the table: what a write through the link would change.
        PrivateFile own(dir.path(), readBytes(dir.path() / "HOTELS.DBF"));
        const fs::path at = dir.path() / c.name;
        fs::remove(at);
        const std::string kind = c.kind;
        if (kind == "link") fs::create_symlink(own.file, at);
        else if (kind == "hard link") fs::create_hard_link(own.file, at);
        else ASSERT_EQ(::mkfifo(at.c_str(), 0660), 0);
        std::chrono::milliseconds took{};
        const std::string said = answerWithin([&] { return addHotel(dir.path()); }, &took);
        EXPECT_NE(said.find(std::string("'") + c.name + "' in the folder '" + dir.str() + "' is " + c.said),
                  std::string::npos) << said;
        EXPECT_NE(said.find(c.advice), std::string::npos) << said;
        EXPECT_LT(took.count(), 1000);
        EXPECT_EQ(own.changed(), "");
        struct stat st {};
        if (at.filename() != "HOTELS.DBF") {
            EXPECT_TRUE(::lstat((dir.path() / "HOTELS.DBF").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
                << "the table's name was replaced";
        }
    }
}

// Made under umask 077 in a folder the group may write, a new index and a new
// table take the folder's group and its read and write bits, so the other
// members may write them.
TEST(PlantedFiles, NewIndexAndTableFilesTakeTheFoldersGroupAndModes) {
    ScratchDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
    struct stat folder {};
    ASSERT_EQ(::stat(dir.path().c_str(), &folder), 0);
    const std::string made = answerWithin([&] {
        ::umask(077);
        makeHotels(dir.path());
        Table t(dir.str(), "HOTELS.DBF");
        t.open();
        t.addIndex("LOCCODE", "LOCCODE");
        return std::string("made");
    });
    ASSERT_EQ(made, "made");
    for (const char* name : {"HOTELS.DBF", "HOTELS.CDX"}) {
        struct stat st {};
        ASSERT_EQ(::stat((dir.path() / name).c_str(), &st), 0) << name;
        EXPECT_EQ(st.st_mode & 0777, 0660u) << name;
        EXPECT_EQ(st.st_gid, folder.st_gid) << name;
    }
}

// A pack writes the kept records and memos to new files beside the table
// before they take the old ones' names. A pack under umask 022 killed on its
// first write past a file-size limit leaves the one it was writing: no wider
// than the 0660 table in a folder others may list (2775), so a user outside
// the group reads none of what it holds.
TEST(PlantedFiles, APacksNewFilesAreNoWiderThanTheTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a user the table shuts out needs the superuser";
    struct Case {
        const char* table;
        bool memo;
        const char* left;  // the file the pack was writing
    };
    for (const Case& c : {Case{"NOTES.DBF", true, ".NOTES.FPT.packed"}, Case{"BOOK.DBF", false, ".BOOK.DBF.packed.part"}}) {
        SCOPED_TRACE(c.left);
        ScratchDir dir;
        std::vector<std::vector<Value>> rows;
        for (int i = 0; i < 100; ++i)
            rows.push_back(c.memo ? std::vector<Value>{Value("a"), Value(std::string(3000, 'm'))}
                                  : std::vector<Value>{Value(std::string(20, 'b'))});
        if (c.memo) makeTable(dir.path(), c.table, {{"A", 'C', 4}, {"M", 'M'}}, rows, DbfFlavor::FoxPro);
        else makeTable(dir.path(), c.table, {{"A", 'C', 20}}, rows, DbfFlavor::FoxPro);
        {
            Table t(dir.str(), c.table);
            t.setExclusive(true);
            t.open();
            t.gotoRecord(2);
            t.remove();
        }
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(dir.path())) files.push_back(e.path());
        ASSERT_TRUE((core::testing::NarrowTable{02775, 0, 0660, false}.give(dir.path(), files)));
        core::testing::ChildProcess pack([&] {
            ::umask(022);
            const rlimit limit{1024, 1024}, noCore{0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);  // killed at the write
            Table t(dir.str(), c.table);
            t.setExclusive(true);
            t.open();
            t.pack();
        });
        const int status = pack.wait();
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << core::testing::fateOf(status);
        const fs::path left = dir.path() / c.left, table = dir.path() / c.table;
        EXPECT_EQ(core::testing::widerThan(left, table), "");
        const auto readable = core::testing::readableWhereModesHold({table, left});
        if (!readable) GTEST_SKIP() << "no user whom the files' modes stop";
        EXPECT_EQ(*readable, "");
    }
}

// A user outside the group of a folder he may list (2775) opens each new file
// of it as it appears: the table's index, made and saved again under umask
// 022, gives him nothing of the 0660 table.
TEST(PlantedFiles, AnIndexSavedBesideATableIsNeverOpenToOneTheTableShutsOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing a user the table shuts out needs the superuser";
    ScratchDir dir;
    std::vector<std::vector<Value>> rows;
    for (int i = 0; i < 500; ++i) rows.push_back({Value("A" + std::to_string(i))});
    makeTable(dir.path(), "ACCOUNT.DBF", {{"ACCOUNT", 'C', 10}}, rows, DbfFlavor::FoxPro);
    ASSERT_TRUE((core::testing::NarrowTable{02775, 0, 0660, false}.give(dir.path(), {dir.path() / "ACCOUNT.DBF"})));
    const mode_t umask = ::umask(022);
    std::string seen;
    {
        core::testing::OutsiderWatch outsider(dir.path());
        if (outsider.ready()) {
            Table t(dir.str(), "ACCOUNT.DBF");
            t.setExclusive(true);
            t.open();
            t.addIndex("ACCOUNT", "ACCOUNT");
            for (int i = 0; i < 30; ++i) t.reindex();
        }
        seen = outsider.ready() ? outsider.read() : "not played";
    }
    ::umask(umask);
    if (seen == "not played") GTEST_SKIP() << "no user here outside a folder's group";
    EXPECT_EQ(seen, "");
    EXPECT_EQ(core::testing::widerThan(dir.path() / "ACCOUNT.CDX", dir.path() / "ACCOUNT.DBF"), "");
}

// A sticky folder a group shares (3775) gives its own new files no group
// write; a new index beside a 0660 table takes the table's bits all the same,
// so every member who may write the table may write its index.
TEST(PlantedFiles, ANewIndexInAStickyGroupFolderTakesTheTablesBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs the superuser";
    ScratchDir dir;
    makeTable(dir.path(), "ACCOUNT.DBF", {{"ACCOUNT", 'C', 10}}, {{Value("A1")}}, DbfFlavor::FoxPro);
    ASSERT_TRUE((core::testing::NarrowTable{03775, 65534, 0660, true}.give(dir.path(), {dir.path() / "ACCOUNT.DBF"})));
    const mode_t umask = ::umask(022);
    {
        Table t(dir.str(), "ACCOUNT.DBF");
        t.setExclusive(true);
        t.open();
        t.addIndex("ACCOUNT", "ACCOUNT");
    }
    ::umask(umask);
    struct stat index {};
    ASSERT_EQ(::stat((dir.path() / "ACCOUNT.CDX").c_str(), &index), 0);
    EXPECT_EQ(index.st_mode & 07777, 0660u);
    EXPECT_EQ(index.st_gid, 65534u);
}

}  // namespace
}  // namespace xbase
