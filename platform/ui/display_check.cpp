#include "platform/ui/display_check.h"

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>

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

// A local display (":0", "unix:0.0") listens on its socket in /tmp/.X11-unix,
// or on the abstract one a container may share; one on another host is taken as it is.
bool xReachable(const std::string& display) {
    static const std::regex local("^(unix)?:([0-9]+)(\\.[0-9]+)?$");
    std::smatch m;
    if (!std::regex_match(display, m, local)) return true;
    const std::string socket = "/tmp/.X11-unix/X" + m[2].str();
    if (isSocket(socket)) return true;
    std::ifstream unixSockets("/proc/net/unix");
    for (std::string line; std::getline(unixSockets, line);) {
        const size_t at = line.rfind(" @" + socket);
        if (at != std::string::npos && at + 2 + socket.size() == line.size()) return true;
    }
    return false;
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
