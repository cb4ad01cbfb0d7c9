/*
 * Hashes byte strings and files with BLAKE2b-256, folds a list of file digests into the 12-byte
 * change mark kept in a record file's header, and reads, tests and writes that header field.
 * Digest wraps a QCryptographicHash owned through a unique_ptr: add() feeds it, addFile() streams
 * a file through it, optionally copying, and result() finishes it. digestOfFile() and changeMark()
 * are built on Digest. runAtWork() only probes the run lock's file and never keeps a lock.
 */
#include "platform/xbase/change_mark.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QByteArrayView>
#include <QCryptographicHash>

#include <cerrno>

#include "platform/core/shared_files.h"

namespace xbase {

namespace {

// A mark's first byte, then its kind, then this much of the digest.
constexpr char kMarkLead = '\xA5';
// With kChangeMarkSize at 12, a mark is the lead byte, the kind byte and the first 10 bytes of the
// combined digest.
constexpr size_t kMarkDigestBytes = kChangeMarkSize - 2;

}  // namespace

Digest::Digest() : hash_(std::make_unique<QCryptographicHash>(QCryptographicHash::Blake2b_256)) {}

Digest::~Digest() = default;

void Digest::add(std::string_view bytes) { hash_->addData(QByteArrayView(bytes.data(), qsizetype(bytes.size()))); }

// Reads to end of file, retrying any read or write cut short by a signal and looping until each
// chunk is fully written. A chunk is hashed before it is copied, so a failed write leaves it in
// the digest but not in count. A read error sets error and reading; a write error sets error
// alone.
core::CopiedBytes Digest::addFile(int in, int out) noexcept {
    core::CopiedBytes done;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            done.error = errno;
            done.reading = true;
            return done;
        }
        if (n == 0) return done;
        add(std::string_view(buffer, static_cast<size_t>(n)));
        for (ssize_t written = 0; out >= 0 && written < n;) {
            const ssize_t w = ::write(out, buffer + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) {
                done.error = errno;
                return done;
            }
            written += w;
        }
        done.count += static_cast<std::uint64_t>(n);
    }
}

std::string Digest::result() const {
    const QByteArray digest = hash_->result();
    return std::string(digest.constData(), static_cast<size_t>(digest.size()));
}

// An empty string stands for both a failed open and a read error, so a caller tells failure apart
// from the 32-byte digest only by its length.
std::string digestOfFile(const std::filesystem::path& file) {
    const int fd = core::openPlainFile(file, O_RDONLY);
    if (fd < 0) return {};
    Digest digest;
    const core::CopiedBytes read = digest.addFile(fd);
    ::close(fd);
    return read.error == 0 ? digest.result() : std::string();
}

std::string changeMark(ChangeKind kind, const std::vector<std::string_view>& digests) {
    Digest all;
    for (const std::string_view digest : digests) {
        // Each part's length first, so no two lists of parts read alike.
        all.add(std::to_string(digest.size()) + ":");
        all.add(digest);
    }
    // Only the first kMarkDigestBytes bytes of the 32-byte digest are kept after the lead and kind
    // bytes.
    return std::string{kMarkLead, static_cast<char>(kind)} + all.result().substr(0, kMarkDigestBytes);
}

// Checks only the length, the lead byte and the kind; the digest bytes are not looked at, so
// comparing them against rebuilt digests is left to the caller.
bool isChangeMark(std::string_view field, ChangeKind kind) {
    return field.size() == kChangeMarkSize && field[0] == kMarkLead && field[1] == static_cast<char>(kind);
}

std::string changeMarkFieldOf(const std::filesystem::path& dbf) {
    const int fd = core::openPlainFile(dbf, O_RDONLY);
    if (fd < 0) return {};
    std::string field(kChangeMarkSize, '\0');
    // A file that ends before byte 28 gives a short read, and so an empty field.
    const ssize_t n = ::pread(fd, field.data(), field.size(), static_cast<off_t>(kChangeMarkOffset));
    ::close(fd);
    return n == static_cast<ssize_t>(field.size()) ? field : std::string();
}

std::filesystem::path runLockPath(const std::filesystem::path& dbf) { return dbf.string() + ".copies.lock"; }

bool runAtWork(const std::filesystem::path& dbf) {
    const int fd = core::openPlainFile(runLockPath(dbf), O_RDONLY, core::OtherNames::Refused);
    if (fd < 0) return false;  // none there: no holder (a holder removes it as it lets go)
    int got = 0;
    // Retries only while the try is interrupted by a signal.
    while ((got = ::flock(fd, LOCK_SH | LOCK_NB)) != 0 && errno == EINTR) {
    }
    // A shared try fails with EWOULDBLOCK only while another holds the lock exclusively; any other
    // failure counts as not held.
    const bool held = got != 0 && errno == EWOULDBLOCK;
    // A shared lock that was taken is let go at once, so asking never keeps a run out.
    if (got == 0) ::flock(fd, LOCK_UN);
    ::close(fd);
    return held;
}

int writeChangeMarkField(int fd, std::string_view field) noexcept {
    for (;;) {
        const ssize_t n = ::pwrite(fd, field.data(), field.size(), static_cast<off_t>(kChangeMarkOffset));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (static_cast<size_t>(n) != field.size()) return EIO;
        break;
    }
    // The field is flushed before returning, so a 0 result means it reached the disk; a short
    // write reports EIO.
    return ::fdatasync(fd) == 0 ? 0 : errno;
}

}  // namespace xbase
