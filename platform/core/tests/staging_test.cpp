#include "platform/core/staging.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/files.h"

namespace fs = std::filesystem;

namespace {

struct Folder {
    fs::path path = fs::temp_directory_path() / ("core_staging_" + std::to_string(::getpid()));
    Folder() {
        fs::remove_all(path);
        fs::create_directories(path);
    }
    ~Folder() { fs::remove_all(path); }
};

}  // namespace

// An open file is still named where its own name names it: not through a
// link put at the name, nor once another file was renamed over it.
TEST(Staging, AFileIsStillNamedOnlyByANameOfItsOwn) {
    Folder dir;
    std::ofstream(dir.path / "table") << "records";
    const int fd = ::open((dir.path / "table").c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    fs::create_symlink(dir.path / "table", dir.path / "link");
    EXPECT_TRUE(core::stillNamed(AT_FDCWD, (dir.path / "table").string(), fd));
    EXPECT_FALSE(core::stillNamed(AT_FDCWD, (dir.path / "link").string(), fd));
    std::ofstream(dir.path / "other") << "records";
    fs::rename(dir.path / "other", dir.path / "table");
    EXPECT_FALSE(core::stillNamed(AT_FDCWD, (dir.path / "table").string(), fd));
    ::close(fd);
}

// A passing file takes its name only where nothing has it, a link to nowhere
// among others; what stood there is left as it was.
TEST(Staging, PlacesAFileOnlyWhereNothingHasItsName) {
    Folder dir;
    const auto place = [&](const std::string& to) {
        std::ofstream(dir.path / "passing") << "new";
        const int err = core::placeWithoutReplacing(AT_FDCWD, (dir.path / "passing").string(), AT_FDCWD,
                                                    (dir.path / to).string());
        ::unlink((dir.path / "passing").c_str());
        return err;
    };
    std::ofstream(dir.path / "taken") << "old";
    fs::create_symlink(dir.path / "nowhere", dir.path / "link");
    EXPECT_EQ(place("free"), 0);
    EXPECT_EQ(core::readFile(dir.path / "free"), "new");
    EXPECT_EQ(place("taken"), EEXIST);
    EXPECT_EQ(core::readFile(dir.path / "taken"), "old");
    EXPECT_EQ(place("link"), EEXIST);
    EXPECT_TRUE(fs::is_symlink(dir.path / "link"));
    EXPECT_FALSE(fs::exists(dir.path / "nowhere"));
}

// A file staged in a folder held open is made, given its modes, placed and
// flushed there, though the folder's path leads elsewhere meanwhile (another
// member put a link in its place); one never placed goes from there too.
TEST(Staging, AFileStagedInAFolderHeldOpenStaysInThatFolder) {
    Folder dir;
    fs::create_directories(dir.path / "posts");
    fs::create_directories(dir.path / "elsewhere");
    const int posts = ::open((dir.path / "posts").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(posts, 0);
    mode_t born = 0;
    {
        core::StagedFile record(posts, "RECORD", [&](int fd) {
            struct stat st {};
            ::fstat(fd, &st);
            born = st.st_mode & 07777;
            ::fchmod(fd, 0640);
        });
        core::StagedFile dropped(posts, "DROPPED", [](int) {}, "DROPPED-passing");
        ASSERT_EQ(record.error(), 0);
        ASSERT_EQ(dropped.error(), 0);
        EXPECT_EQ(record.write("saved"), 0);
        fs::rename(dir.path / "posts", dir.path / "held");
        fs::create_directory_symlink(dir.path / "elsewhere", dir.path / "posts");
        EXPECT_EQ(record.place(core::Placing::WithoutReplacing), 0);
        EXPECT_TRUE(record.placed());
    }
    ::close(posts);
    EXPECT_EQ(born, core::kBornModes);
    EXPECT_EQ(core::readFile(dir.path / "held" / "RECORD"), "saved");
    EXPECT_EQ(fs::status(dir.path / "held" / "RECORD").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_TRUE(fs::is_empty(dir.path / "elsewhere"));
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path / "held")) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"RECORD"});
}

