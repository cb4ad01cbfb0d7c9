#pragma once
// The lock that a table's copies are taken, written over and put back under:
// an exclusive flock on a fixed file beside the table, held by one run (or one
// put-back) at a time. The kernel lets go of it when its holder dies, so a lock
// that can be taken means no one is at work on the table's copies.

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>

namespace reports {

class CopiesLock {
public:
    // The lock on `file` (made when missing, never wider than the table
    // `table` it is taken for: its group and bits within the folder's), taken
    // within `wait` (zero: at once); nullopt when another holder keeps it that
    // long. Throws std::runtime_error naming the file and what to do when it
    // cannot be opened for writing, or when it is still removed or replaced
    // under each try once `wait` has passed.
    static std::optional<CopiesLock> take(const std::filesystem::path& file, const std::filesystem::path& table,
                                          std::chrono::milliseconds wait);

    // For tests: called with the file each time its lock is won, before the
    // check that the file still bears its name.
    static void setLockWonCheck(std::function<void(const std::filesystem::path&)> check);

    // Removes the file and lets go.
    ~CopiesLock();
    CopiesLock(CopiesLock&& other) noexcept;
    CopiesLock& operator=(CopiesLock&&) = delete;
    CopiesLock(const CopiesLock&) = delete;
    CopiesLock& operator=(const CopiesLock&) = delete;

private:
    CopiesLock(std::filesystem::path file, int fd) : file_(std::move(file)), fd_(fd) {}
    std::filesystem::path file_;
    int fd_ = -1;
};

}  // namespace reports
