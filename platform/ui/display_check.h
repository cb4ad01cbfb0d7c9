#pragma once
// Whether the toolkit can open windows here, asked before the application
// object is made: without a display server it would abort the program with
// its own crash text. The way to draw is the one "-platform NAME" or
// QT_QPA_PLATFORM names (a list of several separated by ";"), else whichever
// of X (DISPLAY) and Wayland (WAYLAND_DISPLAY) is reachable; a way that needs
// no display server (offscreen, vnc, ...) always can.

#include <string>

namespace ui {

struct DisplayEnvironment {
    std::string platform;        // "-platform" or QT_QPA_PLATFORM; "" for the toolkit's choice
    std::string display;         // DISPLAY
    std::string waylandDisplay;  // WAYLAND_DISPLAY
    std::string runtimeFolder;   // XDG_RUNTIME_DIR, where a Wayland socket named without a folder lies
};

// The program's own: its arguments and environment.
DisplayEnvironment displayEnvironment(int argc, char** argv);

// Why no window can open ("neither DISPLAY nor WAYLAND_DISPLAY is set",
// "DISPLAY is :5, but no X server listens there", ...); "" where one can. An
// X display on this machine is reached as the X library reaches it (its
// abstract socket, its socket file, then, unless named "unix:N", TCP port
// 6000 + N); one on another host (ssh -X) is taken as it is.
std::string noDisplayReason(const DisplayEnvironment& environment);

}  // namespace ui
