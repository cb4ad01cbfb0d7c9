#pragma once
// A file handle with positioned reads and writes and open-file-description
// locks, which hold between handles of one process as well as between processes.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/file_rights.h"

namespace xbase {

class WriteJournal;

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
    // The file open as `fd` (which it takes over), written as the file named
    // `path` (a file core::StagedFile made there: a pack's new file): its
    // writes ask for room and are worded as every other file's.
    static File adopt(int fd, const std::filesystem::path& path);

    bool isOpen() const { return fd_ >= 0; }
    const std::filesystem::path& path() const { return path_; }
    std::string name() const { return path_.filename().string(); }
    uint64_t size() const;
    // The open file's own status (its owner, group and modes, its identity).
    struct stat status() const;
    // Those and its access list, read through the open file.
    core::FileGrant grant() const;
    // Whether `path()` still names this open file, not a link to it: false
    // once another file was renamed over it, or it was removed.
    bool stillNamed() const;
    // Reads up to n bytes at `offset`; returns how many were read (short at the end).
    size_t readAt(uint64_t offset, void* buf, size_t n) const;
    std::string readAll() const;
    // Throws XbaseError saying why (a full disk, ...) and naming the file.
    void writeAt(uint64_t offset, const void* buf, size_t n);
    void writeAt(uint64_t offset, std::string_view bytes) { writeAt(offset, bytes.data(), bytes.size()); }
    // While a journal is attached, each write first notes in it what it writes over.
    void attach(WriteJournal* journal) { journal_ = journal; }
    void truncate(uint64_t size);
    // Flushes the file's contents to the disk. A flush that failed is never
    // undone by a later one that passes: the system tells such a failure
    // once, and the pages it could not write may be lost, so every later
    // flush through this handle fails with it, until flushTakenBack().
    void sync();
    // The same where the file was written since it was opened or last
    // flushed: only then is a change to it told saved.
    void syncWritten();
    // The same, answering 0 or the system's error number of the flush that
    // failed, for callers that word it.
    int flushWritten() noexcept;
    // Whether the file was written since it was opened or last flushed.
    bool written() const { return written_; }
    // The error number of a flush of this handle that failed, 0 where none did.
    int lostFlush() const { return lost_; }
    // Once every byte written since the last flush that passed is written
    // again as it was (a change taken back), the file as it was is flushed:
    // 0, or the error number where that fails too.
    int flushTakenBack() noexcept;
    void close();

    // Byte-range locks beyond any data. Non-blocking: false when another holder conflicts.
    bool tryLock(uint64_t offset, uint64_t length, bool exclusive);
    // Blocking lock (short critical sections such as appending); a read lock
    // waits out a writer on a handle opened read-only.
    void lockWait(uint64_t offset, uint64_t length, bool exclusive = true);
    void unlock(uint64_t offset, uint64_t length);
    // Whether another holder (another open of the file, in this process or
    // another) holds a lock on any of these bytes; takes none.
    bool lockedElsewhere(uint64_t offset, uint64_t length) const;

private:
    friend class WriteJournal;
    void writeBytes(uint64_t offset, const void* buf, size_t n);
    int flush() noexcept;

    int fd_ = -1;
    std::filesystem::path path_;
    WriteJournal* journal_ = nullptr;
    bool written_ = false;  // since opened or last flushed
    int lost_ = 0;          // the error of a flush that failed
};

// What a change spanning files writes over: each file's size before it and the
// old bytes of every range written within that size. rollBack() puts them back
// through writes within the old sizes and truncations, which take no room on a
// full disk, so a change cut off part-way leaves its files as they were.
class WriteJournal {
public:
    void note(File& file, uint64_t offset, size_t n);
    // Puts every noted file back as it was and forgets them. Goes on past a
    // step that fails; throws XbaseError with the first failure at the end.
    void rollBack();
    // Takes over what `later` noted (which is emptied), to be rolled back with this.
    void absorb(WriteJournal& later);
    void clear();
    bool empty() const { return sizes_.empty(); }

private:
    struct Range {
        File* file;
        uint64_t offset;
        std::string bytes;
    };
    std::vector<std::pair<File*, uint64_t>> sizes_;
    std::vector<Range> ranges_;
};

// Attaches a journal to up to two files for a scope (files not open are left out).
class Journaling {
public:
    Journaling(WriteJournal& journal, std::initializer_list<File*> files);
    ~Journaling();
    Journaling(const Journaling&) = delete;
    Journaling& operator=(const Journaling&) = delete;

private:
    std::array<File*, 2> files_{};
};

// Lock offsets: far beyond any real file content.
constexpr uint64_t kOpenLockOffset = 0x7FFFFFFF00000000ull;  // shared/exclusive open
constexpr uint64_t kHeaderLockOffset = kOpenLockOffset + 16;  // appends, header updates
constexpr uint64_t kRecordLockBase = kOpenLockOffset + 1024;  // + record number
// + record number: records a shared open holds read, whose memos it may still read.
constexpr uint64_t kReadingLockBase = kOpenLockOffset - (1ull << 32);

}  // namespace xbase
