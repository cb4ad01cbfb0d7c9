#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/core/file_in_the_way.h"
#include "platform/core/files.h"
#include "platform/core/run_folder.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/file_call_faults.h"
#include "platform/core/testing/held_modes.h"
#include "platform/core/testing/outsider_watch.h"

namespace fs = std::filesystem;

TEST(Files, FindsANameWhateverItsCase) {
    fs::path dir = fs::temp_directory_path() / ("core_files_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "salecall.dbf") << "x";
    auto found = core::findNoCase(dir, "SALECALL.DBF");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "salecall.dbf");
    EXPECT_FALSE(core::findNoCase(dir, "SALECALL.CDX"));
    EXPECT_FALSE(core::findNoCase(dir / "missing", "x"));
    EXPECT_EQ(core::resolveNoCase(dir, "NEW.DBF"), dir / "NEW.DBF");
    fs::remove_all(dir);
}

// A file that may be absent is absent only where its folder can be listed. A
// link to itself stands for a folder that cannot be: it stops the superuser too.
TEST(Files, AnOptionalFileIsAbsentOnlyWhereTheFolderCanBeListed) {
    fs::path dir = fs::temp_directory_path() / ("core_optional_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "sgbud24.dbf") << "x";
    auto found = core::findOptionalNoCase(dir, "SGBUD24.DBF");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->filename(), "sgbud24.dbf");
    EXPECT_FALSE(core::findOptionalNoCase(dir, "SGBUD25.DBF"));
    EXPECT_FALSE(core::findOptionalNoCase(dir / "missing", "SGBUD25.DBF"));
    const fs::path loop = dir / "loop";
    fs::create_directory_symlink(loop, loop);
    try {
        core::findOptionalNoCase(loop, "SGBUD25.DBF");
        ADD_FAILURE() << "a folder that cannot be listed read as one without the file";
    } catch (const core::FolderUnreadable& e) {
        EXPECT_EQ(e.folder(), loop.string());
        EXPECT_FALSE(e.reason().empty());
        EXPECT_EQ(std::string(e.what()), "Cannot read the folder '" + loop.string() + "': " + e.reason() +
                                             ". Ask for read access to the folder.");
    }
    fs::remove_all(dir);
}

TEST(Files, JoinKeepsTrailingSeparator) {
    EXPECT_EQ(core::joinPath("/data/", "HOTELS.DBF"), "/data/HOTELS.DBF");
    EXPECT_EQ(core::joinPath("/data", "HOTELS.DBF"), "/data/HOTELS.DBF");
    EXPECT_EQ(core::joinPath("", "HOTELS.DBF"), "HOTELS.DBF");
    EXPECT_EQ(core::withTrailingSeparator("C:\\ORVR\\"), "C:\\ORVR\\");
}

