#include "platform/core/heartbeat.h"

#include <gtest/gtest.h>

#include <thread>

namespace core {
namespace {

int beats = 0;

void countBeat() {
    ++beats;
    heartbeatNow();  // the work a beat leads to does not beat again
}

TEST(Heartbeat, BeatsOnlyOnItsThreadAtItsIntervalAndNeverWithinABeat) {
    using std::chrono::hours;
    using std::chrono::milliseconds;
    for (int i = 0; i < 1024; ++i) heartbeat();
    heartbeatNow();
    EXPECT_EQ(beats, 0);  // nothing installed
    {
        HeartbeatScope alive(&countBeat, milliseconds(0));
        EXPECT_TRUE(hasHeartbeat());
        for (int i = 0; i < 1024; ++i) heartbeat();
        EXPECT_EQ(beats, 4);  // the clock is asked every 256 calls
        std::thread([] {
            EXPECT_FALSE(hasHeartbeat());
            for (int i = 0; i < 1024; ++i) heartbeat();
            heartbeatNow();
        }).join();
        EXPECT_EQ(beats, 4);
        {
            HeartbeatScope rare(&countBeat, hours(1));
            heartbeatNow();
            EXPECT_EQ(beats, 4);  // not within the interval
        }
        heartbeatNow();
        EXPECT_EQ(beats, 5);  // the outer beat is back
    }
    EXPECT_FALSE(hasHeartbeat());
}

}  // namespace
}  // namespace core
