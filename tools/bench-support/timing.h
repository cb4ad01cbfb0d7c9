#pragma once
// Timing for the benchmarks: wall-clock seconds, and the processor seconds of
// the whole process beside them (a machine busy with other work stretches the
// first far more than the second). Ways of doing one job take turns for a few
// rounds and each way's best time counts.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <limits>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

inline double processorSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Seconds of one run of a way.
struct Lap {
    double wall = 0, cpu = 0;
    Lap operator+(const Lap& o) const { return {wall + o.wall, cpu + o.cpu}; }
    Lap operator-(const Lap& o) const { return {wall - o.wall, cpu - o.cpu}; }
};

class Stopwatch {
public:
    Stopwatch() : wall_(Clock::now()), cpu_(processorSeconds()) {}
    Lap lap() const { return {secondsSince(wall_), processorSeconds() - cpu_}; }

private:
    Clock::time_point wall_;
    double cpu_;
};

// The best of a way's laps, wall and processor time each on its own.
struct Best {
    double wall = std::numeric_limits<double>::infinity(), cpu = std::numeric_limits<double>::infinity();
    void keep(const Lap& l) {
        wall = std::min(wall, l.wall);
        cpu = std::min(cpu, l.cpu);
    }
    Lap lap() const { return {wall, cpu}; }
};

// Rounds of the ways taking turns.
inline constexpr int kRounds = 3;

}  // namespace bench
