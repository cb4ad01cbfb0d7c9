#pragma once
// The lock between a database's statements and its posts over several tables.
// Such a post commits its tables' files one group after another, and a text of
// several statements reads its tables at several moments; every statement text
// holds this lock shared while it runs, and a poster holds it exclusively while
// it commits (so does an opener that completes a cut post), so no text sees a
// post partly committed.
//
// Flocks, each on a descriptor opened for it alone, so that threads of one
// process exclude each other as processes do:
//   - the database folder itself, a gate that every reader can open;
//   - the file ".posts/commit.flock", made by the first poster with the
//     folder's modes and never removed (a lock on a removed file would
//     exclude no one);
//   - the folder ".posts", for readers who cannot open that file.
// A reader passes the gate and holds the file, or else the folder ".posts";
// only a reader that can open neither (no post made them yet) holds the gate
// for its statement. A poster holds all three: while it waits for those
// already reading, the gate keeps new readers out, so a stream of readers
// cannot starve it.

#include <chrono>
#include <filesystem>

#include "platform/sql/posts_folder.h"

namespace sql {

// Tries the flock `how` (LOCK_SH, LOCK_EX) on `fd` until `until`: 0 when
// taken, EWOULDBLOCK when another still holds it, otherwise why the file
// system refused it.
int lockWithin(int fd, int how, std::chrono::steady_clock::time_point until);

class DatabaseLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Failure {
        None,
        Busy,           // another held it until the deadline
        CannotOpen,     // exclusive only: the lock file cannot be opened or made (error())
        NoLocks,        // exclusive only: the file system keeps no locks on it (error())
        NoDescriptors,  // no descriptor was free for it (error())
    };

    // Waits until `until` at most. A shared lock fails only as Busy or
    // NoDescriptors: a reader whose file system keeps no locks reads on,
    // since no poster can hold a lock it does not keep.
    DatabaseLock(const std::filesystem::path& folder, Mode mode, std::chrono::steady_clock::time_point until);
    ~DatabaseLock();
    DatabaseLock(DatabaseLock&& other) noexcept;
    DatabaseLock& operator=(DatabaseLock&&) = delete;
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    Failure failure() const { return failure_; }
    int error() const { return error_; }
    // Shared, failed as Busy: whether the one who kept it out waits for
    // readers before it (it holds the gate, not yet the lock file) rather than
    // holding the lock for its commit.
    bool waitedBehindAWaiter() const { return behindAWaiter_; }

    // The lock file of a database folder.
    static std::filesystem::path file(const std::filesystem::path& folder);

private:
    // Locks the open `fd`: false, failed as Busy, when another held it until
    // `until`; where the file system keeps no lock on it, closes it and says why in `noLock`.
    bool hold(int& fd, int how, std::chrono::steady_clock::time_point until, int& noLock);
    // Opens `folder` into `fd` and holds it the same way; false when failed
    // (no descriptor free, or Busy). A folder that cannot be opened is left unheld.
    bool holdFolder(int& fd, const std::filesystem::path& folder, int how, std::chrono::steady_clock::time_point until);
    void fail(Failure failure, int error);
    void release();
    int gate_ = -1;
    int file_ = -1;
    int posts_ = -1;
    Failure failure_ = Failure::None;
    int error_ = 0;
    bool behindAWaiter_ = false;
};

}  // namespace sql
