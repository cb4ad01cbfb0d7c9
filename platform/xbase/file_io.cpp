/*
 * Wraps one POSIX descriptor with positioned read and write loops, fstat-based size and status,
 * fdatasync flushing that keeps its first failure, and open-file-description byte-range locks.
 * Every write goes through writeAt, which first lets an attached WriteJournal save the bytes and
 * size it is about to change. Journaling attaches that journal for a scope. WriteJournal::rollBack
 * later restores the saved bytes through writeBytes, which bypasses the journal, and then
 * truncates each file back to its noted size. Failures surface as XbaseError naming the file by
 * its last path component.
 */
#include "platform/xbase/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/core/disk_room.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/write_failure.h"
#include "platform/xbase/dbf_format.h"

namespace xbase {

namespace {

// The message carries only the file's name and strerror(err); err defaults to errno as it stands
// at the call, so it must be called before anything else that may change errno.
[[noreturn]] void ioFail(const std::filesystem::path& p, const std::string& what, int err = errno) {
    throw XbaseError(p.filename().string() + ": " + what + " (" + std::strerror(err) + ")");
}

}  // namespace

File::~File() { close(); }

// The source is left closed and detached, so its destructor's close() touches nothing.
File::File(File&& o) noexcept
    : fd_(o.fd_), path_(std::move(o.path_)), journal_(o.journal_), written_(o.written_), lost_(o.lost_) {
    o.fd_ = -1;
    o.journal_ = nullptr;
    o.written_ = false;
    o.lost_ = 0;
}

File& File::operator=(File&& o) noexcept {
    if (this != &o) {
        // The descriptor this handle held is closed before it takes over the other's; the
        // self-check keeps it from closing the one it would then keep.
        close();
        fd_ = o.fd_;
        path_ = std::move(o.path_);
        journal_ = o.journal_;
        written_ = o.written_;
        lost_ = o.lost_;
        o.fd_ = -1;
        o.journal_ = nullptr;
        o.written_ = false;
        o.lost_ = 0;
    }
    return *this;
}

File File::open(const std::filesystem::path& path, bool writable) {
    File f;
    f.path_ = path;
    // In a folder others may write, never through a link or waiting on a pipe.
    f.fd_ = core::openPlainFile(path, writable ? O_RDWR : O_RDONLY);
    // A link refusal (ELOOP) gets its own wording from core rather than a strerror message.
    if (f.fd_ < 0 && errno == ELOOP) throw XbaseError(core::notPlainFileRefusal(path));
    if (f.fd_ < 0) ioFail(path, writable ? "cannot open the file for writing" : "cannot open the file");
    return f;
}

// Takes ownership of fd; a negative fd is reported with whatever errno the failed open left.
File File::adopt(int fd, const std::filesystem::path& path) {
    File f;
    f.path_ = path;
    f.fd_ = fd;
    if (f.fd_ < 0) ioFail(path, "cannot open the file");
    return f;
}

// Measured through the descriptor, so the size stays right after the path is renamed or removed.
uint64_t File::size() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioFail(path_, "cannot read the file's size");
    return static_cast<uint64_t>(st.st_size);
}

struct stat File::status() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) ioFail(path_, "cannot look at the file");
    return st;
}

core::FileGrant File::grant() const { return core::FileGrant::ofOpen(fd_); }

bool File::stillNamed() const { return core::stillNamed(AT_FDCWD, path_.string(), fd_); }

// pread may return fewer bytes than asked, so it loops, retrying EINTR; 0 is end of file. E.g. a
// 10-byte file read with readAt(6, buf, 8) returns 4.
size_t File::readAt(uint64_t offset, void* buf, size_t n) const {
    size_t done = 0;
    auto* p = static_cast<char*>(buf);
    while (done < n) {
        ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            ioFail(path_, "read error");
        }
        if (r == 0) break;
        done += static_cast<size_t>(r);
    }
    return done;
}

std::string File::readAll() const {
    std::string s(size(), '\0');
    // Shrinks to what was actually read, in case the file got shorter after size() was taken.
    s.resize(readAt(0, s.data(), s.size()));
    return s;
}

void File::writeAt(uint64_t offset, const void* buf, size_t n) {
    // Noted before writing, so the journal reads the old bytes while they are still there.
    if (journal_) journal_->note(*this, offset, n);
    writeBytes(offset, buf, n);
}

// Skips the journal, which is why rollBack can use it without noting its own restores.
void File::writeBytes(uint64_t offset, const void* buf, size_t n) {
    auto failed = [&](int err) {
        return XbaseError(core::cannotSaveMessage("the file", path_, core::WriteFailure::fromErrno(err)));
    };
    // Set before the write is tried, so even a failed write makes syncWritten flush.
    written_ = true;
    size_t fits = n;
    // Only growth past the current end needs room, and only the bytes that fit are written. E.g. a
    // 100-byte file written 50 bytes at 90: end 140, growth 40; if roomFor answers 30, missing is
    // 10 and 40 bytes are written.
    if (core::roomChecked()) {
        const uint64_t had = size(), end = offset + n;
        if (end > had) {
            const uint64_t growth = end - had, missing = growth - core::roomFor(path_, growth);
            fits = missing >= n ? 0 : n - static_cast<size_t>(missing);
        }
    }
    size_t done = 0;
    const auto* p = static_cast<const char*>(buf);
    while (done < fits) {
        ssize_t r = ::pwrite(fd_, p + done, fits - done, static_cast<off_t>(offset + done));
        if (r < 0) {
            if (errno == EINTR) continue;
            throw failed(errno);
        }
        done += static_cast<size_t>(r);
    }
    // After writing the prefix that fit, the rest is reported as a full disk.
    if (fits < n) throw failed(ENOSPC);
}

