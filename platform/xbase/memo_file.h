#pragma once
// Memo files: FoxPro .FPT (big-endian block headers) and dBase .DBT (III: text
// ended by 0x1A; IV: length-prefixed blocks).
//
// A memo a record points at is never written over: until the record points
// elsewhere, a reader (or the next open after a kill or a power cut) may still
// read it beside the record's other fields. A changed memo goes to its twin,
// the blocks the record's previous version took, where it fits and no other
// open holds the record read (it may read them still), else to fresh blocks
// at the end; once the record points at the new blocks on the disk, the old
// ones become their twin (memo_twins.cpp). Every memo is laid out with room
// for a twin's marks (up to a block more than its bytes need), a record's
// first too, naming none: an edited memo thus takes twice its blocks, and
// edits that fit alternate between the two. A first memo another program
// laid out without that room is left unused at its first change, until a
// pack.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/xbase/dbf_format.h"
#include "platform/xbase/file_io.h"

namespace xbase {

class MemoFile {
public:
    MemoFile() = default;
    // Throws XbaseError naming the file when it is missing or its header is bad.
    static MemoFile open(const std::filesystem::path& path, MemoKind kind, bool writable);
    // A new empty memo file image of the given kind.
    static std::string emptyImage(MemoKind kind, uint32_t blockSize = 0);
    // Parses a whole memo image in memory (tests and fuzzing).
    static std::string readFromImage(std::string_view image, MemoKind kind, uint32_t block,
                                     const std::string& fileName);

    bool isOpen() const { return file_.isOpen(); }
    MemoKind kind() const { return kind_; }
    uint32_t blockSize() const { return blockSize_; }
    // Bytes of the memo at `block` (0: empty). Throws XbaseError on a bad block.
    std::string read(uint32_t block) const;
    // Stores `data` for a record whose memo is at `live` (0: none) and returns
    // its block (0 for empty data): in the live memo's twin where it fits and
    // `twinFree` (no reader may still read it), else in fresh blocks at the
    // end. Never writes over `live`.
    uint32_t write(std::string_view data, uint32_t live, bool binary, bool twinFree = true);
    // Once the record that pointed at `left` points at `now`, on the disk:
    // makes `left` the twin of `now`, for the record's next change. Writes
    // only past `left`'s bytes. Blocks with no room for that stay unused.
    void retire(uint32_t left, uint32_t now);
    void close() { file_.close(); }
    File& file() { return file_; }
    const File& file() const { return file_; }

private:
    // Where a memo's bytes end and how many blocks it takes; nullopt for a bad block.
    struct Extent {
        uint64_t used = 0;
        uint32_t blocks = 0;
        bool trailed = false;  // our trailer stands past its bytes, naming it
        uint32_t twin = 0;     // as the trailer names it
    };
    std::optional<Extent> extentAt(uint32_t block) const;
    // The twin of the memo at `live` when it takes at least `blocks`: its first block and how many it takes.
    struct Twin {
        uint32_t block = 0, blocks = 0;
    };
    std::optional<Twin> twinFitting(uint32_t live, uint32_t blocks) const;
    // A memo's bytes laid out over `blocks` at `self`, naming its twin.
    std::string twinned(std::string bytes, uint32_t self, uint32_t twin, uint32_t blocks) const;
    uint32_t blocksFor(uint64_t bytes) const { return static_cast<uint32_t>((bytes + blockSize_ - 1) / blockSize_); }
    uint32_t blocksWithTwin(uint64_t bytes) const;
    File file_;
    MemoKind kind_ = MemoKind::None;
    uint32_t blockSize_ = 512;
};

}  // namespace xbase
