// What a hotel's failure asks of the user when the system refused it: read
// access for a refused read, write access for a refused write, the folder
// named once whether or not the reason names it already.

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <filesystem>
#include <functional>

#include "platform/core/testing/child_process.h"
#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/frame/connect/hotel_failure.h"

namespace reports {
namespace {

namespace fs = std::filesystem;

// Counts matches of part in text, overlapping ones too, because each new search starts one
// character past the last hit: "aa" in "aaa" counts 2.
size_t occurrences(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(HotelFailure, ARefusalAsksForTheAccessTheStepNeededNamingTheFolderOnce) {
    // The process id keeps the folders of runs going at the same time apart, and remove_all clears
    // any folder an earlier run with the same id left behind.
    const fs::path root = fs::temp_directory_path() / ("hotel_failure_" + std::to_string(::getpid()));
    fs::remove_all(root);
    const fs::path sqlFolder = root / "databases" / "BOS01";
    const fs::path xbaseFolder = root / "hotels" / "BOS01";
    fs::create_directories(sqlFolder);
    fs::create_directories(xbaseFolder);
    // Each folder gets a HOTELS2 table with one five-character LOCCODE field, so every attempt
    // below reaches the folder's mode instead of failing on a missing table.
    sql::Database(sqlFolder).createTable("HOTELS2", {{"LOCCODE", ds::FieldType::String, 5}});
    xbase::Table::create(xbaseFolder, "HOTELS2.DBF", std::vector<xbase::FieldSpec>{{"LOCCODE", 'C', 5}});

    // The post goes through applyPosts and the statement through execute, so both ways of writing
    // to the database meet the read-only folder.
    const auto post = [&] {
        sql::Change row;
        row.fields = {"LOCCODE"};
        row.values = {core::Value(std::string("BOS01"))};
        sql::Database(sqlFolder).applyPosts({{"HOTELS2", {"LOCCODE"}, {row}}});
    };
    const auto statement = [&] { sql::Database(sqlFolder).execute("Delete From HOTELS2"); };
    // xbase::Table is given the folder with a trailing slash; the expectations count the folder
    // without it, so a match is found with or without the slash.
    const auto readXbase = [&] { xbase::Table(xbaseFolder.string() + "/", "HOTELS2.DBF").open(); };
    const auto appendXbase = [&] {
        xbase::Table t(xbaseFolder.string() + "/", "HOTELS2.DBF");
        t.open();
        t.append();
        t["LOCCODE"].setValue(std::string("BOS01"));
        t.post();
    };
    // Every class may list and enter the folder but none may write to it, so reads still work and
    // only creating or changing files is refused.
    const fs::perms readOnly = fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                               fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    struct Case {
        const char* what;
        fs::path folder;
        fs::perms mode;  // binds the folder's owner too, and the superuser's child, who is nobody
        std::function<void()> attempt;
        HotelAccess access;
        const char* asked;
    };
    // One case is refused on a read and three on writes; each case names the access its message
    // must ask for.
    const Case cases[] = {
        {"an xBase table in a folder that cannot be listed", xbaseFolder, fs::perms::none, readXbase,
         HotelAccess::Read, "Ask for read access to"},
        {"the post of a database the user may only read", sqlFolder, readOnly, post, HotelAccess::Write,
         "Ask for write access to"},
        {"a statement changing a database the user may only read", sqlFolder, readOnly, statement,
         HotelAccess::Write, "Ask for write access to"},
        {"an append to an xBase table the user may only read", xbaseFolder, readOnly, appendXbase,
         HotelAccess::Write, "Ask for write access to"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The mode is set just before the attempt, and owner_all is restored right after it,
        // before the skip or any expectation, so later cases and the final remove_all can still
        // reach the folder.
        fs::permissions(c.folder, c.mode);
        // said is empty when whereModesHold finds no user whom the mode stops; the test then skips
        // rather than passing.
        const auto said = core::testing::whereModesHold([&] {
            try {
                c.attempt();
                // An attempt that is not refused yields "done", which holds no "Ask for" text, so
                // the expectation below fails that case.
                return std::string("done");
            } catch (const std::exception& e) {
                return describeHotelFailure("Cannot update hotel BOS01", c.folder.string() + "/", e,
                                            kReportStatementRefused, {}, c.access)
                    .text;
            }
        });
        fs::permissions(c.folder, fs::perms::owner_all);
        if (!said) GTEST_SKIP() << "no user here whom a folder's mode stops";
        EXPECT_NE(said->find(c.asked), std::string::npos) << *said;
        // The folder must be named exactly once, even when the system's reason carried in e
        // already holds the path.
        EXPECT_EQ(occurrences(*said, c.folder.string()), 1u) << *said;
        // Each message must end by offering to untick the hotel, whatever access it asks for.
        EXPECT_TRUE(said->ends_with(", or untick the hotel and run the report again.")) << *said;
    }
    fs::remove_all(root);
}

TEST(HotelFailure, AnUnreadableFileIsAskedForAsTheFileNotItsFolder) {
    const fs::path folder = fs::temp_directory_path() / ("hotel_failure_file_" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    xbase::Table::create(folder, "CGoals.DBF", std::vector<xbase::FieldSpec>{{"YEAR", 'C', 4}});
    // Only the file's owner may read and write it, and the folder keeps its mode, so the refusal
    // comes from the file and the message must name the file.
    fs::permissions(folder / "CGoals.DBF", fs::perms::owner_read | fs::perms::owner_write);
    const auto said = core::testing::whereModesHold([&] {
        try {
            xbase::Table(folder.string() + "/", "CGoals.DBF").open();
            return std::string("opened");
        } catch (const std::exception& e) {
            return describeHotelFailure("Cannot read the goals of hotel BOS01", folder.string() + "/", e).text;
        }
    });
    fs::remove_all(folder);
    if (!said) GTEST_SKIP() << "no user here whom a file's mode stops";
    // The whole advice must appear as one piece: the file name, then its folder with the trailing
    // slash, then the untick offer.
    EXPECT_NE(said->find("Ask for read access to the file CGoals.DBF in the folder " + folder.string() +
                         "/, or untick the hotel and run the report again."),
              std::string::npos)
        << *said;
    // A refused file must not turn into a request for access to its folder.
    EXPECT_EQ(said->find("access to the folder"), std::string::npos) << *said;
}

// No disk is filled; each reason is built as text and passed in a std::runtime_error.
TEST(HotelFailure, AFullDiskAsksForSpaceInTheFolderOfTheTable) {
    const std::string folder = "/data/databases/BOS01/";
    struct Case {
        const char* what;
        std::string reason;
        std::string folder;
        std::string advice;
    };
    // Three cases: the database's words with a folder name the folder; the system's words already
    // start with a path inside the folder, so the advice says "that folder"; an empty folder
    // stands for a server and gives the server advice.
    const Case cases[] = {
        {"the database's own words", "Changes not saved: database or disk is full (table Account)", folder,
         "Free some space in the folder /data/databases/BOS01/, or untick the hotel and run the report again."},
        {"the system's words, naming the folder", "/data/databases/BOS01/x.tmp: " + std::string(std::strerror(ENOSPC)),
         folder, "Free some space in that folder, or untick the hotel and run the report again."},
        {"a hotel read over a server", "Changes not saved: database or disk is full (table Account)", "",
         "Have space freed on the disk of the hotel's database on its server, or untick the hotel and run the report "
         "again."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string said = describeHotelFailure("Cannot write the account statistics of hotel BOS01", c.folder,
                                                      std::runtime_error(c.reason), kReportStatementRefused,
                                                      "Nothing of that hotel was changed.", HotelAccess::Write)
                                     .text;
        // The given sentence "Nothing of that hotel was changed." must come directly before the
        // advice, with one space between them.
        EXPECT_TRUE(said.ends_with("Nothing of that hotel was changed. " + c.advice)) << said;
    }
}

}  // namespace
}  // namespace reports