void File::truncate(uint64_t size) {
    written_ = true;
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) ioFail(path_, "cannot truncate the file");
}

int File::flush() noexcept {
    // Only the first failure is kept; a later fdatasync that passes still returns it, and written_
    // is cleared only on success.
    if (::fdatasync(fd_) != 0 && lost_ == 0) lost_ = errno;
    if (lost_ != 0) return lost_;
    written_ = false;
    return 0;
}

void File::sync() {
    if (const int err = flush()) ioFail(path_, "cannot flush the file", err);
}

void File::syncWritten() {
    // Skips fdatasync when nothing was written and no failed flush is pending.
    if (written_ || lost_ != 0) sync();
}

int File::flushWritten() noexcept { return written_ || lost_ != 0 ? flush() : 0; }

int File::flushTakenBack() noexcept {
    // Forgetting the kept failure first is what lets this flush pass again.
    lost_ = 0;
    return flush();
}

void File::close() {
    // Errors from close are ignored; the flags are reset so a reused handle starts clean.
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    written_ = false;
    lost_ = 0;
}

namespace {

struct flock rangeLock(short type, uint64_t offset, uint64_t length) {
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = static_cast<off_t>(offset);
    fl.l_len = static_cast<off_t>(length);
    // Open-file-description locks require l_pid to be 0.
    fl.l_pid = 0;
    return fl;
}

}  // namespace

bool File::tryLock(uint64_t offset, uint64_t length, bool exclusive) {
    struct flock fl = rangeLock(exclusive ? F_WRLCK : F_RDLCK, offset, length);
    if (::fcntl(fd_, F_OFD_SETLK, &fl) == 0) return true;
    // Both EACCES and EAGAIN mean a conflicting holder, not an error.
    if (errno == EACCES || errno == EAGAIN) return false;
    ioFail(path_, "cannot lock the file");
}

void File::lockWait(uint64_t offset, uint64_t length, bool exclusive) {
    struct flock fl = rangeLock(exclusive ? F_WRLCK : F_RDLCK, offset, length);
    // Waits until granted, retrying when a signal interrupts it.
    while (::fcntl(fd_, F_OFD_SETLKW, &fl) != 0) {
        if (errno != EINTR) ioFail(path_, "cannot lock the file");
    }
}

void File::unlock(uint64_t offset, uint64_t length) {
    struct flock fl = rangeLock(F_UNLCK, offset, length);
    ::fcntl(fd_, F_OFD_SETLK, &fl);
}

bool File::lockedElsewhere(uint64_t offset, uint64_t length) const {
    // Asking about a write lock reports any conflicting lock, read or write, held by another open
    // description.
    struct flock fl = rangeLock(F_WRLCK, offset, length);
    if (::fcntl(fd_, F_OFD_GETLK, &fl) != 0) ioFail(path_, "cannot look at the file's locks");
    return fl.l_type != F_UNLCK;
}

// ------------------------------------------------------------------ WriteJournal

void WriteJournal::note(File& file, uint64_t offset, size_t n) {
    // A file's size is recorded only the first time it is seen, so it is the size before the
    // change's first write.
    auto known = std::find_if(sizes_.begin(), sizes_.end(), [&](const auto& s) { return s.first == &file; });
    const uint64_t before = known != sizes_.end() ? known->second : sizes_.emplace_back(&file, file.size()).second;
    // E.g. a 100-byte file written 20 bytes at 90 saves bytes 90 to 99; a write at 120 saves
    // nothing.
    if (n == 0 || offset >= before) return;  // past the old end: the truncation takes it away
    std::string bytes(static_cast<size_t>(std::min<uint64_t>(n, before - offset)), '\0');
    bytes.resize(file.readAt(offset, bytes.data(), bytes.size()));
    ranges_.push_back({&file, offset, std::move(bytes)});
}

void WriteJournal::rollBack() {
    std::string firstFailure;
    auto step = [&](auto&& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            if (firstFailure.empty()) firstFailure = e.what();
        }
    };
    // Newest first, so where ranges overlap the oldest saved bytes are written last and win.
    for (auto r = ranges_.rbegin(); r != ranges_.rend(); ++r)
        step([&] { r->file->writeBytes(r->offset, r->bytes.data(), r->bytes.size()); });
    // Truncation runs after the byte restores, cutting off anything written past each old size.
    for (const auto& [file, size] : sizes_)
        step([&, file = file, size = size] {
            if (file->size() != size) file->truncate(size);
        });
    // Cleared even when a step failed, before the first failure is thrown.
    clear();
    if (!firstFailure.empty()) throw XbaseError(firstFailure);
}

void WriteJournal::absorb(WriteJournal& later) {
    if (later.empty()) return;
    // Where both journals hold a file, this one's older size is kept.
    for (const auto& s : later.sizes_)
        if (std::none_of(sizes_.begin(), sizes_.end(), [&](const auto& mine) { return mine.first == s.first; }))
            sizes_.push_back(s);
    // Later ranges go after these, so rollBack undoes them first.
    for (auto& r : later.ranges_) ranges_.push_back(std::move(r));
    later.clear();
}

void WriteJournal::clear() {
    sizes_.clear();
    ranges_.clear();
}

Journaling::Journaling(WriteJournal& journal, std::initializer_list<File*> files) {
    size_t n = 0;
    for (File* f : files) {
        // Closed files are skipped, and any file past the second is ignored; unused slots stay
        // null.
        if (!f->isOpen() || n == files_.size()) continue;
        f->attach(&journal);
        files_[n++] = f;
    }
}

Journaling::~Journaling() {
    // Only the files it attached are detached; they must outlive this scope.
    for (File* f : files_)
        if (f) f->attach(nullptr);
}

}  // namespace xbase
