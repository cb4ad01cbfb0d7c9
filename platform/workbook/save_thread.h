#pragma once
// Saves on a thread kept for the program's life, so the window can be served
// while a big book is written.
//
// What the saving thread allocates dies on it, and the caller lets go only of
// what it made itself: a thread that ends gives back its memory, and while it
// does so a thread freeing one of its objects can wait on it for a long time
// (hundreds of milliseconds after a big book). So this thread never ends
// while the program runs, the caller names the file before the save starts,
// and a failure reaches the caller as a copy made on the caller's thread; the
// saving thread drops its own once the copy is made.
//
//   wb::BackgroundSave save([book = std::make_shared<wb::BookToSave>(app.takeForSave(b))] { book->save(); });
//   while (!save.waitFor(10ms)) serve();
//   save.finish();  // throws the failure, if any

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace wb {

// A failure of the program (not of the file) on the saving thread, as the
// caller gets it: its type and text, for the crash report.
class SaveFault : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

class BackgroundSave {
public:
    // Runs `job` on the saving thread, behind the saves started before it.
    // The job and what it holds are destroyed there, before the save counts as done.
    explicit BackgroundSave(std::function<void()> job);
    // Without finish(): the job still runs; its failure is dropped unseen.
    ~BackgroundSave();
    BackgroundSave(const BackgroundSave&) = delete;
    BackgroundSave& operator=(const BackgroundSave&) = delete;

    // Waits at most `limit`; true once the job is done.
    bool waitFor(std::chrono::milliseconds limit);
    // Waits for the job, then throws its failure as made here: a SaveError or a
    // std::bad_alloc as it was, anything else as a SaveFault naming it.
    void finish();

    struct Ticket;

private:
    std::shared_ptr<Ticket> ticket_;
    bool finished_ = false;
};

}  // namespace wb
