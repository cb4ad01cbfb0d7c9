#pragma once
// The lock between a database's statements and a post over several tables.
// Such a post commits its groups of table files one after another; every
// statement text holds this lock shared while it runs, and the poster holds it
// exclusively from before its first change to its last commit (so does an
// opener that completes a cut post), so no statement sees some groups
// committed and others not.
//
// Two flocks, each on a descriptor opened for it alone, so that threads of one
// process exclude each other as processes do:
//   - the database folder itself, a gate that every reader can open;
//   - the file ".posts/commit.flock", made by the first poster and never removed
//     (a lock on a removed file would exclude no one).
// A reader passes the gate and holds the file; a reader that cannot open the
// file (not made yet, or not readable for this user) holds the gate instead.
// A poster holds both: while it waits for those already reading, the gate
// keeps new readers out, so a stream of readers cannot starve it.

#include <chrono>
#include <filesystem>

namespace sql {

// The folder of a database where posts over several tables keep their files.
inline constexpr const char* kPostsFolder = ".posts";

class DatabaseLock {
public:
    enum class Mode { Shared, Exclusive };
    enum class Failure {
        None,
        Busy,        // another held it until the deadline
        CannotOpen,  // exclusive only: the lock file cannot be opened or made (error())
        NoLocks,     // exclusive only: the file system keeps no locks on it (error())
    };

    // Waits until `until` at most. A shared lock never fails but for Busy: a
    // reader that cannot open or lock the file reads on, since no poster can
    // hold a lock the file system does not keep.
    DatabaseLock(const std::filesystem::path& folder, Mode mode, std::chrono::steady_clock::time_point until);
    ~DatabaseLock();
    DatabaseLock(DatabaseLock&& other) noexcept;
    DatabaseLock& operator=(DatabaseLock&&) = delete;
    DatabaseLock(const DatabaseLock&) = delete;
    DatabaseLock& operator=(const DatabaseLock&) = delete;

    Failure failure() const { return failure_; }
    int error() const { return error_; }

    // The lock file of a database folder.
    static std::filesystem::path file(const std::filesystem::path& folder);

private:
    void release();
    int gate_ = -1;
    int file_ = -1;
    Failure failure_ = Failure::None;
    int error_ = 0;
};

}  // namespace sql
