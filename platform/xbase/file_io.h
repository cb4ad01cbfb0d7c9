#pragma once
// A file handle with positioned reads and writes and open-file-description
// locks, which hold between handles of one process as well as between processes.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace xbase {

class File {
public:
    File() = default;
    ~File();
    File(File&& o) noexcept;
    File& operator=(File&& o) noexcept;
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Throws XbaseError naming the file.
    static File open(const std::filesystem::path& path, bool writable);
    // Creates a new file; fails when it exists.
    static File create(const std::filesystem::path& path);

    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    std::string name() const { return path_.filename().string(); }
    uint64_t size() const;
    // Whether `path()` still names this open file: false once another file was
    // renamed over it, or it was removed.
    bool stillNamed() const;
    // Reads up to n bytes at `offset`; returns how many were read (short at the end).
    size_t readAt(uint64_t offset, void* buf, size_t n) const;
    std::string readAll() const;
    void writeAt(uint64_t offset, const void* buf, size_t n);
    void writeAt(uint64_t offset, std::string_view bytes) { writeAt(offset, bytes.data(), bytes.size()); }
    void truncate(uint64_t size);
    void sync();
    void close();

    // Byte-range locks beyond any data. Non-blocking: false when another holder conflicts.
    bool tryLock(uint64_t offset, uint64_t length, bool exclusive);
    // Blocking lock (short critical sections such as appending); a read lock
    // waits out a writer on a handle opened read-only.
    void lockWait(uint64_t offset, uint64_t length, bool exclusive = true);
    void unlock(uint64_t offset, uint64_t length);

private:
    int fd_ = -1;
    std::filesystem::path path_;
};

// Lock offsets: far beyond any real file content.
constexpr uint64_t kOpenLockOffset = 0x7FFFFFFF00000000ull;  // shared/exclusive open
constexpr uint64_t kHeaderLockOffset = kOpenLockOffset + 16;  // appends, header updates
constexpr uint64_t kRecordLockBase = kOpenLockOffset + 1024;  // + record number

}  // namespace xbase
