#pragma once
// A change that spans a table's files and takes more than one step (a pack;
// a tool's run that writes the table in place, its files' copies kept beside
// it to put back) marks the table's record file before the first step that
// would leave the table torn, and the mark goes with the step that makes it
// whole. Only one who may write the table can mark it, so a mark shows the
// change begun by a writer however the files it left beside the table stand
// now: another user's, one who has since lost write to the table, or files
// with other names. The mark names those files by a digest of what they
// hold, so a file changed since, or another put in its place, is told from
// them: what the change left is finished or undone from the files it names,
// and where they are not there the table is refused in words. No change goes
// into a table a run marks: its writing may be half done, and the copies it
// kept would be put back over the change (Table::open waits while the run,
// or a put-back of its copies, is at work, and refuses writes once it was
// cut off).

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/staging.h"

class QCryptographicHash;

namespace xbase {

// Where the mark stands: bytes 16-27 of the record file's header, which
// other programs leave alone (they were kept for multi-user dBASE).
inline constexpr uint64_t kChangeMarkOffset = 16;
inline constexpr size_t kChangeMarkSize = 12;

// A pack's mark stands in its new memo file's header as well (pack_files.h);
// one of an earlier build, whose memo file does not carry it, is told apart.
enum class ChangeKind : char { Pack = 'Q', EarlierPack = 'P', Run = 'R' };

// A digest (BLAKE2b, 256 bits) of bytes given in turn.
class Digest {
public:
    Digest();
    ~Digest();
    Digest(const Digest&) = delete;
    Digest& operator=(const Digest&) = delete;

    void add(std::string_view bytes);
    // Adds what is left to read of the open file `in`, a bounded chunk at a
    // time, and writes each chunk onto the end of `out` as well where one is
    // given (>= 0): the digest is of the very bytes copied.
    core::CopiedBytes addFile(int in, int out = -1) noexcept;
    // The digest, 32 bytes.
    std::string result() const;

private:
    std::unique_ptr<QCryptographicHash> hash_;
};

// The digest of the plain file `file` (opened without following a link or
// waiting on a pipe; other names allowed): empty where it cannot be read.
std::string digestOfFile(const std::filesystem::path& file);

// The mark of a change of `kind` whose files `digests` name, in turn.
std::string changeMark(ChangeKind kind, const std::vector<std::string_view>& digests);
// Whether the mark field `field` (as read at kChangeMarkOffset) holds a mark of `kind`.
bool isChangeMark(std::string_view field, ChangeKind kind);

// The mark field of the record file `dbf` (opened without following a link):
// empty where the file ends before it or cannot be read.
std::string changeMarkFieldOf(const std::filesystem::path& dbf);
// The lock a tool's run holds beside the record file `dbf` from before it
// copies the table's files until the table is whole again, and so does every
// put-back of its copies: "<file>.copies.lock". The system lets go of it with
// its holder.
std::filesystem::path runLockPath(const std::filesystem::path& dbf);
// Whether a run or a put-back holds that lock now (tried shared and let go at
// once, so that two who ask never keep each other out).
bool runAtWork(const std::filesystem::path& dbf);
// How long an open waits for a run or a put-back at work on its table.
inline constexpr std::chrono::milliseconds kRunWait{10'000};

// Writes `field` (kChangeMarkSize bytes) at the mark's place in the record
// file open as `fd` and flushes it: 0, or the system's error number.
int writeChangeMarkField(int fd, std::string_view field) noexcept;

}  // namespace xbase
