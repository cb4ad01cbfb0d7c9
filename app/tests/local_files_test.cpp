/*
 * Tests the lookups of local files in a folder: the Admin marker, the data folder held in
 * CRPATH.DBF, the region list, the first line of Download.DAT and the presence of sale codes. File
 * names are matched without regard to letter case, and the last test checks that a folder which
 * cannot be listed gives an error naming it instead of reading as a missing file. One test
 * measures memory while reading a large, sparse download file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "app/data_folder.h"
#include "app/local_files.h"
#include "app/sale_codes.h"
#include "platform/core/testing/child_process.h"
#include "platform/core/testing/own_process.h"
#include "session/settings.h"
#include "app/tests/test_support.h"
#include "reports/frame/schema/local_tables.h"

namespace fs = std::filesystem;
using apptest::makeTable;
using apptest::TempFolder;
using core::Value;

TEST(LocalFiles, AdminMarkerIsARegularFileOfThatName) {
    struct Case {
        const char* entry;
        bool isFolder;
        bool expected;
    };
    // ADMIN counts as well as admin, but a folder of that name or a file with an extension does
    // not.
    const Case cases[] = {{nullptr, false, false}, {"admin", false, true}, {"ADMIN", false, true},
                          {"admin", true, false},  {"admin.txt", false, false}};
    for (const auto& c : cases) {
        TempFolder folder;
        if (c.entry && c.isFolder) fs::create_directory(folder.path() / c.entry);
        if (c.entry && !c.isFolder) apptest::writeText(folder.path() / c.entry, "anything");
        EXPECT_EQ(app::adminMarkerPresent(folder.path()), c.expected) << (c.entry ? c.entry : "(none)") << c.isFolder;
    }
}

TEST(LocalFiles, DataFolderFromFirstCrPathRecord) {
    ::setenv("HOME", "/home/tester", 1);
    session::useSettings(session::defaultSettings());
    struct Case {
        const char* label;
        const char* fileName;  // nullptr: no table
        std::vector<std::vector<Value>> rows;
        std::string expected;  // "" stands for the folder itself
    };
    // An empty first record is returned as the folder itself, not skipped in favour of the second.
    const Case cases[] = {
        {"no table", nullptr, {}, ""},
        {"no record", "CRPATH.DBF", {}, ""},
        {"empty first record wins", "CRPATH.DBF", {{""}, {"/data/second/"}}, ""},
        {"first of two records", "CRPATH.DBF", {{"/data/first/"}, {"/data/second/"}}, "/data/first/"},
        {"kept exactly as stored", "crpath.dbf", {{"/data/no-separator"}}, "/data/no-separator"},
        {"stored Windows folder", "CrPath.dbf", {{"C:\\ORVR\\DATA\\"}}, "/home/tester/ORVR/DATA/"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        if (c.fileName) makeTable(folder.path(), c.fileName, schema::local::crPath().fieldDefs(schema::Dialect::Xbase), c.rows);
        // Cases whose expected text is empty expect the folder itself, since each pass has its own
        // temporary folder.
        const std::string expected = c.expected.empty() ? folder.text() : c.expected;
        EXPECT_EQ(app::readDataFolder(folder.text()), expected) << c.label;
    }
}

TEST(LocalFiles, RegionsInTableOrder) {
    TempFolder folder;
    EXPECT_TRUE(app::readRegions(folder.text()).empty());
    // Written with codes 2, 1, 3 so that table order and code order differ; the results follow
    // table order.
    makeTable(folder.path(), "regions.dbf", schema::local::regions().fieldDefs(schema::Dialect::Xbase),
              {{"2", "West Coast"}, {"1", "East Coast"}, {"3", "Midwest"}});
    const auto regions = app::readRegions(folder.text());
    ASSERT_EQ(regions.size(), 3u);
    EXPECT_EQ(regions[0].region, "2");
    EXPECT_EQ(regions[0].description, "West Coast");
    EXPECT_EQ(regions[1].description, "East Coast");
    EXPECT_EQ(regions[2].region, "3");
}

TEST(LocalFiles, BrokenTablesRaiseErrors) {
    TempFolder folder;
    // Both a file of plain text and an empty file count as broken tables.
    apptest::writeText(folder.path() / "CRPATH.DBF", "not a table");
    apptest::writeText(folder.path() / "REGIONS.DBF", "");
    EXPECT_THROW(app::readDataFolder(folder.text()), std::exception);
    EXPECT_THROW(app::readRegions(folder.text()), std::exception);
}

TEST(LocalFiles, DownloadFileFirstLine) {
    TempFolder folder;
    EXPECT_EQ(app::readDownloadLine(folder.text()), "");
    apptest::writeText(folder.path() / "Download.DAT", "Last download 03/05/09\r\nsecond line\r\n");
    EXPECT_EQ(app::readDownloadLine(folder.text()), "Last download 03/05/09");
    // The folder text and the name are joined as they stand.
    EXPECT_EQ(app::readDownloadLine(folder.path().string()), "");
    // A first line longer than a download line can be is read as far as the bound.
    apptest::writeText(folder.path() / "Download.DAT", std::string(3 * app::kDownloadLineBound, 'x'));
    EXPECT_EQ(app::readDownloadLine(folder.text()), std::string(app::kDownloadLineBound, 'x'));
}

// Any member may put a download.dat of any size in a hotel's folder (a
// sparse tail of 256 MB costs no disk): its line is read within the memory a
// one-line file takes.
TEST(LocalFiles, ADownloadFileWithALargeTailIsReadNoFurtherThanItsLine) {
    // Peak resident size belongs to the whole process, so the measurement runs only where this
    // test has a process of its own.
    if (!core::testing::inProcessOfItsOwn()) return;
    TempFolder folder;
    const fs::path file = folder.path() / "download.dat";
    apptest::writeText(file, "Last download 03/05/09\r\n");
    // The file grows to 256 << 20 = 268,435,456 bytes, and everything after the 24-byte line is a
    // sparse tail.
    fs::resize_file(file, std::uintmax_t{256} << 20);
    const auto growth = core::testing::peakResidentGrowth([&] {
        // Throws on a different line, since the lambda returns nothing to check.
        if (app::readDownloadLine(folder.text()) != "Last download 03/05/09") throw std::runtime_error("another line");
    });
    if (!growth) GTEST_SKIP() << "this kernel cannot reset a process's peak resident size";
    if (!core::testing::kSanitizedBuild) {
        // The bound is 8 << 20 = 8,388,608 bytes, far below the file's size; sanitized builds skip
        // it.
        EXPECT_LT(*growth, std::uint64_t{8} << 20) << "peak growth " << (*growth >> 20) << " MB";
    }
}

// A folder that cannot be listed proves no file absent: each local lookup of a
// file kept there in another letter case fails naming the folder, the reason
// and what to do, instead of reading as "no such file".
TEST(LocalFiles, AFolderThatCannotBeListedIsAnErrorNotAMissingFile) {
    session::useSettings(session::defaultSettings());
    TempFolder folder, program;
    const fs::path unlisted = folder.path() / "unlisted";
    fs::create_directory(unlisted);
    const std::string text = unlisted.string() + "/";
    makeTable(unlisted, "crpath.dbf", schema::local::crPath().fieldDefs(schema::Dialect::Xbase), {{"/data/"}});
    makeTable(unlisted, "regions.dbf", schema::local::regions().fieldDefs(schema::Dialect::Xbase), {{"1", "East"}});
    makeTable(program.path(), "CRPATH.DBF", schema::local::crPath().fieldDefs(schema::Dialect::Xbase), {});
    // Each lookup has a file to find here, so only the folder's mode can make it fail.
    for (const char* name : {"Admin", "hotels.dbf", "SALECODE.VA1", "Download.DAT"})
        apptest::writeText(unlisted / name, "x");
    struct Case {
        const char* lookup;
        std::function<std::string()> run;
    };
    const Case cases[] = {
        {"admin marker", [&] { return std::to_string(app::adminMarkerPresent(unlisted)); }},
        {"data folder", [&] { return app::readDataFolder(text); }},
        {"regions", [&] { return std::to_string(app::readRegions(text).size()); }},
        {"stored data folder", [&] { return app::readStoredDataFolder(text).value_or("(none)"); }},
        {"chosen data folder",
         [&] { return std::to_string(static_cast<int>(app::storeDataFolder(text, program.text()))); }},
        {"sale codes", [&] { return std::to_string(app::saleCodesPresent(text)); }},
        {"download date", [&] { return app::readDownloadLine(text); }},
    };
    // Mode 0111 lets a user pass through the folder but not list it.
    fs::permissions(unlisted, fs::perms(0111));
    for (const Case& c : cases) {
        // Runs the lookup where file modes apply; an empty result means no such user was found,
        // and the test skips.
        const auto said = core::testing::whereModesHold([&] {
            // Errors are turned into their text, so each case yields one string to search.
            try {
                return "read as " + c.run();
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        });
        if (!said) {
            // The mode is restored before skipping so the folder is not left unlistable.
            fs::permissions(unlisted, fs::perms(0755));
            GTEST_SKIP() << "no user here whom a folder's mode stops";
        }
        // Each outcome must name the folder, the system's reason and what to do.
        for (const std::string& part : {"Cannot read the folder '" + unlisted.string(), std::string("Permission denied"),
                                        std::string("Ask for read access to the folder")})
            EXPECT_NE(said->find(part), std::string::npos) << c.lookup << ": " << *said;
    }
    // Back at 0755, the same folder reads normally, so the failures above came from the mode
    // alone.
    fs::permissions(unlisted, fs::perms(0755));
    EXPECT_EQ(app::readRegions(text).size(), 1u) << "the same lookups where the folder can be listed";
    EXPECT_TRUE(app::adminMarkerPresent(unlisted));
}
