/*
 * Checks loadSettings and its helpers against INI files written into a private temporary folder.
 * It covers the defaults when no file exists, how stored Windows paths map to local folders, and
 * how a file overrides mappings, folders and login. It also covers the bound on mapping entries,
 * reading the remote secret, and refusing a pipe or a folder at the settings name without waiting.
 * HOME is fixed, so every expected path is exact.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/testing/child_process.h"
#include "session/settings.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the folder name keeps test runs in separate processes from sharing
        // files.
        folder_ = fs::temp_directory_path() / ("settings_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        ::setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path write(const std::string& text) {
        fs::path ini = folder_ / session::kSettingsFileName;
        // The temporary stream is flushed and closed at the end of the statement, before
        // loadSettings reads the file.
        std::ofstream(ini) << text;
        return ini;
    }
    fs::path folder_;
};

}  // namespace

TEST_F(SettingsTest, MissingFileGivesDefaults) {
    const session::Settings s = session::loadSettings(folder_ / "absent.ini");
    EXPECT_EQ(s.contactExportFile, "/home/tester/ORVR/ContactExport.csv");
    EXPECT_EQ(s.documentFolder, "/home/tester/ORVR/CONTRACT/");
    EXPECT_EQ(s.dataFolderChoice, "/home/tester/ORVR/");
    EXPECT_EQ(s.serviceSalesId, "SYS");
    // The default password must match exactly: one character short fails, and the stored hash must
    // not contain the plain text.
    EXPECT_TRUE(session::isServicePassword("MARLOW52", s));
    EXPECT_FALSE(session::isServicePassword("MARLOW5", s));
    EXPECT_EQ(s.servicePasswordSha256.find("MARLOW"), std::string::npos) << "never kept in clear";
}

TEST_F(SettingsTest, StoredWindowsPathsMapToLocalFolders) {
    const session::Settings defaults = session::defaultSettings();
    struct Case {
        const char* stored;
        const char* local;
    };
    const Case cases[] = {
        {"C:\\ORVR\\DATA\\H001\\", "/home/tester/ORVR/DATA/H001/"},
        {"c:/orvr/data/h001/download.dat", "/home/tester/ORVR/data/h001/download.dat"},
        {"C:\\ORVRX\\DATA\\", "C:\\ORVRX\\DATA\\"},  // another folder, not a prefix of it
        {"D:\\OTHER\\", "D:\\OTHER\\"},
        {"/srv/hotels/h001/", "/srv/hotels/h001/"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(session::mapStoredPath(c.stored, defaults), c.local) << c.stored;
}

TEST_F(SettingsTest, FileOverridesMappingsFoldersAndLogin) {
    const fs::path ini = write(
        "[PathMap]\n"
        "size=2\n"
        "1\\from=C:\\\\ORVR\\\\\n"
        "1\\to=/srv/orvr\n"
        "2/from=C:/ORVR/DATA/\n"
        "2/to=~/hoteldata/\n"
        "[Folders]\n"
        "DocumentFolder=~/docs/\n"
        "MasterAccountFolder=~/consolidated/\n"
        "[Login]\n"
        "ServicePasswordSha256=\n"
        "ServiceSalesId=XYZ\n");
    const session::Settings s = session::loadSettings(ini);
    // The longest matching prefix wins; folders not set follow the mapping.
    EXPECT_EQ(session::mapStoredPath("C:\\ORVR\\DATA\\H001\\", s), "/home/tester/hoteldata/H001/");
    EXPECT_EQ(session::mapStoredPath("C:\\ORVR\\Letters\\", s), "/srv/orvr/Letters/");
    // The default contact export file is the mapped Windows text, so it follows entry 1.
    EXPECT_EQ(s.contactExportFile, "/srv/orvr/ContactExport.csv");
    EXPECT_EQ(s.documentFolder, "/home/tester/docs/");
    EXPECT_EQ(s.masterAccountFolder, "/home/tester/consolidated/");
    EXPECT_EQ(session::defaultSettings().masterAccountFolder, "") << "empty: the data folder";
    EXPECT_FALSE(session::isServicePassword("MARLOW52", s)) << "an empty setting turns it off";
    EXPECT_EQ(s.serviceSalesId, "XYZ");
}

TEST_F(SettingsTest, AHugeMappingCountReadsOnlyTheBoundedEntries) {
    const auto start = std::chrono::steady_clock::now();
    // size= asks for a hundred million entries, but only up to kMaxPathMappings are tried. Only
    // entry 1 exists, so one mapping results, in well under two seconds.
    const session::Settings s = session::loadSettings(write("[PathMap]\nsize=100000000\n1/from=C:/ORVR/\n1/to=/srv/x/\n"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    ASSERT_EQ(s.pathMappings.size(), 1u);
    EXPECT_EQ(session::mapStoredPath("C:\\ORVR\\A\\", s), "/srv/x/A/");
}

TEST_F(SettingsTest, RemoteSecretComesFromTheNamedFile) {
    EXPECT_EQ(session::remoteSecret(session::loadSettings(write(""))), "") << "no file named: no secret";

    // Blanks around the secret are trimmed, and only the first line counts.
    std::ofstream(folder_ / "query-secret") << "  s3cret \nsecond line\n";
    const session::Settings s = session::loadSettings(write("[Remote]\nSecretFile=query-secret\n"));
    EXPECT_EQ(s.remoteSecretFile, (folder_ / "query-secret").string()) << "relative to the settings file";
    EXPECT_EQ(session::remoteSecret(s), "s3cret");

    // An empty file, or one whose lines are all empty, holds no secret and throws.
    for (const char* content : {"", "\n\n"}) {
        std::ofstream(folder_ / "query-secret") << content;
        EXPECT_THROW(session::remoteSecret(s), std::runtime_error);
    }
    fs::remove(folder_ / "query-secret");
    try {
        session::remoteSecret(s);
        FAIL() << "a missing file is an error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("[Remote] SecretFile"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("query-secret"), std::string::npos) << e.what();
    }
}

// A pipe or a folder put at the settings file's name is refused in words at
// once; QSettings would wait on a pipe for ever.
TEST_F(SettingsTest, APipeOrFolderAtTheSettingsFileIsRefusedAtOnce) {
    for (const bool pipe : {true, false}) {
        SCOPED_TRACE(pipe ? "a pipe" : "a folder");
        const fs::path ini = folder_ / session::kSettingsFileName;
        fs::remove_all(ini);
        if (pipe) ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
        else fs::create_directory(ini);
        const auto start = std::chrono::steady_clock::now();
        // In a child: a start that waits fails the test instead of holding it.
        const std::string said = core::testing::answerWithin(std::chrono::seconds(5), [&] {
            try {
                session::loadSettings(ini);
                return std::string("read");
            } catch (const std::runtime_error& e) {
                return std::string(e.what());
            }
        });
        // The message reads "<path> is a pipe" or "<path> is a folder".
        EXPECT_NE(said.find(ini.string() + " is " + (pipe ? "a pipe" : "a folder")), std::string::npos) << said;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    }
}
