#pragma once
// Memo files: FoxPro .FPT (big-endian block headers) and dBase .DBT (III: text
// ended by 0x1A; IV: length-prefixed blocks). New memo text goes to fresh blocks
// at the end; a rewrite that still fits its old blocks reuses them.

#include <cstdint>
#include <filesystem>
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
    // Stores `data` and returns its block (0 for empty data). `oldBlock` is reused
    // when the new data fits in its space.
    uint32_t write(std::string_view data, uint32_t oldBlock, bool binary);
    void close() { file_.close(); }
    File& file() { return file_; }

private:
    uint32_t capacityAt(uint32_t block) const;
    File file_;
    MemoKind kind_ = MemoKind::None;
    uint32_t blockSize_ = 512;
};

}  // namespace xbase
