#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "platform/sql/byte_budget.h"
#include "platform/sql/tests/service_fixture.h"

namespace sql {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const std::atomic<bool> never{false};

// A budget of 100 of which a slow holder keeps 60, and a large taker waiting for 80.
struct WaitingLarge {
    ByteBudget budget{100};
    ByteLease slow{budget, never}, large{budget, never};
    std::atomic<bool> gone{false};
    std::future<bool> served;
    WaitingLarge() {
        EXPECT_TRUE(slow.hold(60, {}));
        large.watch([this] { return gone.load(); });
        served = std::async(std::launch::async, [this] { return large.hold(80, Clock::now() + 20s); });
        EXPECT_TRUE(testing::eventually([&] { return budget.waiting() == 1; }));
    }
};

// What is free now goes to those that fit it; what holders give back while
// the large one waits is kept for it, so a stream of smaller takers cannot
// keep it waiting once all it needs was given back.
TEST(ByteBudgetTurns, WhatFitsIsTakenBesideAWaiterAndWhatIsGivenBackIsKeptForIt) {
    WaitingLarge w;
    ByteLease small(w.budget, never);
    const auto began = Clock::now();
    EXPECT_TRUE(small.hold(30, Clock::now() + 10s));  // 40 are free: it needs not wait for the slow holder
    EXPECT_TRUE(small.tryHold(40, 100));
    EXPECT_LT(Clock::now() - began, 1s);
    small.release();
    EXPECT_EQ(w.budget.reserved(), 40u);  // kept for the large one
    EXPECT_FALSE(small.tryHold(10, 100));
    EXPECT_FALSE(small.hold(10, Clock::now() + 300ms));
    // One under way may still take what is not held (for a statement that must not wait).
    EXPECT_TRUE(small.tryHold(10, 100, false));
    EXPECT_EQ(w.budget.reserved(), 30u);
    small.release();
    w.slow.release();
    EXPECT_TRUE(w.served.get());
    EXPECT_EQ(w.budget.held(), 80u);
    EXPECT_EQ(w.budget.reserved(), 0u);
}

// A waiter whose client is gone leaves the queue within a look or two, and
// what was kept for it is free for others.
TEST(ByteBudgetTurns, AWaiterWhoseClientIsGoneLeavesAndGivesBackItsReserve) {
    WaitingLarge w;
    ByteLease small(w.budget, never);
    ASSERT_TRUE(small.hold(40, {}));
    small.release();
    ASSERT_EQ(w.budget.reserved(), 40u);
    w.gone = true;
    const auto began = Clock::now();
    EXPECT_FALSE(w.served.get());
    EXPECT_LT(Clock::now() - began, 1s);
    EXPECT_EQ(w.budget.waiting(), 0u);
    EXPECT_EQ(w.budget.reserved(), 0u);
    EXPECT_TRUE(small.tryHold(40, 100));
}

// The reserve goes to one that can be served once all but the waiting give
// back; one that waits for room another waiter holds lets that one go first,
// or neither would.
TEST(ByteBudgetTurns, AWaiterThatNeedsAnotherWaitersRoomLetsItGoFirst) {
    ByteBudget budget(100);
    ByteLease first(budget, never), second(budget, never), third(budget, never);
    ASSERT_TRUE(first.hold(40, {}));
    ASSERT_TRUE(second.hold(20, {}));
    ASSERT_TRUE(third.hold(30, {}));
    // Needs 90 in all: only once the second, waiting too, gives back.
    auto growing = std::async(std::launch::async, [&] { return first.hold(90, Clock::now() + 10s); });
    ASSERT_TRUE(testing::eventually([&] { return budget.waiting() == 1; }));
    auto other = std::async(std::launch::async, [&] { return second.hold(40, Clock::now() + 10s); });
    ASSERT_TRUE(testing::eventually([&] { return budget.waiting() == 2; }));
    const auto began = Clock::now();
    third.release();  // kept for the second, which the first waits for
    EXPECT_TRUE(other.get());
    EXPECT_LT(Clock::now() - began, 5s);
    second.release();
    EXPECT_TRUE(growing.get());
}

}  // namespace
}  // namespace sql
