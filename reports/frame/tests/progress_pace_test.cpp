// The pace of per-row progress lines: the first at once, then none until the
// interval has passed.

#include <gtest/gtest.h>

#include <thread>

#include "reports/frame/progress_pace.h"

namespace reports {
namespace {

TEST(ProgressPace, LetsALineThroughOncePerInterval) {
    ProgressPace pace(std::chrono::milliseconds(200));
    EXPECT_TRUE(pace.due());
    int more = 0;
    for (int i = 0; i < 1000; ++i) more += pace.due();
    EXPECT_LE(more, 1) << "a thousand rows at once show one line, or two across an interval";
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(pace.due());
    EXPECT_FALSE(pace.due());
}

}  // namespace
}  // namespace reports
