#pragma once
// The folder a run builds the new account table in, inside the shared folder
// it is moved into (a rename within one file system). Its name is new and
// unguessable, made only where nothing stands, so no member's link or folder
// takes the run's files elsewhere, and a run on another computer with the same
// process number never meets it. The run holds a lock on it while it lives; a
// folder of a dead run (no lock held) is removed by the next run of its user.

#include <filesystem>
#include <string>

namespace reports::accounts {

class RunFolder {
public:
    // Makes `folder`/`prefix`XXXXXX; throws std::runtime_error naming the
    // folder when it cannot.
    RunFolder(const std::filesystem::path& folder, const std::string& prefix);
    ~RunFolder();
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // Removes this user's folders `folder`/`prefix`* that no live run holds;
    // links and other users' entries are left alone. Never throws.
    static void clearDeadRuns(const std::filesystem::path& folder, const std::string& prefix);

private:
    std::filesystem::path path_;
    int fd_ = -1;
};

}  // namespace reports::accounts
