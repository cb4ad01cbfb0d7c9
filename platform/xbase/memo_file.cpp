/*
 * Reads and appends memos in FoxPro FPT and dBase III or IV DBT files. headerBlockSize checks the
 * 512-byte header and yields the block size, and readMemo, templated on a range reader, applies
 * one set of bounds checks both to an open file (read) and to an image in memory (readFromImage).
 * write frames the data in its kind's block layout, then either puts it in the live memo's twin
 * found by twinFitting or appends it at the header's next free block and moves that pointer. read
 * and write rely on the file, kind and block size that open sets.
 */
#include "platform/xbase/memo_file.h"

#include <algorithm>
#include <cstring>

#include "platform/xbase/dbf_util.h"

namespace xbase {

namespace {

// Caps one memo's length when reading and writing, so a corrupt length field cannot ask for a huge
// allocation.
constexpr uint32_t kMaxMemo = 256u * 1024 * 1024;

[[noreturn]] void badBlock(const std::string& fileName, uint32_t block, const std::string& why) {
    throw XbaseError(fileName + ": bad memo block " + std::to_string(block) + " (" + why + ")");
}

// DBT III always uses 512; FPT takes a big-endian 16-bit size at offset 6, e.g. bytes 00 40 give
// 64; DBT IV takes a little-endian one at 20, where 0 means 512.
uint32_t headerBlockSize(std::string_view head, MemoKind kind, const std::string& fileName) {
    if (head.size() < 512) throw XbaseError(fileName + ": the memo file header is truncated");
    const auto* b = reinterpret_cast<const unsigned char*>(head.data());
    uint32_t bs = 512;
    if (kind == MemoKind::Fpt) bs = getBE16(b + 6);
    else if (kind == MemoKind::Dbt4) bs = getLE16(b + 20);
    if (kind == MemoKind::Dbt4 && bs == 0) bs = 512;
    if (bs == 0 || bs > 65535) throw XbaseError(fileName + ": the memo file header is corrupt (block size " + std::to_string(bs) + ")");
    return bs;
}

// Reads one memo given a reader of (offset, length) ranges.
template <class ReadFn>
std::string readMemo(MemoKind kind, uint32_t bs, uint64_t fileSize, uint32_t block, const std::string& fileName,
                     ReadFn readRange) {
    // Block 0 means the record has no memo: an empty result, not an error.
    if (block == 0) return {};
    // 64-bit product, so no block number can wrap; e.g. block 8 with 64-byte blocks starts at 512,
    // the first byte past the header.
    uint64_t off = uint64_t(block) * bs;
    if (off < 512) badBlock(fileName, block, "inside the header");
    // FPT and DBT IV need their whole 8-byte block header inside the file; DBT III needs only its
    // first byte, checked next.
    if (off + 8 > fileSize && kind != MemoKind::Dbt3) badBlock(fileName, block, "beyond the end of the file");
    if (off >= fileSize) badBlock(fileName, block, "beyond the end of the file");
    switch (kind) {
        case MemoKind::Fpt: {
            std::string h = readRange(off, 8);
            const auto* u = reinterpret_cast<const unsigned char*>(h.data());
            uint32_t len = getBE32(u + 4);
            if (len > kMaxMemo || off + 8 + len > fileSize) badBlock(fileName, block, "length beyond the end of the file");
            return readRange(off + 8, len);
        }
        case MemoKind::Dbt4: {
            std::string h = readRange(off, 8);
            const auto* u = reinterpret_cast<const unsigned char*>(h.data());
            if (u[0] != 0xFF || u[1] != 0xFF || u[2] != 0x08 || u[3] != 0x00) badBlock(fileName, block, "no block marker");
            uint32_t len = getLE32(u + 4);
            // The DBT IV length counts its own 8-byte header, so a stored 20 yields 12 bytes of
            // text and anything under 8 is rejected.
            if (len < 8 || len > kMaxMemo || off + len > fileSize) badBlock(fileName, block, "length beyond the end of the file");
            return readRange(off + 8, len - 8);
        }
        case MemoKind::Dbt3: {
            std::string out;
            uint64_t pos = off;
            // Reads 4096-byte chunks up to the first 0x1A; with none, it stops at the end of the
            // file or past the cap, which it may overrun by under one chunk.
            while (pos < fileSize && out.size() < kMaxMemo) {
                std::string chunk = readRange(pos, static_cast<size_t>(std::min<uint64_t>(4096, fileSize - pos)));
                auto end = chunk.find('\x1A');
                if (end != std::string::npos) {
                    out.append(chunk, 0, end);
                    return out;
                }
                out += chunk;
                pos += chunk.size();
                // A short read that returns nothing ends the loop instead of spinning at the same
                // offset.
                if (chunk.empty()) break;
            }
            return out;
        }
        case MemoKind::None:
            break;
    }
    return {};
}

}  // namespace

MemoFile MemoFile::open(const std::filesystem::path& path, MemoKind kind, bool writable) {
    MemoFile m;
    m.file_ = File::open(path, writable);
    m.kind_ = kind;
    std::string head(512, '\0');
    // Keeps only the bytes actually read, so a file shorter than its header fails in
    // headerBlockSize.
    head.resize(m.file_.readAt(0, head.data(), head.size()));
    m.blockSize_ = headerBlockSize(head, kind, m.file_.name());
    return m;
}

std::string MemoFile::emptyImage(MemoKind kind, uint32_t blockSize) {
    std::string h(512, '\0');
    auto* b = reinterpret_cast<unsigned char*>(h.data());
    if (kind == MemoKind::Fpt) {
        uint32_t bs = blockSize ? blockSize : 64;
        // The FPT next free block is the first one past the header, e.g. 512/64 = 8; the DBT
        // branch names block 1, right after its 512-byte header.
        putBE32(b, (512 + bs - 1) / bs);
        putBE16(b + 6, static_cast<uint16_t>(bs));
    } else {
        putLE32(b, 1);
        if (kind == MemoKind::Dbt4) putLE16(b + 20, 512);
        else b[16] = 0x03;  // dBase III version mark
    }
    return h;
}

std::string MemoFile::readFromImage(std::string_view image, MemoKind kind, uint32_t block, const std::string& fileName) {
    uint32_t bs = headerBlockSize(image.substr(0, 512), kind, fileName);
    return readMemo(kind, bs, image.size(), block, fileName, [&](uint64_t off, size_t n) {
        return std::string(image.substr(static_cast<size_t>(off), n));
    });
}

std::string MemoFile::read(uint32_t block) const {
    return readMemo(kind_, blockSize_, file_.size(), block, file_.name(), [&](uint64_t off, size_t n) {
        std::string s(n, '\0');
        s.resize(file_.readAt(off, s.data(), n));
        // DBT III chunks may come back short near the end of the file; for the other kinds a short
        // read means the file was cut.
        if (s.size() != n && kind_ != MemoKind::Dbt3)
            badBlock(file_.name(), block, "truncated");
        return s;
    });
}

uint32_t MemoFile::write(std::string_view data, uint32_t live, bool binary, bool twinFree) {
    if (data.empty()) return 0;
    if (data.size() > kMaxMemo) throw XbaseError(file_.name() + ": memo too long");
    std::string bytes;
    switch (kind_) {
        case MemoKind::Fpt: {
            bytes.assign(8, '\0');
            auto* u = reinterpret_cast<unsigned char*>(bytes.data());
            putBE32(u, binary ? 0 : 1);
            putBE32(u + 4, static_cast<uint32_t>(data.size()));
            bytes.append(data);
            break;
        }
        case MemoKind::Dbt4: {
            bytes.assign(8, '\0');
            auto* u = reinterpret_cast<unsigned char*>(bytes.data());
            u[0] = 0xFF; u[1] = 0xFF; u[2] = 0x08; u[3] = 0x00;
            putLE32(u + 4, static_cast<uint32_t>(data.size() + 8));
            bytes.append(data);
            break;
        }
        case MemoKind::Dbt3:
            bytes.assign(data);
            bytes.append("\x1A\x1A");
            break;
        case MemoKind::None:
            throw XbaseError(file_.name() + ": the table has no memo file");
    }
    // Room for a twin's marks in every memo, a record's first too (naming
    // none): its blocks become the twin of the memo its first change writes.
    const uint32_t blocks = blocksWithTwin(bytes.size());
    // Reuses the twin only for a record that already has a memo and when the caller says no reader
    // holds it; the header's free pointer is left alone.
    if (const auto twin = live && twinFree ? twinFitting(live, blocks) : std::nullopt) {
        file_.writeAt(uint64_t(twin->block) * blockSize_, twinned(std::move(bytes), twin->block, live, twin->blocks));
        return twin->block;
    }
    // At the next free block named by the header, updated after the data.
    unsigned char head[8];
    file_.readAt(0, head, 8);
    uint32_t next = kind_ == MemoKind::Fpt ? getBE32(head) : getLE32(head);
    uint64_t endBlock = (file_.size() + blockSize_ - 1) / blockSize_;
    uint32_t minBlock = (512 + blockSize_ - 1) / blockSize_;
    // Never below the end of the file or inside the header, e.g. 64-byte blocks, a 1000-byte file
    // and a header naming 10: endBlock 16 wins.
    if (next < minBlock || next < endBlock) next = static_cast<uint32_t>(std::max<uint64_t>(endBlock, minBlock));
    uint64_t newNext = uint64_t(next) + blocks;
    if (newNext > 0xFFFFFFFFull) throw XbaseError(file_.name() + ": the memo file is full");
    // Pads the memo to `blocks` and adds the marks naming `live` as its twin (none when `live` is
    // 0).
    bytes = twinned(std::move(bytes), next, live, blocks);
    file_.writeAt(uint64_t(next) * blockSize_, bytes);
    if (kind_ == MemoKind::Fpt) putBE32(head, static_cast<uint32_t>(newNext));
    else putLE32(head, static_cast<uint32_t>(newNext));
    // Data goes first and the header after, so a run cut in between leaves the old pointer, and
    // the end-of-file check above skips the orphaned bytes.
    file_.writeAt(0, head, 4);
    return next;
}

}  // namespace xbase
