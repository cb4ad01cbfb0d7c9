#pragma once
// A folder a run of the tool builds in before its work takes its final name
// (the set being made, the databases staged in memory). The run holds a lock
// on a file beside it (NAME.lock, made first; flock, which no close of another
// descriptor drops) for as long as it lives, so a later run tells a killed
// run's leftovers from a live run's by that lock, never by a process number
// that may be reused, and removes only the former.

#include <filesystem>
#include <string>

namespace sample {

class RunFolder {
public:
    // Clears dead runs' folders there (clearDeadRuns), then makes this run's
    // in `parent` (`prefix`PID-N, N at random) and holds it. Throws
    // std::filesystem::filesystem_error when it cannot be made.
    RunFolder(const std::filesystem::path& parent, const std::string& prefix);
    // Removes the folder and its lock file unless it was placed.
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // Gives the folder the name `target` whole and on disk: every file and
    // folder in it is flushed first, then it is renamed, then the folder
    // holding `target` is flushed, so a power cut leaves all of it under that
    // name or none. Throws std::runtime_error (a flush) or
    // std::filesystem::filesystem_error (the rename: the folder then kept for
    // the destructor to remove).
    void placeAs(const std::filesystem::path& target);

private:
    std::filesystem::path path_;
    int fd_ = -1;  // holds the lock
    bool placed_ = false;
};

// Removes the folders named `prefix`… in `parent` that no live run holds (and
// those an earlier build, which held none, left), with their lock files.
void clearDeadRuns(const std::filesystem::path& parent, const std::string& prefix);

// Flushes every file and folder under `folder`, and `folder` itself, to disk:
// each folder after what it holds. Links are left as they are (their folder's
// flush keeps them). Throws std::runtime_error naming what failed.
void flushTree(const std::filesystem::path& folder);

}  // namespace sample