TEST(Files, AtomicWriteReplacesWholeFile) {
    fs::path dir = fs::temp_directory_path() / ("core_atomic_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    (void)core::writeFileAtomically(dir / "a.txt", "first");
    (void)core::writeFileAtomically(dir / "a.txt", "second");
    EXPECT_EQ(core::readFile(dir / "a.txt"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
    EXPECT_THROW((void)core::writeFileAtomically(dir / "no" / "b.txt", "x"), std::runtime_error);

    // A replaced file keeps its mode (a group-writable index stays so).
    for (auto mode : {fs::perms(0664), fs::perms(0600), fs::perms(0640)}) {
        fs::permissions(dir / "a.txt", mode);
        (void)core::writeFileAtomically(dir / "a.txt", "third");
        EXPECT_EQ(fs::status(dir / "a.txt").permissions(), mode);
    }
    fs::remove_all(dir);
}

// The folder's new name is flushed after the rename too. A folder the user may
// write but not list (and so not open to flush it), as a private drop folder
// or a shared drop box, has its whole file system flushed instead: the write
// is done and says so, and a flush of the folder alone succeeds the same way.
TEST(Files, AtomicWriteIntoAFolderThatCannotBeListedIsDone) {
    for (const auto mode : {fs::perms(0333), fs::perms(01733)}) {
        SCOPED_TRACE(static_cast<int>(mode));
        fs::path dir = fs::temp_directory_path() / ("core_atomic_flush_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        fs::permissions(dir, mode);
        const auto said = core::testing::whereModesHold([&]() -> std::string {
            try {
                (void)core::writeFileAtomically(dir / "a.txt", "new", "the export");
                core::syncToDisk(dir);
                return "saved";
            } catch (const std::runtime_error& e) {
                return e.what();
            }
        });
        fs::permissions(dir, fs::perms::owner_all);
        const std::string written = fs::exists(dir / "a.txt") ? core::readFile(dir / "a.txt") : "(none)";
        const auto left = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
        fs::remove_all(dir);
        if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
        EXPECT_EQ(*said, "saved");
        EXPECT_EQ(written, "new");
        EXPECT_EQ(left, 1);
    }
}

// A sticky folder a group shares (3770) lets only a file's owner or the
// folder's replace it: another member's save over it names them both.
TEST(Files, AFileAnotherUserOwnsInAStickyFolderNamesWhoMayReplaceIt) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing two users needs the superuser";
    const fs::path dir = fs::temp_directory_path() / ("core_sticky_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    constexpr uid_t kOwner = 1;
    (void)core::writeFileAtomically(dir / "a.txt", "first");
    ASSERT_EQ(::chown((dir / "a.txt").c_str(), kOwner, 65534), 0);
    ASSERT_EQ(::chmod((dir / "a.txt").c_str(), 0660), 0);
    ASSERT_EQ(::chown(dir.c_str(), 0, 65534), 0);  // the group of "nobody", who plays the other member
    ASSERT_EQ(::chmod(dir.c_str(), 03770), 0);
    const auto said = core::testing::whereModesHold([&]() -> std::string {
        try {
            (void)core::writeFileAtomically(dir / "a.txt", "second", "the export");
            return "saved";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    });
    const auto left = std::distance(fs::directory_iterator(dir), fs::directory_iterator());
    const std::string kept = core::readFile(dir / "a.txt");
    fs::remove_all(dir);
    if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
    EXPECT_EQ(*said, "Cannot save the export a.txt in the folder " + dir.string() + ": the folder is sticky, so only " +
                         core::userName(kOwner) + ", who owns it, or " + core::userName(0) +
                         ", who owns the folder, may replace a.txt there: ask one of them to do it.");
    EXPECT_EQ(kept, "first");
    EXPECT_EQ(left, 1) << "nothing left beside it";
}

// A user outside the group of a folder he may list (2775) opens each new file
// of it as it appears: a table's new index and its file put back, written
// under umask 022, give him nothing of what the table (0660) shuts him out of.
TEST(Files, AFileWrittenOverATableIsNeverOpenToOneTheTableShutsOut) {
    if (::geteuid() != 0) GTEST_SKIP() << "playing an outsider needs the superuser";
    const fs::path dir = fs::temp_directory_path() / ("core_outsider_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path table = dir / "AUTH_TOT.DBF", index = dir / "AUTH_TOT.CDX";
    const std::string bytes(64 * 1024, 'r');
    (void)core::writeFileAtomically(table, bytes);
    ASSERT_EQ(::chown(dir.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(dir.c_str(), 02775), 0);
    ASSERT_EQ(::chmod(table.c_str(), 0660), 0);
    const mode_t umask = ::umask(022);
    std::string seen;
    {
        core::testing::OutsiderWatch outsider(dir);
        if (outsider.ready()) {
            for (int i = 0; i < 100; ++i) {
                if (i % 2 == 0) fs::remove(index);  // a new index, then one replaced
                (void)core::writeFileAtomically(index, bytes, "the index", core::NewFileModes::Folder, table);
                (void)core::writeFileAtomically(table, bytes, "the file", core::NewFileModes::Folder, index);
            }
        }
        seen = outsider.ready() ? outsider.read() : "not played";
    }
    ::umask(umask);
    const std::string wider = core::testing::widerThan(index, table);
    fs::remove_all(dir);
    if (seen == "not played") GTEST_SKIP() << "no user here outside a folder's group";
    EXPECT_EQ(seen, "");
    EXPECT_EQ(wider, "");
}

TEST(Files, SyncToDiskTakesFilesAndFoldersAndNamesWhatFailed) {
    fs::path dir = fs::temp_directory_path() / ("core_sync_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    (void)core::writeFileAtomically(dir / "a.txt", "x");
    EXPECT_NO_THROW(core::syncToDisk(dir / "a.txt"));
    EXPECT_NO_THROW(core::syncToDisk(dir));
    try {
        core::syncToDisk(dir / "gone.txt");
        ADD_FAILURE() << "a missing file cannot be flushed";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("gone.txt"), std::string::npos) << e.what();
    }
    fs::remove_all(dir);
}

// A file renamed into its place whose folder then cannot be flushed (a drive
// that cannot write it, a file system that cannot flush folders) is saved: the
// writer and the placing of a folder built under a passing name answer the
// flush's error for the caller to tell with the save, and never throw, so no
// caller says "not saved" of what is there.
TEST(Files, APlacedFileWhoseFolderFlushFailsIsAnsweredSavedNotThrown) {
    if (!core::testing::withFileCallFaults()) return;
    const fs::path dir = fs::temp_directory_path() / ("core_unflushed_" + std::to_string(::getpid()));
    const fs::path out = dir / "out", work = dir / "work";
    fs::remove_all(dir);
    fs::create_directories(out);
    fs::create_directories(work);
    (void)core::writeFileAtomically(out / "book.csv", "old");
    core::RunFolder building(work, "set-", 0777);
    (void)core::writeFileAtomically(building.path() / "notes.txt", "set");
    core::testing::failFolderFlushes("/out");
    int answered = -1, placed = -1;
    EXPECT_NO_THROW(answered = core::writeFileAtomically(out / "book.csv", "new"));
    EXPECT_NO_THROW(placed = building.placeAs(out / "set"));
    core::testing::disarmFileCalls();
    EXPECT_EQ(answered, EIO);
    EXPECT_EQ(core::readFile(out / "book.csv"), "new");
    EXPECT_EQ(placed, EIO);
    EXPECT_EQ(core::readFile(out / "set" / "notes.txt"), "set");
    EXPECT_EQ(core::writeFileAtomically(out / "book.csv", "again"), 0) << "flushed: nothing to tell";
    fs::remove_all(dir);
}
