#include "platform/ui/display_check.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace ui {
namespace {

// A listening socket at `path`, closed and removed with it.
class Listening {
public:
    explicit Listening(const std::string& path) : path_(path) {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a), 0) << path;
        ::listen(fd_, 1);
    }
    ~Listening() {
        ::close(fd_);
        ::unlink(path_.c_str());
    }
    Listening(const Listening&) = delete;
    Listening& operator=(const Listening&) = delete;

private:
    std::string path_;
    int fd_;
};

// The program is told why no window can open wherever the toolkit would
// abort for want of a display server, and nothing where one can open.
TEST(DisplayCheck, NoWindowCanOpenWithoutADisplayServerOfTheWayAskedFor) {
    const std::filesystem::path runtime =
        std::filesystem::temp_directory_path() / ("display_check_" + std::to_string(::getpid()));
    std::filesystem::create_directories(runtime);
    const Listening wayland((runtime / "wl-test").string());
    struct Case {
        DisplayEnvironment environment;
        std::string reason;
    };
    const std::string r = runtime.string();
    const Case cases[] = {
        {{"", "", "", r}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"xcb", "", "", r}, "the platform xcb is asked for, but DISPLAY is not set"},
        {{"xcb", "", "wl-test", r}, "the platform xcb is asked for, but DISPLAY is not set"},
        {{"", ":987654", "", r}, "DISPLAY is :987654, but no X server listens there"},
        {{"xcb", ":987654", "", r}, "DISPLAY is :987654, but no X server listens there"},
        {{"wayland", "", "wl-gone", r}, "WAYLAND_DISPLAY is wl-gone, but no Wayland server listens there"},
        {{"", "", "wl-test", r}, ""},
        {{"wayland;xcb", ":987654", "wl-test", r}, ""},
        {{"xcb", "otherhost:10.0", "", r}, ""},  // over ssh -X: taken as it is
        {{"offscreen", "", "", r}, ""},
        {{"vnc:size=800x600", "", "", r}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.environment.platform + " | " + c.environment.display + " | " + c.environment.waylandDisplay);
        EXPECT_EQ(noDisplayReason(c.environment), c.reason);
    }
    std::filesystem::remove_all(runtime);
}

// An X server that listens on TCP only (at 6000 + its number on this
// machine) is reached as the X library reaches it: ":N" falls back to TCP,
// "unix:N" does not; with nothing listening there, no window can open.
TEST(DisplayCheck, AnXServerOnTcpOnlyIsReached) {
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int number = 0;
    // A display number whose port is free, with no X socket of its own.
    for (int n = 5400; n < 5500 && number == 0; ++n) {
        a.sin_port = htons(static_cast<uint16_t>(6000 + n));
        if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n))) continue;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) number = n;
    }
    ASSERT_NE(number, 0) << "no free port";
    const std::string display = ":" + std::to_string(number);
    EXPECT_EQ(noDisplayReason({"", display, "", ""}), "DISPLAY is " + display + ", but no X server listens there");
    ASSERT_EQ(::listen(listener, 4), 0);
    EXPECT_EQ(noDisplayReason({"", display, "", ""}), "");
    EXPECT_EQ(noDisplayReason({"xcb", display + ".0", "", ""}), "");
    EXPECT_EQ(noDisplayReason({"", "unix" + display, "", ""}),
              "DISPLAY is unix" + display + ", but no X server listens there");
    ::close(listener);
}

TEST(DisplayCheck, ThePlatformArgumentWinsOverTheEnvironment) {
    std::string program = "p", flag = "-platform", way = "offscreen";
    char* argv[] = {program.data(), flag.data(), way.data()};
    const char* kept = std::getenv("QT_QPA_PLATFORM");
    const std::string before = kept ? kept : "";
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    EXPECT_EQ(displayEnvironment(3, argv).platform, "offscreen");
    EXPECT_EQ(displayEnvironment(1, argv).platform, "xcb");
    if (kept) ::setenv("QT_QPA_PLATFORM", before.c_str(), 1);
    else ::unsetenv("QT_QPA_PLATFORM");
}

}  // namespace
}  // namespace ui
