#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "session/settings.h"

namespace fs = std::filesystem;

namespace {

class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = fs::temp_directory_path() / ("settings_test_" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        ::setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override { fs::remove_all(folder_); }
    fs::path write(const std::string& text) {
        fs::path ini = folder_ / session::kSettingsFileName;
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
    EXPECT_EQ(s.contactExportFile, "/srv/orvr/ContactExport.csv");
    EXPECT_EQ(s.documentFolder, "/home/tester/docs/");
    EXPECT_EQ(s.masterAccountFolder, "/home/tester/consolidated/");
    EXPECT_EQ(session::defaultSettings().masterAccountFolder, "") << "empty: the data folder";
    EXPECT_FALSE(session::isServicePassword("MARLOW52", s)) << "an empty setting turns it off";
    EXPECT_EQ(s.serviceSalesId, "XYZ");
}
