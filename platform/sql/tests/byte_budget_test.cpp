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

// While the large one waits for room the slow holder keeps, room given back
// and taken again by others could never serve it: it serves them, again and
// again (before: once given back it was kept, and every taker waited behind
// the large one until its wait ended).
TEST(ByteBudgetTurns, RoomAWaiterCannotUseYetServesOthers) {
    WaitingLarge w;
    ByteLease reader(w.budget, never), small(w.budget, never);
    const auto began = Clock::now();
    for (int round = 0; round < 5; ++round) {
        EXPECT_TRUE(reader.hold(30, Clock::now() + 10s)) << round;
        EXPECT_TRUE(reader.tryHold(40, 100)) << round;
        reader.release();
        EXPECT_EQ(w.budget.reserved(), 0u) << round;
        EXPECT_TRUE(small.tryHold(1, 100)) << round;
        small.release();
    }
    EXPECT_LT(Clock::now() - began, 1s);
    EXPECT_EQ(w.budget.waiting(), 1u);
    w.slow.release();
    EXPECT_TRUE(w.served.get());
    EXPECT_EQ(w.budget.held(), 80u);
}

// Once the holders from before its wait gave back, what the large one still
// needs is what takers since hold: as they give it back it is kept for it,
// and no one takes what would leave it short, so it is served in its turn.
TEST(ByteBudgetTurns, AWaiterIsServedOnceTheHoldersBeforeItAndThoseSinceGaveBack) {
    WaitingLarge w;
    ByteLease reader(w.budget, never), small(w.budget, never);
    ASSERT_TRUE(reader.hold(30, {}));  // taken beside the large one: 10 left free
    w.slow.release();                  // 70 free, 30 the reader's: that could serve it
    EXPECT_FALSE(small.tryHold(20, 100));
    EXPECT_FALSE(small.hold(20, Clock::now() + 300ms));
    EXPECT_TRUE(small.tryHold(10, 100));  // past what it needs
    // One under way may still take what is not held (for a statement that must not wait).
    EXPECT_TRUE(small.tryHold(20, 100, false));
    small.release();
    EXPECT_EQ(w.budget.waiting(), 1u);
    reader.release();
    EXPECT_TRUE(w.served.get());
    EXPECT_EQ(w.budget.held(), 80u);
    EXPECT_EQ(w.budget.reserved(), 0u);
}

// A waiter whose client is gone leaves the queue within a look or two, and
// what was kept for it is free for others.
TEST(ByteBudgetTurns, AWaiterWhoseClientIsGoneLeavesAndGivesBackItsReserve) {
    WaitingLarge w;
    ByteLease small(w.budget, never), other(w.budget, never);
    ASSERT_TRUE(small.hold(40, {}));
    w.slow.hold(20, {});  // with what the small one holds, the 40 given back could serve the large one
    ASSERT_EQ(w.budget.reserved(), 40u);
    w.gone = true;
    const auto began = Clock::now();
    EXPECT_FALSE(w.served.get());
    EXPECT_LT(Clock::now() - began, 1s);
    EXPECT_EQ(w.budget.waiting(), 0u);
    EXPECT_EQ(w.budget.reserved(), 0u);
    EXPECT_TRUE(other.tryHold(40, 100));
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
