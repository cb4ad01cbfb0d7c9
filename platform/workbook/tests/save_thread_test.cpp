// The save thread: what it makes dies on it, so the caller (the window thread)
// never waits while it lets go; the caller gets its own copy of a failure.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/workbook/save_thread.h"
#include "platform/workbook/workbook.h"

namespace wb {
namespace {

using namespace std::chrono_literals;

// Where and when the save thread's own failure object died. Its destructor
// waits until the caller is done with its copy, standing in for a thread that
// takes long to give back a big book's memory: a caller that ran it would
// wait here too, and be seen doing so.
struct Death {
    std::mutex m;
    std::condition_variable cv;
    bool callerDone = false;
    bool died = false;
    std::thread::id where;

    void dying() {
        std::unique_lock lock(m);
        where = std::this_thread::get_id();
        cv.wait_for(lock, 5s, [&] { return callerDone; });
        died = true;
        cv.notify_all();
    }
    void release() {
        std::lock_guard lock(m);
        callerDone = true;
        cv.notify_all();
    }
    bool awaitDeath() {
        std::unique_lock lock(m);
        return cv.wait_for(lock, 10s, [&] { return died; });
    }
};

template <class Base>
struct Traced : Base {
    template <class... A>
    Traced(std::shared_ptr<Death> d, A&&... a) : Base(std::forward<A>(a)...), death(std::move(d)) {}
    Traced(const Traced&) = default;
    ~Traced() override {
        if (death) death->dying();
    }
    std::shared_ptr<Death> death;
};

struct NotAnException {
    std::shared_ptr<Death> death;
    ~NotAnException() {
        if (death) death->dying();
    }
};

enum class Kind { SaveError, BadAlloc, Fault };

TEST(SaveThread, AFailureReachesTheCallerAsItsOwnCopyAndTheSaveThreadsOwnDiesThere) {
    struct Case {
        const char* name;
        std::function<void(std::shared_ptr<Death>)> raise;
        Kind kind;
        std::string text;  // found in what()
    };
    const std::vector<Case> cases = {
        {"a file that cannot be written",
         [](std::shared_ptr<Death> d) { throw Traced<SaveError>(d, "Cannot save the workbook Book1.xlsx: disk full"); },
         Kind::SaveError, "Cannot save the workbook Book1.xlsx: disk full"},
        {"memory ran out", [](std::shared_ptr<Death> d) { throw Traced<std::bad_alloc>(d); }, Kind::BadAlloc, ""},
        {"a fault of the program",
         [](std::shared_ptr<Death> d) { throw Traced<std::out_of_range>(d, "row 0 of sheet Groups"); }, Kind::Fault,
         "out_of_range>: row 0 of sheet Groups"},
        {"not an exception", [](std::shared_ptr<Death> d) { throw NotAnException{d}; }, Kind::Fault,
         "unknown error of type wb::(anonymous namespace)::NotAnException"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto death = std::make_shared<Death>();
        {
            BackgroundSave save([raise = c.raise, death] { raise(death); });
            try {
                save.finish();
                ADD_FAILURE() << "no failure came back";
            } catch (const SaveError& e) {
                EXPECT_EQ(c.kind, Kind::SaveError);
                EXPECT_EQ(typeid(e), typeid(SaveError));
                EXPECT_EQ(e.what(), c.text);
            } catch (const std::bad_alloc& e) {
                EXPECT_EQ(c.kind, Kind::BadAlloc);
                EXPECT_EQ(typeid(e), typeid(std::bad_alloc));
            } catch (const SaveFault& e) {
                EXPECT_EQ(c.kind, Kind::Fault);
                EXPECT_NE(std::string(e.what()).find(c.text), std::string::npos) << e.what();
            }
        }
        // The caller has let go of its copy without the original's death holding it up.
        {
            std::lock_guard lock(death->m);
            EXPECT_FALSE(death->died);
        }
        death->release();
        ASSERT_TRUE(death->awaitDeath());
        EXPECT_NE(death->where, std::this_thread::get_id());
    }
}

TEST(SaveThread, AFailureTheCallerNeverReadsStillDiesOnTheSaveThread) {
    auto death = std::make_shared<Death>();
    death->release();
    { BackgroundSave left([death] { throw Traced<SaveError>(death, "unread"); }); }
    ASSERT_TRUE(death->awaitDeath());
    EXPECT_NE(death->where, std::this_thread::get_id());
    BackgroundSave next([] {});
    EXPECT_NO_THROW(next.finish());
}

thread_local int savesOnThisThread = 0;

// One thread, kept alive between saves, runs them in the order they were
// started, also one started while an earlier one is still waited for.
TEST(SaveThread, OneLivingThreadRunsTheSavesInTurn) {
    std::vector<int> seen;  // what each save found on its thread before it
    std::mutex m;
    auto job = [&] {
        std::lock_guard lock(m);
        seen.push_back(savesOnThisThread++);
    };
    std::vector<int> before;
    {
        BackgroundSave first([&] {
            std::this_thread::sleep_for(20ms);
            job();
        });
        BackgroundSave second(job);
        second.finish();
        EXPECT_TRUE(first.waitFor(0ms));
        first.finish();
    }
    BackgroundSave later(job);
    later.finish();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1], seen[0] + 1);
    EXPECT_EQ(seen[2], seen[0] + 2);
    EXPECT_EQ(savesOnThisThread, 0);  // none ran on the caller's
}

}  // namespace
}  // namespace wb
