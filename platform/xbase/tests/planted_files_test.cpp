// A table's names in a folder a group shares: another member may put a link,
// a second name of another user's file or a pipe under any of them. None is
// followed, waited on or re-moded; the open is refused in words naming the
// file. Files the table layer makes there take the folder's group and modes.

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/file_in_the_way.h"
#include "platform/core/text.h"
#include "platform/core/testing/access_list.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/held_modes.h"
#include "platform/core/testing/killed_at_step.h"
#include "platform/core/testing/outsider_watch.h"
#include "platform/core/testing/power_cut.h"
#include "platform/core/testing/private_file.h"
#include "platform/core/testing/told_notices.h"
#include "platform/xbase/tests/test_support.h"

namespace xbase {
namespace {

namespace fs = std::filesystem;
using core::Value;
using core::testing::PrivateFile;
using testing::column;
using testing::makeTable;
using testing::readBytes;
using testing::ScratchDir;
using testing::writeBytes;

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

// Opens NOTES for writing and adds a record with its note: "added", or why not.
std::string addNote(const fs::path& dir) {
    try {
        Table t(dir.string(), "NOTES.DBF");
        t.open();
        t.append();
        t.setValue(0, Value("r5"));
        t.setValue(1, Value(std::string(3000, 'f')));
        t.post();
        return "added";
    } catch (const std::exception& e) {
        return e.what();
    }
}

void makeHotels(const fs::path& dir) { makeTable(dir, "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("H1")}}); }

// The table name and its index name, each a link to another member's
// private file or a pipe, are refused in words naming it. A pack's names are
// no pack of this program's when a link, a second name of another's file or
// a pipe stands there: the open is done, the table as it stands, and told
// what stands there. Either way what to do, losing nothing, is said.
TEST(PlantedFiles, ALinkOrPipeAtATableNameIsRefusedAndAtAPacksNamePassedByInWords) {
    struct Case {
        const char* name;
        const char* kind;  // "link", "hard link", "pipe"
        const char* said;
        const char* advice;  // what to do, losing nothing
        bool passedBy;       // the open done, told
    };
    const Case cases[] = {
        {"HOTELS.DBF", "link", "a symbolic link", "Remove the link", false},
        {"HOTELS.DBF", "pipe", "a pipe", "Remove it", false},
        {"HOTELS.CDX", "link", "a symbolic link", "Remove the link", false},
        {"HOTELS.CDX", "pipe", "a pipe", "Remove it", false},
        {".HOTELS.DBF.packed", "link", "a symbolic link", "Remove the link", true},
        {".HOTELS.DBF.packed", "hard link", "other names as well", "Remove this name", true},
        {".HOTELS.DBF.packed.part", "pipe", "a pipe", "Remove it", true},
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
        const std::string said = answerWithin(
            [&] {
                core::testing::ToldNotices told;
                return addHotel(dir.path()) + "\n" + told.text();
            },
            &took);
        const std::string where = c.passedBy ? std::string(c.name) + " beside HOTELS.DBF in '" + dir.str() +
                                                   "' is not a pack of the table that this program left: it "
                                             : std::string("'") + c.name + "' in the folder '" + dir.str() + "' is ";
        EXPECT_EQ(said.substr(0, said.find('\n')) == "added", c.passedBy) << said;
        EXPECT_NE(said.find(where), std::string::npos) << said;
        EXPECT_NE(said.find(c.said, said.find(where)), std::string::npos) << said;
        EXPECT_NE(said.find(c.advice), std::string::npos) << said;
        EXPECT_LT(took.count(), 1000);
        EXPECT_EQ(own.changed(), "");
        struct stat st {};
        if (at.filename() != "HOTELS.DBF") {
            EXPECT_TRUE(::lstat((dir.path() / "HOTELS.DBF").c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 1)
                << "the table's name was replaced";
        }
        EXPECT_EQ(::lstat(at.c_str(), &st), 0) << "left where it stands";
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

// The members of a folder's group, "nobody"'s: "daemon" owns the tables
// (played in that group), "nobody" may only read them or not even that.
constexpr gid_t kMembers = 65534;
constexpr uid_t kOwner = 1, kMember = 65534;

// What `attempt` answers in a child run as `uid` in the members' group, and
// what it was told, after a line break.
std::string as(uid_t uid, const std::function<std::string()>& attempt) {
    return core::testing::asUser(uid, {kMembers}, [&] {
               core::testing::ToldNotices told;
               std::string said;
               try {
                   said = attempt();
               } catch (const std::exception& e) {
                   said = e.what();
               }
               return said + "\n" + told.text();
           }).value_or("not played");
}

// Gives `dir` to the members with the sticky 3770 and to `folderOwner`, and
// each of `files` to `owner` with `mode`.
void giveToMembers(const fs::path& dir, uid_t folderOwner, const std::vector<std::string>& files, uid_t owner,
                   mode_t mode) {
    ASSERT_EQ(::chown(dir.c_str(), folderOwner, kMembers), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 03770), 0);
    for (const auto& name : files) {
        ASSERT_EQ(::chown((dir / name).c_str(), owner, kMembers), 0);
        ASSERT_EQ(::chmod((dir / name).c_str(), mode), 0);
    }
}

// The records of HOTELS in the open's order, "H1,H2,": or why they cannot be read.
std::string hotelsRead(const fs::path& dir, bool writable) {
    Table t(dir.string(), "HOTELS.DBF");
    t.setReadOnly(!writable);
    t.open();
    std::string codes;
    for (const auto& code : column(t, "LOCCODE")) codes += code + ",";
    return codes;
}

// A member who may only read the owner's table (0640), or not even read it
// (0600), leaves a table of his own (0600, one record) as a pack's whole new
// file beside it, in a sticky folder the owner owns or root does. No open
// takes it: the owner's writable open and her write are done on her own
// table, a reader's open is done, each told what was found and whose it is,
// and the file is left where it stands.
TEST(PlantedFiles, APackFileOfAMemberWhoMayNotWriteTheTableIsPassedBy) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    for (const uid_t folderOwner : {kOwner, uid_t(0)}) {
        for (const mode_t mode : {mode_t(0640), mode_t(0600)}) {
            SCOPED_TRACE(std::string(folderOwner == 0 ? "root's" : "the owner's") + " folder, the table " +
                         (mode == 0640 ? "0640" : "0600"));
            ScratchDir dir, his;
            makeTable(dir.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("H1")}, {Value("H2")}});
            makeTable(his.path(), "HOTELS.DBF", {{"LOCCODE", 'C', 5}}, {{Value("MINE")}});
            const fs::path planted = dir.path() / ".HOTELS.DBF.packed";
            writeBytes(planted, readBytes(his.path() / "HOTELS.DBF"));
            giveToMembers(dir.path(), folderOwner, {"HOTELS.DBF"}, kOwner, mode);
            ASSERT_EQ(::chown(planted.c_str(), kMember, kMembers), 0);
            ASSERT_EQ(::chmod(planted.c_str(), 0600), 0);
            const std::string told = ".HOTELS.DBF.packed beside HOTELS.DBF in '" + dir.str() +
                                     "' is not a pack of the table that this program left: " +
                                     core::userName(kMember) + ", who made it, may not write HOTELS.DBF";

            const std::string owners = as(kOwner, [&] {
                const std::string added = addHotel(dir.path());
                return added + " " + hotelsRead(dir.path(), true);
            });
            EXPECT_EQ(owners.substr(0, owners.find('\n')), "added H1,H2,H9,");
            EXPECT_NE(owners.find(told), std::string::npos) << owners;
            struct stat table {};
            ASSERT_EQ(::lstat((dir.path() / "HOTELS.DBF").c_str(), &table), 0);
            EXPECT_EQ(table.st_uid, kOwner) << "still her table";
            EXPECT_EQ(readBytes(planted), readBytes(his.path() / "HOTELS.DBF")) << "left where it stands";
            if (mode == 0640) {
                const std::string members = as(kMember, [&] { return hotelsRead(dir.path(), false); });
                EXPECT_EQ(members.substr(0, members.find('\n')), "H1,H2,H9,");
                EXPECT_NE(members.find(told), std::string::npos) << members;
            }
            EXPECT_EQ(hotelsRead(dir.path(), true), "H1,H2,H9,") << "the folder's owner, the superuser";
        }
    }
}

// The owner's pack cut off after its memo file took the old one's place: its
// table file waits beside the table. A member who may only read the table
// puts a memo file of his own under the memo's pack name: the owner's next
// open still finishes her pack, and tells what it passed by.
TEST(PlantedFiles, AMembersMemoFileUnderAPacksNameDropsNoPack) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    const auto makeNotes = [](const fs::path& dir) {
        makeTable(dir, "NOTES.DBF", {{"A", 'C', 4}, {"M", 'M'}},
                  {{Value("a"), Value(std::string(3000, 'a'))}, {Value("b"), Value("mb")}, {Value("c"), Value("mc")}},
                  DbfFlavor::FoxPro);
        Table t(dir.string(), "NOTES.DBF");
        t.setExclusive(true);
        t.open();
        t.gotoRecord(2);
        t.remove();
    };
    ScratchDir packed, dir;
    makeNotes(packed.path());
    {
        Table t(packed.str(), "NOTES.DBF");
        t.setExclusive(true);
        t.open();
        t.pack();
    }
    makeNotes(dir.path());
    writeBytes(dir.path() / "NOTES.FPT", readBytes(packed.path() / "NOTES.FPT"));
    writeBytes(dir.path() / ".NOTES.DBF.packed", readBytes(packed.path() / "NOTES.DBF"));
    writeBytes(dir.path() / ".NOTES.FPT.packed", readBytes(packed.path() / "NOTES.FPT"));
    giveToMembers(dir.path(), kOwner, {"NOTES.DBF", "NOTES.FPT", ".NOTES.DBF.packed"}, kOwner, 0640);
    ASSERT_EQ(::chown((dir.path() / ".NOTES.FPT.packed").c_str(), kMember, kMembers), 0);
    const std::string said = as(kOwner, [&] {
        Table t(dir.str(), "NOTES.DBF");
        t.open();
        std::string rows;
        for (const auto& memo : column(t, "M")) rows += memo.substr(0, 2) + ",";
        return rows;
    });
    EXPECT_EQ(said.substr(0, said.find('\n')), "aa,mc,") << said;
    EXPECT_NE(said.find(".NOTES.FPT.packed beside NOTES.DBF in '" + dir.str() + "' is not a pack of the table that "
                        "this program left: " + core::userName(kMember) + ", who made it, may not write NOTES.DBF"),
              std::string::npos) << said;
    EXPECT_FALSE(fs::exists(dir.path() / ".NOTES.DBF.packed")) << "finished";
}

// NOTES in `dir`: four records, each with a note of its own length, the first
// deleted, so a pack moves every note.
void makeNotes(const fs::path& dir) {
    std::vector<std::vector<Value>> rows;
    for (int r = 1; r <= 4; ++r)
        rows.push_back({Value("r" + std::to_string(r)), Value(std::string(600 * r, char('a' + r)))});
    makeTable(dir, "NOTES.DBF", {{"A", 'C', 4}, {"M", 'M'}}, rows, DbfFlavor::FoxPro);
    Table t(dir.string(), "NOTES.DBF");
    t.setExclusive(true);
    t.open();
    t.gotoRecord(1);
    t.remove();
}

// Each record of NOTES and whether its note is its own: "r2 r3 r4 " when whole.
std::string notesRead(const fs::path& dir) {
    Table t(dir.string(), "NOTES.DBF");
    t.open();
    std::string read;
    for (t.first(); !t.eof(); t.next()) {
        const std::string name = core::trimmed(t["A"].asString()), note = t["M"].asString();
        const int r = name.size() == 2 ? name[1] - '0' : 0;
        read += name + (note == std::string(600 * r, char('a' + r)) ? " " : "(another's note) ");
    }
    return read;
}

// A memo table and its index with an access list (a user outside the group
// may write, the group only read; or of the owner's own group, a member may
// read): after an index rebuild and a pack, which put new files in their
// places, every user opens each file as before, by real opens as them.
TEST(PlantedFiles, AnIndexRebuildAndAPackKeepTheTablesAccessList) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing other users needs the superuser";
    for (const auto& c : core::testing::listedTables()) {
        SCOPED_TRACE(c.what);
        ScratchDir dir;
        makeNotes(dir.path());
        {
            Table t(dir.str(), "NOTES.DBF");
            t.setExclusive(true);
            t.open();
            t.addIndex("A", "A");
        }
        const std::vector<fs::path> files = {dir.path() / "NOTES.DBF", dir.path() / "NOTES.FPT", dir.path() / "NOTES.CDX"};
        if (!c.give(dir.path(), files)) GTEST_SKIP() << "no access lists on this file system";
        if (!core::testing::whoOpens(files.front())) GTEST_SKIP() << "no other user can be played here";
        for (const bool pack : {false, true}) {
            SCOPED_TRACE(pack ? "packed" : "its index rebuilt");
            {
                Table t(dir.str(), "NOTES.DBF");
                t.setExclusive(true);
                t.open();
                pack ? t.pack() : t.reindex();
            }
            for (const auto& file : files) EXPECT_EQ(core::testing::whoOpens(file), c.opens) << file.filename();
        }
        EXPECT_EQ(notesRead(dir.path()), "r2 r3 r4 ");
    }
}

// Lets every user pass through `folder` and the folders above it (those of
// a test's own making, below the system's temporary folder) to reach a table.
void passableToAll(const fs::path& folder) {
    for (fs::path at = folder; at != fs::temp_directory_path() && at.has_relative_path(); at = at.parent_path())
        fs::permissions(at, fs::perms::others_exec, fs::perm_options::add);
}

constexpr const char* kNotesWork = "XBASE_NOTES_WORK";

// kNotesWork's value: the member "nobody" packs NOTES in `dir`, or its owner opens it.
std::string notesWork(bool pack, const fs::path& dir) {
    return std::string(kNotesWork) + "=" + (pack ? "pack " : "open ") + dir.string();
}

// Run only by the tests below (which set kNotesWork): the work it names.
TEST(PlantedFiles, NotesWork) {
    const char* work = std::getenv(kNotesWork);
    if (!work) return;
    const bool pack = std::string_view(work).starts_with("pack ");
    const gid_t groups[] = {kMembers};
    ASSERT_TRUE(::setgroups(1, groups) == 0 && ::setgid(kMembers) == 0 && ::setuid(pack ? kMember : kOwner) == 0);
    Table t(work + 5, "NOTES.DBF");
    t.setExclusive(pack);
    t.open();
    if (pack) t.pack();
}

// A member's pack of a memo table, in a folder the group shares, killed
// after its memo file took the old one's place and before its table file
// did. Then the folder is backed up with cp -al, giving the pack's new table
// file a second name; or the table is narrowed so the member may no longer
// write it (0640; in the superuser's sticky folder, where he could pack only
// a table of his, it is given to the owner), as after a failure. The pack
// was begun by one who could write the table, as the table's own file shows,
// and its file changes the table only while its maker may write it: the
// backed-up pack is finished by the owner's open, the table staying hers and
// the backup as it was; the narrowed one is refused in words to the member
// and the owner alike, changing nothing, until one who may write the table
// makes the file his own as the words say (in a sticky folder the
// superuser), whose open then finishes it. Every record then reads its own
// note, and writes go on.
TEST(PlantedFiles, AMembersCutPackIsFinishedOnlyWhileHeMayWriteTheTable) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    struct Case {
        const char* name;
        mode_t folderMode;
        uid_t folderOwner, tableOwner;
        bool narrowed;  // else named twice
    };
    const Case cases[] = {
        {"2770, named twice", 02770, 0, kOwner, false},
        {"the member's 3770, named twice", 03770, kMember, kOwner, false},
        {"2770, narrowed", 02770, 0, kOwner, true},
        {"root's 3770, his table given to the owner", 03770, 0, kMember, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        makeNotes(dir.path());
        giveToMembers(dir.path(), c.folderOwner, {"NOTES.DBF", "NOTES.FPT"}, c.tableOwner, 0660);
        ASSERT_EQ(::chmod(dir.path().c_str(), c.folderMode), 0);
        const auto run = core::testing::runKilledAtStep({"--gtest_filter=PlantedFiles.NotesWork"}, dir.str(), 3,
                                                        {notesWork(true, dir.path()), "KILLAT_CALLS=rename,renameat,renameat2"});
        ASSERT_TRUE(core::testing::killedAtStep(run)) << run.output;
        const fs::path packed = dir.path() / ".NOTES.DBF.packed";
        ASSERT_TRUE(fs::exists(packed) && !fs::exists(dir.path() / ".NOTES.FPT.packed")) << "cut between the renames";
        const std::string packedBytes = readBytes(packed), oldTable = readBytes(dir.path() / "NOTES.DBF");
        const fs::path backup = dir.str() + "-backup";
        if (c.narrowed) {
            ASSERT_EQ(::chown((dir.path() / "NOTES.DBF").c_str(), kOwner, kMembers), 0);
            ASSERT_EQ(::chmod((dir.path() / "NOTES.DBF").c_str(), 0640), 0);
            const std::string refused = "a pack by " + core::userName(kMember) + " left beside it): that user may no "
                                        "longer write NOTES.DBF, and a file of one who may not write the table "
                                        "changes nothing in it. The table is not opened";
            for (const uid_t user : {kMember, kOwner, uid_t(0)}) {
                const std::string said = as(user, [&] { return notesRead(dir.path()); });
                EXPECT_NE(said.find(refused), std::string::npos) << said;
            }
            EXPECT_EQ(readBytes(dir.path() / "NOTES.DBF"), oldTable) << "nothing changed";
            EXPECT_EQ(readBytes(packed), packedBytes) << "nothing changed";
            // As the words say, by one who may write the table and replace the file there.
            const uid_t taker = c.folderMode == 03770 ? uid_t(0) : kOwner;
            const std::string taken = as(taker, [&] {
                const std::string own = packed.string() + ".own";
                return std::to_string(std::system(("cp '" + packed.string() + "' '" + own + "' && mv '" + own + "' '" +
                                                   packed.string() + "'").c_str()));
            });
            ASSERT_EQ(taken.substr(0, taken.find('\n')), "0") << taken;
        } else {
            ASSERT_EQ(std::system(("cp -al '" + dir.str() + "' '" + backup.string() + "'").c_str()), 0);
        }
        std::string owners = as(kOwner, [&] { return notesRead(dir.path()); });
        if (c.folderMode == 03770) {
            // She may not rename another's file in a sticky folder.
            EXPECT_NE(owners.find("the folder is sticky, so only "), std::string::npos) << owners;
            EXPECT_EQ(readBytes(dir.path() / "NOTES.DBF"), oldTable) << "left for one who may";
            owners = notesRead(dir.path()) + "\n";
        }
        EXPECT_EQ(owners.substr(0, owners.find('\n')), "r2 r3 r4 ") << owners;
        EXPECT_FALSE(fs::exists(packed)) << "finished";
        struct stat table {};
        ASSERT_EQ(::lstat((dir.path() / "NOTES.DBF").c_str(), &table), 0);
        EXPECT_EQ(table.st_uid, kOwner);
        EXPECT_EQ(table.st_mode & 07777, c.narrowed ? 0640u : 0660u);
        EXPECT_EQ(table.st_gid, kMembers);
        EXPECT_EQ(table.st_nlink, 1u) << "no name shared with the backup";
        const std::string written = as(kOwner, [&] {
            const std::string added = addNote(dir.path());
            return added + " " + notesRead(dir.path());
        });
        EXPECT_EQ(written.substr(0, written.find('\n')), "added r2 r3 r4 r5 ");
        if (!c.narrowed) {
            EXPECT_EQ(readBytes(backup / ".NOTES.DBF.packed"), packedBytes) << "the backup changed";
            EXPECT_EQ(readBytes(backup / "NOTES.DBF"), oldTable) << "the backup changed";
            fs::remove_all(backup);
        }
    }
}

// The same member's pack killed at each of its file steps, or by a power cut
// before each of its flushes, then the table narrowed; and, cut between its
// renames, the owner's open that finishes it killed at each of its steps: the
// owner's next open reads every record with its own note, as before the pack
// or after it, or, where the pack was decided and its maker may no longer
// write the table, is refused in words until he may again; the member's is
// refused in words or reads the same.
TEST(PlantedFiles, AMembersPackOrItsFinishingKilledAtAnyStepLeavesNoRecordWithAnothersNote) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two members needs the superuser";
    const auto whole = [](const std::string& said) {
        const std::string read = said.substr(0, said.find('\n'));
        return read == "r1 r2 r3 r4 " || read == "r2 r3 r4 ";
    };
    const auto refusedForHim = [](const std::string& said) {
        return said.find("that user may no longer write NOTES.DBF") != std::string::npos;
    };
    // The owner's read, and where she is refused for the member's file, hers once he may write the table again.
    const auto ownersRead = [&](const fs::path& dir) {
        std::string owners = as(kOwner, [&] { return notesRead(dir); });
        if (refusedForHim(owners)) {
            EXPECT_EQ(::chmod((dir / "NOTES.DBF").c_str(), 0660), 0);
            owners = as(kOwner, [&] { return notesRead(dir); });
        }
        return owners;
    };
    for (const bool finishing : {false, true}) {
        bool killed = true;
        for (int step = 1; killed; ++step) {
            SCOPED_TRACE(std::string(finishing ? "the owner's finishing" : "the member's pack") + " killed at step " +
                         std::to_string(step));
            ScratchDir dir;
            makeNotes(dir.path());
            giveToMembers(dir.path(), 0, {"NOTES.DBF", "NOTES.FPT"}, kOwner, 0660);
            ASSERT_EQ(::chmod(dir.path().c_str(), 02770), 0);
            auto run = core::testing::runKilledAtStep({"--gtest_filter=PlantedFiles.NotesWork"}, dir.str(),
                                                      finishing ? 3 : step,
                                                      {notesWork(true, dir.path()),
                                                       finishing ? "KILLAT_CALLS=rename,renameat,renameat2" : "KILLAT_CALLS="});
            killed = core::testing::killedAtStep(run);
            ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) << run.output;
            if (!finishing) {
                ASSERT_EQ(::chmod((dir.path() / "NOTES.DBF").c_str(), 0640), 0);
            } else {
                ASSERT_TRUE(killed) << "cut between the renames";
                run = core::testing::runKilledAtStep({"--gtest_filter=PlantedFiles.NotesWork"}, dir.str(), step,
                                                     {notesWork(false, dir.path())});
                killed = core::testing::killedAtStep(run);
                ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) << run.output;
            }
            const std::string members = as(kMember, [&] { return notesRead(dir.path()); });
            EXPECT_TRUE(whole(members) || refusedForHim(members) ||
                        members.find("open it once with write access to finish it") != std::string::npos)
                << members;
            const std::string owners = ownersRead(dir.path());
            EXPECT_TRUE(whole(owners)) << owners;
        }
    }
    // Only what the pack flushed outlasts a power cut, so the cut that
    // follows a kill before each of its flushes in turn meets every state the
    // drive can hold.
    bool killed = true;
    for (int flush = 1; killed; ++flush) {
        SCOPED_TRACE("the member's pack, the power cut before flush " + std::to_string(flush));
        core::testing::PowerCut power;
        if (!power.ready()) GTEST_SKIP() << power.whyNot();
        const fs::path& folder = power.folder();
        passableToAll(folder.parent_path());
        makeNotes(folder);
        giveToMembers(folder, 0, {"NOTES.DBF", "NOTES.FPT"}, kOwner, 0660);
        ASSERT_EQ(::chmod(folder.c_str(), 02770), 0);
        power.settle();
        const auto run = core::testing::runKilledAtStep({"--gtest_filter=PlantedFiles.NotesWork"}, folder.string(), flush,
                                                        {notesWork(true, folder), "KILLAT_CALLS=fsync,fdatasync"});
        killed = core::testing::killedAtStep(run);
        ASSERT_TRUE(killed || (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0)) << run.output;
        const fs::path after = power.cut();
        passableToAll(after.parent_path());
        ASSERT_EQ(::chmod((after / "NOTES.DBF").c_str(), 0640), 0);
        const std::string owners = ownersRead(after);
        EXPECT_TRUE(whole(owners)) << owners;
    }
}

}  // namespace
}  // namespace xbase
