// Twins: the two sets of blocks a changed memo alternates between.
//
// A memo that has a twin carries two marks in the blocks it takes, both past
// its bytes, where readers never look: a trailer just after its bytes naming
// its own first block, its twin's and how many blocks it takes, and an end
// mark in the last bytes of its last block confirming that count. A twin is
// taken only where the live memo's trailer and the twin's name each other,
// and a memo takes more blocks than its bytes need only where its end mark
// stands: a memo another program moved (a pack), rewrote or cut to its bytes
// never passes for a twin nor for wider than it is.

#include <algorithm>
#include <cstring>

#include "platform/xbase/dbf_util.h"
#include "platform/xbase/memo_file.h"

namespace xbase {

namespace {

constexpr size_t kTrailerSize = 20, kEndSize = 16;
constexpr unsigned char kTrailerMark[4] = {0xFE, 'T', 'w', 0x01}, kEndMark[4] = {0xFE, 'T', 'e', 0x01};

uint32_t checkOf(const unsigned char* bytes, size_t n) {
    uint32_t h = 2166136261u;  // FNV-1a
    for (size_t i = 0; i < n; ++i) h = (h ^ bytes[i]) * 16777619u;
    return h;
}

// A mark followed by `values` and a check of them all.
std::string marked(const unsigned char (&mark)[4], std::initializer_list<uint32_t> values) {
    std::string out(4 + 4 * values.size() + 4, '\0');
    auto* u = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(u, mark, 4);
    size_t at = 4;
    for (uint32_t v : values) {
        putLE32(u + at, v);
        at += 4;
    }
    putLE32(u + at, checkOf(u, at));
    return out;
}

// The values of a mark read from `bytes`, or false where it is not one.
template <size_t N>
bool readMarked(const unsigned char* bytes, const unsigned char (&mark)[4], uint32_t (&values)[N]) {
    if (std::memcmp(bytes, mark, 4) != 0 || getLE32(bytes + 4 + 4 * N) != checkOf(bytes, 4 + 4 * N)) return false;
    for (size_t i = 0; i < N; ++i) values[i] = getLE32(bytes + 4 + 4 * i);
    return true;
}

}  // namespace

uint32_t MemoFile::blocksWithTwin(uint64_t bytes) const { return blocksFor(bytes + kTrailerSize + kEndSize); }

std::string MemoFile::twinned(std::string bytes, uint32_t self, uint32_t twin, uint32_t blocks) const {
    bytes += marked(kTrailerMark, {self, twin, blocks});
    bytes.resize(size_t(blocks) * blockSize_ - kEndSize, kind_ == MemoKind::Dbt3 ? '\x1A' : '\0');
    return bytes + marked(kEndMark, {self, blocks});
}

std::optional<MemoFile::Extent> MemoFile::extentAt(uint32_t block) const {
    if (block == 0) return std::nullopt;
    Extent e;
    const uint64_t at = uint64_t(block) * blockSize_;
    // Whether the trailer at `offset` names the memo: the blocks past its bytes are its own.
    const auto trailerAt = [&](uint64_t offset, uint32_t (&named)[3]) {
        unsigned char t[kTrailerSize];
        return file_.readAt(offset, t, kTrailerSize) == kTrailerSize && readMarked(t, kTrailerMark, named) &&
               named[0] == block;
    };
    uint32_t named[3];  // self, twin, blocks
    try {
        if (kind_ == MemoKind::Dbt3) {
            // The text ends at its first end mark, as every reader takes it. A
            // second one (this program writes two, as dBase did) is the memo's
            // only within its last block, or where the trailer past it names
            // the memo: one that fills its block with a single mark owns no
            // byte of the next, which may be another record's note.
            e.used = read(block).size();
            unsigned char ends[2];
            const size_t n = file_.readAt(at + e.used, ends, 2);
            if (n == 0 || ends[0] != 0x1A) return std::nullopt;  // cut short: its room cannot be told
            ++e.used;
            if (n == 2 && ends[1] == 0x1A && (e.used % blockSize_ != 0 || trailerAt(at + e.used + 1, named))) ++e.used;
        } else {
            unsigned char h[8];
            if (at < 512 || file_.readAt(at, h, 8) != 8) return std::nullopt;
            if (kind_ == MemoKind::Fpt) e.used = 8 + uint64_t(getBE32(h + 4));
            else if (h[0] == 0xFF && h[1] == 0xFF && h[2] == 0x08 && h[3] == 0x00) e.used = getLE32(h + 4);
            if (e.used < 8 || at + e.used > file_.size()) return std::nullopt;
        }
        e.blocks = blocksFor(e.used);
        if (!trailerAt(at + e.used, named)) return e;
        e.trailed = true;
        e.twin = named[1];
        e.blocks = blocksFor(e.used + kTrailerSize);
        const uint32_t claimed = named[2];
        unsigned char m[kEndSize];
        uint32_t confirmed[2];  // self, blocks
        if (claimed >= blocksWithTwin(e.used) &&
            file_.readAt(at + uint64_t(claimed) * blockSize_ - kEndSize, m, kEndSize) == kEndSize &&
            readMarked(m, kEndMark, confirmed) && confirmed[0] == block && confirmed[1] == claimed)
            e.blocks = claimed;
    } catch (const XbaseError&) {
        return std::nullopt;
    }
    return e;
}

std::optional<MemoFile::Twin> MemoFile::twinFitting(uint32_t live, uint32_t blocks) const {
    const auto mine = extentAt(live);
    if (!mine || !mine->trailed || mine->twin == 0 || mine->twin == live) return std::nullopt;
    const uint32_t twin = mine->twin;
    const auto its = extentAt(twin);
    if (!its || !its->trailed || its->twin != live || its->blocks < blocks) return std::nullopt;
    // Within the blocks handed out (the header's next free block ends them), clear of the live memo.
    unsigned char head[4];
    if (file_.readAt(0, head, 4) != 4) return std::nullopt;
    const uint64_t handedOut = std::min<uint64_t>(kind_ == MemoKind::Fpt ? getBE32(head) : getLE32(head),
                                                  (file_.size() + blockSize_ - 1) / blockSize_);
    const uint64_t end = uint64_t(twin) + its->blocks;
    if (uint64_t(twin) * blockSize_ < 512 || end > handedOut) return std::nullopt;
    if (twin < uint64_t(live) + mine->blocks && live < end) return std::nullopt;
    return Twin{twin, its->blocks};
}

void MemoFile::retire(uint32_t left, uint32_t now) {
    if (left == 0 || now == 0 || left == now) return;
    const auto old = extentAt(left);
    if (!old || (old->trailed && old->twin == now)) return;
    if (uint64_t(old->blocks) * blockSize_ < old->used + kTrailerSize + kEndSize) return;  // no room: unused till a pack
    const auto current = extentAt(now);
    if (!current || (left < uint64_t(now) + current->blocks && now < uint64_t(left) + old->blocks)) return;
    const uint64_t at = uint64_t(left) * blockSize_;
    try {
        file_.writeAt(at + uint64_t(old->blocks) * blockSize_ - kEndSize, marked(kEndMark, {left, old->blocks}));
        file_.writeAt(at + old->used, marked(kTrailerMark, {left, now, old->blocks}));
    } catch (const std::exception&) {
        // The blocks stay unused until a pack: no memo is the worse for it.
    }
}

}  // namespace xbase
