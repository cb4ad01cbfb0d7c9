/*
 * Runs background save jobs one at a time on one detached thread per process, and carries each
 * job's outcome back to the caller. A BackgroundSave and that thread share a Ticket: the
 * constructor queues it, and run() takes the job out under the lock, runs and destroys it
 * unlocked, then records any failure and sets done. finish() waits, rebuilds the failure on the
 * calling thread with copiedHere, then calls letGo; the destructor calls letGo only when finish()
 * never ran. letGo and run() both route a recorded failure into dropping_, so the original
 * exception is released on the saving thread whichever of them comes second.
 */
#include "platform/workbook/save_thread.h"

#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <typeinfo>
#include <utility>
#include <vector>

#include "platform/core/exception_text.h"
#include "platform/workbook/workbook.h"

namespace wb {

namespace {
class SaveThread;
}

// Held through shared_ptr by the caller and by the saving thread while it is queued or being
// dropped, so it lives until both sides are done with it.
struct BackgroundSave::Ticket {
    SaveThread* thread = nullptr;
    std::function<void()> job;    // taken by the saving thread
    std::exception_ptr failure;   // made, and dropped, on the saving thread
    bool done = false;            // the rest under the thread's lock
    bool lettingGo = false;       // the caller holds nothing of the failure any more
};

namespace {

using Ticket = BackgroundSave::Ticket;

class SaveThread {
public:
    // Never destroyed: the program's end does not wait for the thread either.
    static SaveThread& instance() {
        // Function-local statics, so concurrent first calls still build only one thread.
        static std::mutex m;
        static SaveThread* current = nullptr;
        static pid_t owner = 0;
        std::lock_guard lock(m);
        // A forked child has none of its parent's threads.
        if (!current || owner != ::getpid()) {
            // The parent's object is abandoned, not deleted; the child gets its own queue and a
            // thread that actually exists.
            current = new SaveThread;
            owner = ::getpid();
        }
        return *current;
    }

    void start(std::shared_ptr<Ticket> t) {
        std::lock_guard lock(m_);
        queue_.push_back(std::move(t));
        // The saving thread is the only waiter on wake_.
        wake_.notify_one();
    }

    bool waitFor(Ticket& t, std::chrono::milliseconds limit) {
        std::unique_lock lock(m_);
        // Returns the predicate's last value, so a job that finishes just as the limit runs out
        // still reports true.
        return finished_.wait_for(lock, limit, [&] { return t.done; });
    }

    void wait(Ticket& t) {
        std::unique_lock lock(m_);
        finished_.wait(lock, [&] { return t.done; });
    }

    // Covers both orders. If the job already failed, the ticket is queued for dropping here.
    // Otherwise run() sees lettingGo when it records the failure. With no failure there is nothing
    // to drop.
    void letGo(const std::shared_ptr<Ticket>& t) {
        std::lock_guard lock(m_);
        t->lettingGo = true;
        if (t->done && t->failure) {
            dropping_.push_back(t);
            wake_.notify_one();
        }
    }

private:
    // The lambda captures this; instance() never deletes the object, so the pointer stays valid
    // for the whole process.
    SaveThread() { std::thread([this] { run(); }).detach(); }

    void run() {
        std::unique_lock lock(m_);
        for (;;) {
            // Pending drops are served before the next job.
            wake_.wait(lock, [&] { return !queue_.empty() || !dropping_.empty(); });
            if (!dropping_.empty()) {
                std::vector<std::exception_ptr> failures;
                // exchange leaves each ticket's failure null, so neither side can reach the
                // exception again.
                for (const auto& t : dropping_) failures.push_back(std::exchange(t->failure, nullptr));
                dropping_.clear();
                lock.unlock();
                // The exception objects are freed here with the lock released, so waiters in wait,
                // waitFor or start are not held up while they are destroyed.
                failures.clear();
                lock.lock();
                continue;
            }
            std::shared_ptr<Ticket> t = std::move(queue_.front());
            queue_.pop_front();
            std::function<void()> job;
            // Swapping moves the job out, so the ticket holds no capture the caller could end up
            // destroying.
            job.swap(t->job);
            lock.unlock();
            std::exception_ptr failure;
            try {
                // Runs unlocked, so start, waitFor and letGo stay responsive during a long save.
                job();
            } catch (...) {
                failure = std::current_exception();
            }
            // Cleared before done is set, so whatever the job captured is already freed when a
            // waiter sees the save as done.
            job = nullptr;
            lock.lock();
            t->failure = std::move(failure);
            t->done = true;
            // The caller has already let go, so nobody will copy this failure; it goes straight to
            // dropping.
            if (t->failure && t->lettingGo) dropping_.push_back(t);
            // notify_all because callers waiting on different tickets share finished_.
            finished_.notify_all();
        }
    }

    std::mutex m_;
    std::condition_variable wake_, finished_;
    std::deque<std::shared_ptr<Ticket>> queue_;
    std::vector<std::shared_ptr<Ticket>> dropping_;  // failures the callers no longer read
};

// The same failure, made on this thread.
std::exception_ptr copiedHere(const std::exception_ptr& failure) {
    // Rethrowing only inspects the stored exception; each branch builds a new object from its
    // text, so the copy is allocated on the calling thread.
    try {
        std::rethrow_exception(failure);
    } catch (const SaveError& e) {
        return std::make_exception_ptr(SaveError(e.what()));
    } catch (const std::bad_alloc&) {
        return std::make_exception_ptr(std::bad_alloc());
    } catch (const std::exception& e) {
        // Only exactly std::runtime_error is rebuilt as itself. A subclass such as
        // std::range_error falls through and becomes a SaveFault.
        if (typeid(e) == typeid(std::runtime_error)) return std::make_exception_ptr(std::runtime_error(e.what()));
    } catch (...) {
    }
    // Reached for every other type, including exceptions not derived from std::exception.
    return std::make_exception_ptr(SaveFault(core::describeException(failure)));
}

}  // namespace

BackgroundSave::BackgroundSave(std::function<void()> job) : ticket_(std::make_shared<Ticket>()) {
    ticket_->job = std::move(job);
    // The thread is set before start() shares the ticket, so the ticket is complete when the
    // saving thread can see it.
    ticket_->thread = &SaveThread::instance();
    ticket_->thread->start(ticket_);
}

BackgroundSave::~BackgroundSave() {
    // finished_ means finish() has already let go.
    if (!finished_) ticket_->thread->letGo(ticket_);
}

bool BackgroundSave::waitFor(std::chrono::milliseconds limit) { return ticket_->thread->waitFor(*ticket_, limit); }

void BackgroundSave::finish() {
    if (finished_) return;
    SaveThread& thread = *ticket_->thread;
    thread.wait(*ticket_);
    // The copy is made while the original is still held: lettingGo is false until letGo runs just
    // below.
    const std::exception_ptr mine = ticket_->failure ? copiedHere(ticket_->failure) : nullptr;
    // Set before letGo, so the destructor does not let go a second time.
    finished_ = true;
    thread.letGo(ticket_);
    // Rethrown only after letting go, so the saving thread can drop the original even while the
    // copy propagates.
    if (mine) std::rethrow_exception(mine);
}

}  // namespace wb
