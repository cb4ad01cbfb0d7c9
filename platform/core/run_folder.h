#pragma once
// A folder a run builds its work in before that work takes its place (a
// report's new table, a sample set, databases staged in memory). Its name is
// new (`prefix`PID-RANDOM, randomTail()), made only where nothing stands, so no
// member's link or folder takes the run's files elsewhere. The run holds a
// lock on a file beside it (NAME.lock, made first; flock, which no close of
// another descriptor drops; beside it, since the folder may hold a database,
// whose layer locks its own folder) for as long as it lives: the next run
// tells a killed run's leftovers from a live run's by that lock, never by a
// process number that may be reused, and removes only the former.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace core {

class RunFolder {
public:
    // Makes the folder in `parent` with `modes` (the umask applying; 0700 lets
    // no one else put anything in it while the run builds) and holds it.
    // Throws std::runtime_error naming the folder when it cannot.
    RunFolder(const std::filesystem::path& parent, const std::string& prefix, mode_t modes = 0700);
    // Removes the folder and its lock file unless it was placed.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Gives the folder the name `target` whole and on disk: every file and
    // folder in it is flushed first (syncTreeToDisk), then it is renamed and
    // its lock file removed, then the folder holding `target` is flushed, so a
    // power cut leaves all of it under that name or none. Throws
    // std::runtime_error (a flush before the rename) or
    // std::filesystem::filesystem_error (the rename: the folder then kept for
    // the destructor to remove). Once renamed it is placed: 0, or the system's
    // error number where the flush of the folder holding it failed (a power
    // cut may still undo the rename), to tell with it.
    [[nodiscard]] int placeAs(const std::filesystem::path& target);

    // Removes this user's folders `prefix`… in `parent` that no live run
    // holds (and those an earlier build, which held none, left), with their
    // lock files; links and other users' entries are left alone. Never throws.
    static void clearDeadRuns(const std::filesystem::path& parent, const std::string& prefix);

private:
    std::filesystem::path path_;
    int fd_ = -1;  // the lock file's, holding the lock
    bool placed_ = false;
};

}  // namespace core
