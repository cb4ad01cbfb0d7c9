#pragma once
// The file a save writes under a passing name beside its target
// (".Book1.xlsx.unfinished-XXXXXX"), held under a lock while the save runs.
// A save that was killed leaves it behind; a lock nobody holds tells such a
// leftover from the file of a save still running, in this program or in
// another.

#include <filesystem>
#include <string>
#include <string_view>

namespace wb {

class UnfinishedSave {
public:
    // Creates the file, locked, beside `target`; error() says why not.
    explicit UnfinishedSave(const std::filesystem::path& target);
    // Removes the file unless it was moved into place, and lets go of the lock.
    ~UnfinishedSave();
    UnfinishedSave(const UnfinishedSave&) = delete;
    UnfinishedSave& operator=(const UnfinishedSave&) = delete;

    int error() const { return error_; }  // the system's error number, 0 once made
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    // The file now lies under its target's name: it is no longer removed.
    void moved() { moved_ = true; }

private:
    std::string path_;
    int fd_ = -1;
    int error_ = 0;
    bool moved_ = false;
};

// Whether `name` is a passing name of a save (whatever its state).
bool isUnfinishedSaveName(std::string_view name);

// Removes from `folder` the files of saves that are not running any more:
// those with a passing name, owned by this user and locked by nobody. Answers
// how many such names stayed (a save still running, a file that cannot be
// checked or removed).
int removeUnfinishedSaves(const std::filesystem::path& folder);

}  // namespace wb