// A file whose descriptor is closed before its placing (a table the engine
// locks once it has its name) is placed all the same, and, unless placed,
// removed as any other: nothing is left under its passing name.
TEST(Staging, AFileClosedBeforeItsPlacingIsPlacedOrRemovedAsAnyOther) {
    Folder dir;
    {
        core::StagedFile placed(dir.path / "placed", {});
        ASSERT_EQ(placed.write("new"), 0);
        placed.closeFile();
        EXPECT_EQ(placed.rename(core::Placing::WithoutReplacing), 0);
        core::StagedFile dropped(dir.path / "dropped", {});
        dropped.closeFile();
    }
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir.path)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"placed"});
    EXPECT_EQ(core::readFile(dir.path / "placed"), "new");
}

TEST(Staging, PassingNamesAreHiddenBesideTheFileAndNewEachTime) {
    const std::string a = core::passingNameOf("ACCOUNT.CDX"), b = core::passingNameOf("ACCOUNT.CDX");
    EXPECT_EQ(a.rfind(".ACCOUNT.CDX.tmp", 0), 0u) << a;
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789", 16), std::string::npos) << a;
    EXPECT_TRUE(core::isPassingNameOf(a, "ACCOUNT.CDX"));
    EXPECT_TRUE(core::isPassingNameOf(".account.cdx.tmp12", "ACCOUNT.CDX"));
    for (const char* other : {".ACCOUNT.CDX.tmp", ".ACCOUNT.CDX.tmp12x", "ACCOUNT.CDX.tmp12", "..ACCOUNT.CDX.tmp12",
                              ".ACCOUNT.DBF.tmp12", ".ACCOUNT.CDX.packed.tmp12", ".ACCOUNT.CD.tmp12"})
        EXPECT_FALSE(core::isPassingNameOf(other, "ACCOUNT.CDX")) << other;
}

TEST(Staging, TellsWhatStandsAtAName) {
    Folder dir;
    std::ofstream(dir.path / "plain") << "x";
    std::ofstream(dir.path / "twice") << "x";
    fs::create_hard_link(dir.path / "twice", dir.path / "second");
    fs::create_symlink(dir.path / "plain", dir.path / "link");
    fs::create_directory(dir.path / "folder");
    ASSERT_EQ(::mkfifo((dir.path / "pipe").c_str(), 0600), 0);
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketPath = (dir.path / "socket").string();
    ASSERT_LT(socketPath.size(), sizeof address.sun_path);
    socketPath.copy(address.sun_path, socketPath.size());
    ASSERT_EQ(::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(sock);
    const int fd = ::open(dir.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const std::pair<std::string, core::Standing> cases[] = {
        {"missing", core::Standing::Nothing}, {"plain", core::Standing::PlainFile},
        {"twice", core::Standing::NamedTwice}, {"link", core::Standing::Link},
        {"folder", core::Standing::Folder},   {"pipe", core::Standing::Pipe},
        {"socket", core::Standing::Device},
    };
    for (const auto& [name, standing] : cases) EXPECT_EQ(core::standingAt(fd, name), standing) << name;
    EXPECT_EQ(core::standingAt(AT_FDCWD, (dir.path / "plain").string()), core::Standing::PlainFile);
    ::close(fd);
}

// A file made beside a table takes the table's group and bits within the
// folder's, in a sticky folder a group shares too, where the folder's own
// default for new files lacks the group's write.
TEST(Staging, AFileMadeBesideATableTakesItsBits) {
    if (::geteuid() != 0) GTEST_SKIP() << "giving a folder another group needs the superuser";
    Folder dir;
    const fs::path table = dir.path / "ACCOUNT.DBF";
    std::ofstream(table) << "x";
    ASSERT_EQ(::chown(table.c_str(), 0, 65534), 0);
    ASSERT_EQ(::chown(dir.path.c_str(), 0, 65534), 0);
    struct Case {
        mode_t folder, table, beside;
    };
    const Case cases[] = {
        {03775, 0660, 0660}, {03770, 0640, 0640}, {02775, 0660, 0660}, {02750, 0660, 0640}, {02775, 0600, 0600},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(::chmod(dir.path.c_str(), c.folder), 0);
        ASSERT_EQ(::chmod(table.c_str(), c.table), 0);
        const core::FolderFileModes modes = core::besideFileModes(table);
        EXPECT_EQ(modes.file, c.beside) << std::oct << c.folder << " " << c.table;
        EXPECT_EQ(modes.group, 65534u);
    }
    ASSERT_EQ(::chmod(dir.path.c_str(), 03775), 0);
    EXPECT_EQ(core::besideFileModes(dir.path / "missing").file, 0644u) << "the folder's own, where no table is";
}
