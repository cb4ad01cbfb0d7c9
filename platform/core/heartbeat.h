#pragma once
// Long work on the thread that draws the program's window keeps the window
// alive by calling heartbeat() as it goes: every record read, every cell
// written. The program installs, for that thread, what a beat does (serve the
// window's events) and how often it may come; on any other thread, and while
// nothing is installed, heartbeat() does nothing.
//
//   core::HeartbeatScope alive(&serveWindow, std::chrono::milliseconds(25));
//   for (...) { core::heartbeat(); ... }

#include <chrono>

namespace core {

using Beat = void (*)();

// Installs `beat` for the calling thread while alive and puts back what was
// installed before. A beat comes at most once per `interval`; a beat that
// leads to more work does not beat again until it has returned.
class HeartbeatScope {
public:
    HeartbeatScope(Beat beat, std::chrono::milliseconds interval);
    ~HeartbeatScope();
    HeartbeatScope(const HeartbeatScope&) = delete;
    HeartbeatScope& operator=(const HeartbeatScope&) = delete;

private:
    Beat previousBeat_;
    std::chrono::nanoseconds previousInterval_;
};

// For loops: cheap enough for every record (the clock is read every 256 calls).
void heartbeat();
// For waits cut into short slices, and steps of unknown length: reads the clock at once.
void heartbeatNow();
// Whether the calling thread has a beat installed (a wait then waits in slices).
bool hasHeartbeat();

}  // namespace core
