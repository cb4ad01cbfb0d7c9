#pragma once
// A progress line per row would cost a repaint per row: a pace lets a line
// through at most once per interval, the first one at once.
//
//   reports::ProgressPace pace;
//   for (...) if (pace.due()) form.setProgress("Label39", "Posting " + event);

#include <chrono>

namespace reports {

class ProgressPace {
public:
    using Clock = std::chrono::steady_clock;
    explicit ProgressPace(Clock::duration every = std::chrono::milliseconds(100)) : every_(every) {}

    // True when a line may be shown now; the next one is due an interval later.
    bool due() {
        const Clock::time_point now = Clock::now();
        if (shown_ && now - last_ < every_) return false;
        shown_ = true;
        last_ = now;
        return true;
    }

private:
    Clock::duration every_;
    Clock::time_point last_{};
    bool shown_ = false;
};

}  // namespace reports
