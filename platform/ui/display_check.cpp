#include "platform/ui/display_check.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>

#include "platform/core/listening.h"

namespace ui {
namespace {

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

bool isSocket(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether a connection to `address` is taken; `why` gets the error where not.
bool connects(const sockaddr* address, socklen_t length, int* why = nullptr) {
    const int fd = ::socket(address->sa_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        if (why) *why = errno;
        return false;
    }
    // A server that never answers is waited for a moment, not the system's minutes.
    const timeval wait{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const bool taken = ::connect(fd, address, length) == 0;
    if (!taken && why) *why = errno;
    ::close(fd);
    return taken;
}

// `name` a socket's path, or its name in the abstract namespace when `abstract`.
bool unixConnects(const std::string& name, bool abstract, int* why = nullptr) {
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    const size_t at = abstract ? 1 : 0;
    if (name.size() + at >= sizeof a.sun_path) return false;
    std::memcpy(a.sun_path + at, name.data(), name.size());
    const socklen_t length = static_cast<socklen_t>(abstract ? offsetof(sockaddr_un, sun_path) + 1 + name.size()
                                                             : sizeof a);
    return connects(reinterpret_cast<const sockaddr*>(&a), length, why);
}

// Whether an X client reaches the display as the X library connects: a
// display on this machine (":0", "unix:0.0") at its socket in the abstract
// namespace (which a container may share), then at /tmp/.X11-unix/X<n>, and
// for one named without "unix" at TCP port 6000 + <n> of this machine (an X
// server that listens on TCP only). A display on another host (ssh -X) is
// taken as it is.
bool xReachable(const std::string& display) {
    static const std::regex local("^(unix)?:([0-9]+)(\\.[0-9]+)?$");
    std::smatch m;
    if (!std::regex_match(display, m, local)) return true;
    const std::string socket = "/tmp/.X11-unix/X" + m[2].str();
    int why = 0;
    if (unixConnects(socket, true, &why)) return true;
    // The library stops there on any failure but a missing or refusing socket.
    if (why != ENOENT && why != ECONNREFUSED) return false;
    if (unixConnects(socket, false)) return true;
    if (m[1].matched) return false;
    const long number = std::strtol(m[2].str().c_str(), nullptr, 10);
    return number <= 65535 - 6000 && core::acceptsConnections("localhost", static_cast<uint16_t>(6000 + number));
}

bool waylandReachable(const DisplayEnvironment& e) {
    const std::string& name = e.waylandDisplay;
    return isSocket(!name.empty() && name[0] == '/' ? name : e.runtimeFolder + "/" + name);
}

}  // namespace

DisplayEnvironment displayEnvironment(int argc, char** argv) {
    DisplayEnvironment e{variable("QT_QPA_PLATFORM"), variable("DISPLAY"), variable("WAYLAND_DISPLAY"),
                         variable("XDG_RUNTIME_DIR")};
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if ((arg == "-platform" || arg == "--platform") && i + 1 < argc) e.platform = argv[i + 1];
        else if (arg.rfind("-platform=", 0) == 0) e.platform = arg.substr(10);
    }
    return e;
}

std::string noDisplayReason(const DisplayEnvironment& e) {
    bool x = e.platform.empty(), wayland = e.platform.empty();
    std::istringstream ways(e.platform);
    for (std::string way; std::getline(ways, way, ';');) {
        way = way.substr(0, way.find(':'));  // "xcb:option=..."
        if (way.rfind("xcb", 0) == 0) x = true;
        else if (way.rfind("wayland", 0) == 0) wayland = true;
        else if (!way.empty()) return {};  // a way to draw without a display server
    }
    if (wayland && !e.waylandDisplay.empty() && waylandReachable(e)) return {};
    if (x && !e.display.empty() && xReachable(e.display)) return {};
    if (x && !e.display.empty()) return "DISPLAY is " + e.display + ", but no X server listens there";
    if (wayland && !e.waylandDisplay.empty())
        return "WAYLAND_DISPLAY is " + e.waylandDisplay + ", but no Wayland server listens there";
    if (x && wayland) return "neither DISPLAY nor WAYLAND_DISPLAY is set";
    return "the platform " + e.platform + " is asked for, but " + (x ? "DISPLAY" : "WAYLAND_DISPLAY") + " is not set";
}

}  // namespace ui
