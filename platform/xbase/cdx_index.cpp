/*
 * Holds the (key, record number) lists of compound-index tags in memory and converts them to and
 * from a file of 512-byte B-tree nodes. TagKeys keeps fixed-length keys in one flat string beside
 * a parallel record-number vector, ordered by key and then record number. Inserts wait in a side
 * batch that mergeBatch folds into the list, and the readers call settle() first.
 * CompoundIndex::parse reads a directory tree whose entries point at per-tag headers, then reads
 * each tag's tree by walking its leaf chain into a TagKeys. serialize runs the other way:
 * TreeWriter packs each tag's keys into compressed leaves and interior levels, and the directory
 * is placed in front of the tag area.
 */
#include "platform/xbase/cdx_index.h"

#include <algorithm>
#include <cstring>
#include <numeric>

#include "platform/core/files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/xbase/dbf_util.h"
#include "platform/xbase/file_io.h"

namespace xbase {

// ------------------------------------------------------------------ TagKeys

namespace {

// Compares only the bytes both views share, so a shorter key equals any longer key it prefixes.
// For example, "AB" against "ABC " gives 0, which lets find treat a short search key as a prefix.
int compareKeys(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
    return r;
}

}  // namespace

// Binary search for the first stored key whose leading n bytes are not below the search key, where
// n is the search key's length capped at keyLength_. With keyLength_ 6 and key "SMI", it lands on
// the first key from "SMI..." on. It is correct only while keys_ is sorted.
size_t TagKeys::lowerBound(std::string_view key) const {
    settle();
    size_t lo = 0, hi = recnos_.size();
    size_t n = std::min(key.size(), size_t(keyLength_));
    while (lo < hi) {
        size_t mid = lo + (hi - lo) / 2;
        int c = std::memcmp(keys_.data() + mid * size_t(keyLength_), key.data(), n);
        if (c < 0) lo = mid + 1;
        else hi = mid;
    }
    return lo;
}

// Walks the run of keys matching `key` as a prefix, starting at lowerBound, looking for the entry
// with this exact record number. It returns size() when there is none.
size_t TagKeys::find(std::string_view key, uint32_t recno) const {
    for (size_t i = lowerBound(key); i < size() && compareKeys(this->key(i), key) == 0; ++i)
        if (recnos_[i] == recno) return i;
    return size();
}

// Appends to the unsorted batch, not to the sorted list. The key is cut or space-padded to
// keyLength_, so "AB" with length 5 becomes "AB   ".
void TagKeys::insert(std::string_view key, uint32_t recno) {
    size_t at = batchKeys_.size();
    batchKeys_.append(key.substr(0, size_t(keyLength_)));
    batchKeys_.resize(at + size_t(keyLength_), ' ');
    batchRecnos_.push_back(recno);
}

// Sorts the batch by key and then record number through an index permutation, so the flat key
// string is never shuffled. The sorted batch is then either appended whole or merged with the list
// in one pass.
void TagKeys::mergeBatch() const {
    const size_t len = size_t(keyLength_);
    std::string batchKeys;
    std::vector<uint32_t> batchRecnos;
    batchKeys.swap(batchKeys_);  // emptied first: the accessors below must not merge again
    batchRecnos.swap(batchRecnos_);
    auto batchKey = [&](size_t i) { return std::string_view(batchKeys.data() + i * len, len); };
    auto listedKey = [&](size_t i) { return std::string_view(keys_.data() + i * len, len); };
    auto before = [](std::string_view ka, uint32_t ra, std::string_view kb, uint32_t rb) {
        int c = compareKeys(ka, kb);
        return c != 0 ? c < 0 : ra < rb;
    };
    std::vector<uint32_t> order(batchRecnos.size());
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return before(batchKey(a), batchRecnos[a], batchKey(b), batchRecnos[b]); });
    const size_t m = recnos_.size();
    // When the last listed entry sorts strictly before the smallest batch entry, sorting the batch
    // alone keeps the list ordered.
    if (m == 0 || before(listedKey(m - 1), recnos_[m - 1], batchKey(order[0]), batchRecnos[order[0]])) {
        // The usual run of appends: every new key sorts after the list.
        keys_.reserve(keys_.size() + batchKeys.size());
        for (uint32_t b : order) {
            keys_.append(batchKey(b));
            recnos_.push_back(batchRecnos[b]);
        }
        return;
    }
    std::string keys;
    keys.reserve(keys_.size() + batchKeys.size());
    std::vector<uint32_t> recnos;
    recnos.reserve(m + order.size());
    size_t i = 0;
    // Two-way merge: for each batch entry in order, copy the listed run that sorts strictly before
    // it, then the entry itself. Because i only advances, the merge is linear in both sizes. A
    // listed entry equal to a batch entry lands after it.
    for (uint32_t b : order) {
        size_t from = i;
        while (i < m && before(listedKey(i), recnos_[i], batchKey(b), batchRecnos[b])) ++i;
        keys.append(keys_, from * len, (i - from) * len);
        recnos.insert(recnos.end(), recnos_.begin() + std::ptrdiff_t(from), recnos_.begin() + std::ptrdiff_t(i));
        keys.append(batchKey(b));
        recnos.push_back(batchRecnos[b]);
    }
    // Copies the listed entries that sort after the last batch entry.
    keys.append(keys_, i * len, (m - i) * len);
    recnos.insert(recnos.end(), recnos_.begin() + std::ptrdiff_t(i), recnos_.end());
    keys_ = std::move(keys);
    recnos_ = std::move(recnos);
}

// Removes only the entry that matches both this key and this record number. It returns false when
// no such entry exists.
bool TagKeys::erase(std::string_view key, uint32_t recno) {
    size_t i = find(key, recno);
    if (i == size()) return false;
    keys_.erase(i * size_t(keyLength_), size_t(keyLength_));
    recnos_.erase(recnos_.begin() + static_cast<std::ptrdiff_t>(i));
    return true;
}

// Pending batch entries are dropped too.
void TagKeys::clear() {
    keys_.clear();
    recnos_.clear();
    batchKeys_.clear();
    batchRecnos_.clear();
}

void TagKeys::reserve(size_t n) {
    keys_.reserve(n * size_t(keyLength_));
    recnos_.reserve(n);
}

// Appends straight to the list with no ordering check. Callers must append in order or run sortAll
// afterwards, as parse does after readTree.
void TagKeys::pushBack(std::string_view key, uint32_t recno) {
    settle();
    size_t at = keys_.size();
    keys_.append(key.substr(0, size_t(keyLength_)));
    keys_.resize(at + size_t(keyLength_), ' ');
    recnos_.push_back(recno);
}

// A linear scan returns early when the list is already ordered by key and then record number. Only
// otherwise does it sort an index permutation and rebuild both arrays.
void TagKeys::sortAll() {
    settle();
    size_t n = recnos_.size();
    bool sorted = true;
    for (size_t i = 1; i < n && sorted; ++i) {
        int c = compareKeys(key(i - 1), key(i));
        sorted = c < 0 || (c == 0 && recnos_[i - 1] <= recnos_[i]);
    }
    if (sorted) return;
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        int c = compareKeys(key(a), key(b));
        return c != 0 ? c < 0 : recnos_[a] < recnos_[b];
    });
    std::string keys;
    keys.reserve(keys_.size());
    std::vector<uint32_t> recnos;
    recnos.reserve(n);
    for (uint32_t i : order) {
        keys.append(key(i));
        recnos.push_back(recnos_[i]);
    }
    keys_ = std::move(keys);
    recnos_ = std::move(recnos);
}

// Keeps the first entry of each run of equal keys and compacts the rest in place. Duplicates are
// caught only when adjacent, so sorted order is expected. A/7, A/3, B/5 becomes A/7, B/5.
void TagKeys::dropDuplicateKeys() {
    settle();
    size_t out = 0;
    for (size_t i = 0; i < recnos_.size(); ++i) {
        if (out > 0 && compareKeys(key(out - 1), key(i)) == 0) continue;
        if (out != i) {
            std::memmove(keys_.data() + out * size_t(keyLength_), keys_.data() + i * size_t(keyLength_), size_t(keyLength_));
            recnos_[out] = recnos_[i];
        }
        ++out;
    }
    keys_.resize(out * size_t(keyLength_));
    recnos_.resize(out);
}

// ------------------------------------------------------------------ file layout

namespace {

constexpr size_t kNode = 512;
constexpr size_t kHeader = 1024;
constexpr size_t kLeafHeader = 24;
constexpr size_t kDirKeyLength = 10;
constexpr uint8_t kOptUnique = 0x01;
constexpr uint8_t kOptCandidate = 0x04;
constexpr uint8_t kOptFor = 0x08;
constexpr uint8_t kOptCompact = 0x20;
constexpr uint8_t kOptCompound = 0x40;

[[noreturn]] void corrupt(const std::string& fileName, const std::string& what) {
    throw XbaseError(fileName + ": the index file is corrupt (" + what + ")");
}

// Returns the bits needed to hold v, at least 1 and at most 32. bitsFor(0) is 1, bitsFor(10) is 4
// and bitsFor(1000) is 10.
int bitsFor(uint64_t v) {
    int b = 1;
    while (b < 32 && (v >> b) != 0) ++b;
    return b;
}

// Character keys are padded with spaces and other key types with zero bytes. The same byte is the
// trailing fill when keys are compressed and expanded.
char fillFor(ExprType t) { return t == ExprType::Character ? ' ' : '\0'; }

// Collects the keys of one B-tree, following the leaf chain from the leftmost leaf.
void readTree(std::string_view file, uint32_t root, size_t keyLen, char fill, TagKeys& out,
              const std::string& fileName) {
    const auto* base = reinterpret_cast<const unsigned char*>(file.data());
    // Each node offset must be 512-aligned, at least 512, and leave a whole node inside the file.
    // Anything else is reported as corruption rather than read.
    auto nodeAt = [&](uint64_t off) {
        if (off % kNode != 0 || off < kHeader / 2 || off + kNode > file.size())
            corrupt(fileName, "node offset " + std::to_string(off) + " outside the file");
        return base + off;
    };
    // Down to the leftmost leaf.
    uint64_t off = root;
    // Interior nodes hold entries of key, big-endian record number and big-endian child offset,
    // starting at byte 12. Following the first entry's child each time reaches the leftmost leaf.
    // Attribute bit 2 marks a leaf, and the depth cap stops a cycle of interior nodes.
    for (int depth = 0;; ++depth) {
        if (depth > 64) corrupt(fileName, "the tree is too deep");
        const unsigned char* n = nodeAt(off);
        uint16_t attr = getLE16(n);
        if (attr & 2) break;
        uint16_t cnt = getLE16(n + 2);
        if (cnt == 0) return;  // empty interior node: no keys
        if (12 + keyLen + 8 > kNode) corrupt(fileName, "key too long");
        off = getBE32(n + 12 + keyLen + 4);
    }
    // prev starts as all fill bytes, since the first key has no predecessor to share with.
    std::string prev(keyLen, fill);
    std::string key(keyLen, fill);
    // A chain longer than the file has nodes must revisit a node, so this count bounds the walk.
    size_t maxNodes = file.size() / kNode + 1;
    for (size_t visited = 0; off != 0xFFFFFFFFu && off != 0; ++visited) {
        if (visited > maxNodes) corrupt(fileName, "the leaf chain loops");
        const unsigned char* n = nodeAt(off);
        uint16_t attr = getLE16(n);
        if (!(attr & 2)) corrupt(fileName, "a leaf chain reaches an interior node");
        // Leaf header layout: item count at byte 2, record mask at 14, duplicate and trailing
        // masks at 18 and 19, their bit widths at 20 and 21, and item size at 23.
        size_t cnt = getLE16(n + 2);
        uint32_t recMask = getLE32(n + 14);
        unsigned dupMask = n[18], trailMask = n[19];
        unsigned recBits = n[20], dupBits = n[21];
        size_t itemBytes = n[23];
        // The fields of an item must fit its bytes, or the shifts below run past 64 bits.
        if (itemBytes < 1 || itemBytes > 8 || recBits > 32 || dupBits > 32 || recBits + dupBits >= 64 ||
            recBits + dupBits > itemBytes * 8 || kLeafHeader + cnt * itemBytes > kNode)
            corrupt(fileName, "bad leaf node header");
        size_t end = kNode;
        // Each item is a little-endian integer holding, from its low bits up: the record number,
        // the count of leading bytes shared with the previous key, and the count of trailing fill
        // bytes. Stored bytes come from the node's end downward. With keyLen 8 and prev "APPLE
        // ", dup 3 and trail 3 take two stored bytes "LY" to give "APPLY   ".
        for (size_t i = 0; i < cnt; ++i) {
            uint64_t item = 0;
            for (size_t b = 0; b < itemBytes; ++b) item |= uint64_t(n[kLeafHeader + i * itemBytes + b]) << (8 * b);
            auto recno = static_cast<uint32_t>(item & recMask);
            size_t dup = (item >> recBits) & dupMask;
            size_t trail = (item >> (recBits + dupBits)) & trailMask;
            if (dup + trail > keyLen) corrupt(fileName, "bad key compression");
            size_t stored = keyLen - dup - trail;
            // Key bytes grow down from the node's end and must not reach the item table.
            if (end < stored || end - stored < kLeafHeader + cnt * itemBytes) corrupt(fileName, "keys overlap the node header");
            end -= stored;
            std::memcpy(key.data(), prev.data(), dup);
            std::memcpy(key.data() + dup, n + end, stored);
            std::memset(key.data() + dup + stored, fill, trail);
            out.pushBack(key, recno);
            // The key just built becomes the prefix source for the next item, including across
            // leaves.
            prev.swap(key);
        }
        off = getLE32(n + 8);
    }
}

struct RawTag {
    std::string name;
    uint32_t headerOffset;
};

// Reads one expression from the pool that starts 512 bytes into a tag header, given the offsets of
// its position and length fields. The text is clipped to the pool, cut at its first NUL and
// trimmed. An out-of-range position or a zero length gives an empty string.
std::string poolText(const unsigned char* h, size_t posOff, size_t lenOff) {
    size_t pos = getLE16(h + posOff), len = getLE16(h + lenOff);
    if (pos >= 512 || len == 0) return {};
    len = std::min(len, 512 - pos);
    std::string s(reinterpret_cast<const char*>(h + 512 + pos), len);
    auto z = s.find('\0');
    if (z != std::string::npos) s.resize(z);
    return core::trimmed(s);
}

// ------------------------------------------------------------------ writing

struct Entry {
    // Views key bytes owned elsewhere, so the owner must outlive the build call.
    std::string_view key;
    uint32_t recno;
};

// Writes one B-tree in the layout readTree reads. Compressed leaves are linked both ways, and
// interior levels hold the last entry of each child. Nodes are laid out level by level, with the
// root as the last node.
class TreeWriter {
public:
    TreeWriter(size_t keyLen, char fill) : keyLen_(keyLen), fill_(fill) {}

    // Nodes of the tree over `entries` (in stored order), placed from `base` on.
    // Returns the root offset; the node images are appended to `out`.
    uint32_t build(const std::vector<Entry>& entries, uint64_t base, std::string& out) const {
        // Duplicate and trailing counts each get enough bits for keyLen, and the record number
        // gets the rest of a whole number of bytes (at least 2 bytes, at most 32 record bits).
        // With keyLen 10 and largest record 1000, 4 + 4 + 10 = 18 bits gives 3 bytes and 16 record
        // bits.
        uint32_t maxRec = 0;
        for (const auto& e : entries) maxRec = std::max(maxRec, e.recno);
        int dupBits = bitsFor(keyLen_), trailBits = dupBits;
        int need = bitsFor(maxRec) + dupBits + trailBits;
        size_t itemBytes = size_t((need + 7) / 8);
        if (itemBytes < 2) itemBytes = 2;
        int recBits = int(itemBytes) * 8 - dupBits - trailBits;
        if (recBits > 32) recBits = 32;

        // Pack the leaves.
        std::vector<std::pair<size_t, size_t>> leaves;  // [first, last) entries
        // Greedy packing: each leaf takes keys while header, items and stored bytes fit in 512
        // bytes, and prefix sharing restarts at each leaf's first key. With no entries, one empty
        // leaf is still made, so the tree always has a root.
        size_t i = 0;
        while (i < entries.size() || leaves.empty()) {
            size_t first = i, used = kLeafHeader;
            std::string_view prev;
            while (i < entries.size()) {
                size_t stored = storedBytes(entries[i].key, i == first ? std::string_view() : prev);
                if (used + itemBytes + stored > kNode) break;
                used += itemBytes + stored;
                prev = entries[i].key;
                ++i;
            }
            // A key that cannot fit even an empty leaf would make no progress, so it is an error.
            if (i == first && i < entries.size()) throw XbaseError("index key too long for a node");
            leaves.emplace_back(first, i);
            if (entries.empty()) break;
        }
        // Interior levels: each holds the last key of every child.
        size_t perInterior = (kNode - 12) / (keyLen_ + 8);
        std::vector<size_t> levelSizes{leaves.size()};
        while (levelSizes.back() > 1) levelSizes.push_back((levelSizes.back() + perInterior - 1) / perInterior);
        size_t total = std::accumulate(levelSizes.begin(), levelSizes.end(), size_t(0));
        size_t at = out.size();
        out.resize(at + total * kNode, '\0');
        // Nodes are stored level by level from `base`, leaves first. A node's offset is base plus
        // 512 times the count of nodes on lower levels plus its index.
        auto nodeOffset = [&](size_t level, size_t index) {
            size_t before = 0;
            for (size_t l = 0; l < level; ++l) before += levelSizes[l];
            return static_cast<uint32_t>(base + (before + index) * kNode);
        };
        bool singleLevel = levelSizes.size() == 1;
        std::vector<Entry> upper;
        for (size_t li = 0; li < leaves.size(); ++li) {
            auto* n = reinterpret_cast<unsigned char*>(out.data() + at + li * kNode);
            auto [first, last] = leaves[li];
            // Attribute 2 marks a leaf, plus 1 when the leaf is also the root. The neighbour links
            // at bytes 4 and 8 use 0xFFFFFFFF at either end of the chain.
            putLE16(n, static_cast<uint16_t>(2 | (singleLevel ? 1 : 0)));
            putLE16(n + 2, static_cast<uint16_t>(last - first));
            putLE32(n + 4, li == 0 ? 0xFFFFFFFFu : nodeOffset(0, li - 1));
            putLE32(n + 8, li + 1 == leaves.size() ? 0xFFFFFFFFu : nodeOffset(0, li + 1));
            uint32_t recMask = recBits >= 32 ? 0xFFFFFFFFu : ((1u << recBits) - 1);
            putLE32(n + 14, recMask);
            n[18] = static_cast<unsigned char>((1u << dupBits) - 1);
            n[19] = static_cast<unsigned char>((1u << trailBits) - 1);
            n[20] = static_cast<unsigned char>(recBits);
            n[21] = static_cast<unsigned char>(dupBits);
            n[22] = static_cast<unsigned char>(trailBits);
            n[23] = static_cast<unsigned char>(itemBytes);
            size_t end = kNode;
            std::string_view prev;
            for (size_t k = first; k < last; ++k) {
                std::string_view key = entries[k].key;
                size_t trail = trailing(key);
                // dup is capped so that dup + trail never exceeds keyLen, which readTree checks. A
                // key that is all fill therefore stores no bytes.
                size_t dup = k == first ? 0 : std::min(common(prev, key), keyLen_ - trail);
                size_t stored = keyLen_ - dup - trail;
                end -= stored;
                std::memcpy(n + end, key.data() + dup, stored);
                uint64_t item = uint64_t(entries[k].recno) | (uint64_t(dup) << recBits) |
                                (uint64_t(trail) << (recBits + dupBits));
                for (size_t b = 0; b < itemBytes; ++b)
                    n[kLeafHeader + (k - first) * itemBytes + b] = static_cast<unsigned char>(item >> (8 * b));
                prev = key;
            }
            // Records the free space between the item table and the key bytes.
            putLE16(n + 12, static_cast<uint16_t>(end - kLeafHeader - (last - first) * itemBytes));
            // The parent level takes each leaf's last entry as its separator. An empty leaf
            // contributes an empty key, which is padded with fill later.
            if (last > first) upper.push_back({entries[last - 1].key, entries[last - 1].recno});
            else upper.push_back({std::string_view(), 0});
        }
        // Each interior node takes the next perInterior separators from the level below. It writes
        // them as padded key, big-endian record number and child offset, then passes its own last
        // separator up.
        for (size_t level = 1; level < levelSizes.size(); ++level) {
            std::vector<Entry> next;
            for (size_t ni = 0; ni < levelSizes[level]; ++ni) {
                size_t nodeIndex = 0;
                for (size_t l = 0; l < level; ++l) nodeIndex += levelSizes[l];
                nodeIndex += ni;
                auto* n = reinterpret_cast<unsigned char*>(out.data() + at + nodeIndex * kNode);
                size_t first = ni * perInterior, last = std::min(upper.size(), first + perInterior);
                bool isRoot = level + 1 == levelSizes.size();
                // Interior nodes get attribute 1 for the root and 0 otherwise, keeping the leaf
                // bit clear.
                putLE16(n, static_cast<uint16_t>(isRoot ? 1 : 0));
                putLE16(n + 2, static_cast<uint16_t>(last - first));
                putLE32(n + 4, ni == 0 ? 0xFFFFFFFFu : nodeOffset(level, ni - 1));
                putLE32(n + 8, ni + 1 == levelSizes[level] ? 0xFFFFFFFFu : nodeOffset(level, ni + 1));
                for (size_t k = first; k < last; ++k) {
                    unsigned char* e = n + 12 + (k - first) * (keyLen_ + 8);
                    std::string key(upper[k].key);
                    key.resize(keyLen_, fill_);
                    std::memcpy(e, key.data(), keyLen_);
                    putBE32(e + keyLen_, upper[k].recno);
                    putBE32(e + keyLen_ + 4, nodeOffset(level - 1, k));
                }
                next.push_back(upper[last - 1]);
            }
            upper = std::move(next);
        }
        return nodeOffset(levelSizes.size() - 1, 0);
    }

    // Gives an upper bound on the nodes of a tree with `keys` keys, allowing keyLen + 5 bytes per
    // leaf key and at least one leaf. serialize uses it to reserve the directory's room in
    // advance. Ten-byte keys give 32 per leaf, so 40 tags need 2 leaves and a root.
    static size_t nodesFor(size_t keys, size_t keyLen) {
        // Worst case: no compression at all.
        size_t perLeaf = std::max<size_t>(1, (kNode - kLeafHeader) / (keyLen + 5));
        size_t n = std::max<size_t>(1, (keys + perLeaf - 1) / perLeaf), total = n;
        size_t perInterior = (kNode - 12) / (keyLen + 8);
        while (n > 1) {
            n = (n + perInterior - 1) / perInterior;
            total += n;
        }
        return total;
    }

private:
    // Counts fill bytes at the key's end; the item records this count instead of storing the
    // bytes.
    size_t trailing(std::string_view key) const {
        size_t t = 0;
        while (t < key.size() && key[key.size() - 1 - t] == fill_) ++t;
        return t;
    }
    static size_t common(std::string_view a, std::string_view b) {
        size_t n = std::min(a.size(), b.size()), i = 0;
        while (i < n && a[i] == b[i]) ++i;
        return i;
    }
    size_t storedBytes(std::string_view key, std::string_view prev) const {
        size_t trail = trailing(key);
        size_t dup = prev.empty() ? 0 : std::min(common(prev, key), keyLen_ - trail);
        return keyLen_ - dup - trail;
    }

    size_t keyLen_;
    char fill_;
};

// Fills a zeroed 1024-byte header: root at byte 0, key length at 12, options at 14, descending
// flag at 502. The expression pool starts at 512 and holds the key expression at position 0, with
// the FOR expression right after its terminator. "UPPER(NAME)" takes 12 pool bytes, so the FOR
// text starts at position 12. The NUL terminators come from the zeroed buffer.
void writeTagHeader(unsigned char* h, uint32_t root, size_t keyLen, uint8_t options, bool descending,
                    const std::string& keyExpr, const std::string& forExpr) {
    putLE32(h, root);
    putLE32(h + 4, 0);
    putLE16(h + 12, static_cast<uint16_t>(keyLen));
    h[14] = options;
    h[15] = 1;
    putLE16(h + 502, descending ? 1 : 0);
    // Lengths include the terminator and are clipped so both texts stay within the 512-byte pool.
    size_t keyLenPool = std::min<size_t>(keyExpr.size() + 1, 511);
    size_t forLenPool = std::min<size_t>(forExpr.size() + 1, 512 - keyLenPool);
    putLE16(h + 504, static_cast<uint16_t>(keyLenPool));  // FOR expression position
    putLE16(h + 506, static_cast<uint16_t>(forLenPool));
    putLE16(h + 508, 0);  // key expression position
    putLE16(h + 510, static_cast<uint16_t>(keyLenPool));
    std::memcpy(h + 512, keyExpr.data(), keyLenPool - 1);
    std::memcpy(h + 512 + keyLenPool, forExpr.data(), forLenPool - 1);
}

}  // namespace

// ------------------------------------------------------------------ CompoundIndex

CompoundIndex CompoundIndex::read(const std::filesystem::path& path, const DbfHeader* layout) {
    File f = File::open(path, false);
    return parse(f.readAll(), path.filename().string(), layout);
}

// Needs a 1024-byte header plus one node, with the compact option bit set. The header's tree is
// the tag directory: its keys are tag names and its record numbers are tag header offsets.
CompoundIndex CompoundIndex::parse(std::string_view bytes, const std::string& fileName, const DbfHeader* layout) {
    if (bytes.size() < kHeader + kNode) throw XbaseError(fileName + ": not a compound index (file too short)");
    const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
    if (!(b[14] & kOptCompact)) throw XbaseError(fileName + ": not a compound index");
    size_t dirKeyLen = getLE16(b + 12);
    if (dirKeyLen == 0 || dirKeyLen > 64) corrupt(fileName, "bad tag directory");
    TagKeys dir(static_cast<int>(dirKeyLen));
    readTree(bytes, getLE32(b), dirKeyLen, ' ', dir, fileName);

    CompoundIndex idx;
    idx.leftChanging_ = bytes.substr(kChangingMarkOffset, kChangingMark.size()) == kChangingMark;
    for (size_t t = 0; t < dir.size(); ++t) {
        IndexTag tag;
        std::string name(dir.key(t));
        while (!name.empty() && (name.back() == ' ' || name.back() == '\0')) name.pop_back();
        tag.info.name = core::toUpper(name);
        uint64_t off = dir.recno(t);
        // Each tag header must be node-aligned, with all 1024 bytes inside the file.
        if (off % kNode != 0 || off + kHeader > bytes.size())
            corrupt(fileName, "tag " + tag.info.name + " has its header outside the file");
        const unsigned char* h = b + off;
        size_t keyLen = getLE16(h + 12);
        if (keyLen == 0 || keyLen > 240) corrupt(fileName, "tag " + tag.info.name + " has key length " + std::to_string(keyLen));
        uint8_t opts = h[14];
        tag.info.keyLength = static_cast<int>(keyLen);
        // A candidate tag counts as unique as well.
        tag.info.unique = (opts & (kOptUnique | kOptCandidate)) != 0;
        tag.info.candidate = (opts & kOptCandidate) != 0;
        tag.info.descending = getLE16(h + 502) != 0;
        tag.info.keyExpression = poolText(h, 508, 510);
        tag.info.forExpression = (opts & kOptFor) ? poolText(h, 504, 506) : std::string();
        if (tag.info.keyExpression.empty()) corrupt(fileName, "tag " + tag.info.name + " has no key expression");
        // The key expression is compiled to learn its type, which picks the fill byte readTree
        // needs below. The FOR expression is compiled only as a check. If either fails, the tag is
        // marked not evaluable instead of failing the read.
        if (layout) {
            try {
                Expression e = Expression::compile(tag.info.keyExpression, *layout);
                tag.info.keyType = e.type();
                if (!tag.info.forExpression.empty()) Expression::compile(tag.info.forExpression, *layout);
            } catch (const ExpressionError&) {
                tag.info.evaluable = false;
            }
        }
        tag.keys = TagKeys(static_cast<int>(keyLen));
        readTree(bytes, getLE32(h), keyLen, fillFor(tag.info.keyType), tag.keys, fileName);
        // Keys arrive in stored order. For evaluable tags, sortAll restores key-then-record order
        // and returns at once if that order already holds.
        if (tag.info.evaluable) tag.keys.sortAll();  // else: trust the stored order
        idx.tags_.push_back(std::move(tag));
    }
    return idx;
}

// File layout: a 1024-byte header, the directory's reserved nodes, then for each tag in name order
// a 1024-byte header followed by its tree. The tag area is built first because directory entries
// need the header offsets, and those offsets depend on the directory size that nodesFor fixes in
// advance.
std::string CompoundIndex::serialize() const {
    // Tag names sorted: the directory's key order.
    std::vector<const IndexTag*> order;
    for (const auto& t : tags_) order.push_back(&t);
    std::sort(order.begin(), order.end(), [](const IndexTag* a, const IndexTag* b) { return a->info.name < b->info.name; });

    size_t dirNodes = TreeWriter::nodesFor(order.size(), kDirKeyLength);
    uint64_t pos = kHeader + dirNodes * kNode;
    std::string tagArea;
    std::vector<uint32_t> headerOffsets;
    for (const IndexTag* t : order) {
        size_t keyLen = size_t(t->info.keyLength);
        uint64_t headerAt = pos;
        headerOffsets.push_back(static_cast<uint32_t>(headerAt));
        std::string header(kHeader, '\0');
        std::vector<Entry> entries;
        entries.reserve(t->keys.size());
        for (size_t i = 0; i < t->keys.size(); ++i) entries.push_back({t->keys.key(i), t->keys.recno(i)});
        std::string nodes;
        TreeWriter w(keyLen, fillFor(t->info.keyType));
        uint32_t root = w.build(entries, headerAt + kHeader, nodes);
        // Candidate takes precedence over unique; parse reads either bit as unique.
        uint8_t kind = t->info.candidate ? kOptCandidate : t->info.unique ? kOptUnique : 0;
        uint8_t opts = kOptCompact | kOptCompound | kind | (t->info.forExpression.empty() ? 0 : kOptFor);
        writeTagHeader(reinterpret_cast<unsigned char*>(header.data()), root, keyLen, opts, t->info.descending,
                       t->info.keyExpression, t->info.forExpression);
        tagArea += header;
        tagArea += nodes;
        pos += header.size() + nodes.size();
        // Offsets in the file are 32-bit, so the total size must fit in 32 bits.
        if (pos > 0xFFFFFFFFull) throw XbaseError("index file too large");
    }

    std::string out(kHeader, '\0');
    std::vector<std::string> dirKeys;
    std::vector<Entry> dirEntries;
    for (const IndexTag* t : order) {
        // Directory keys are the tag names cut or space-padded to 10 bytes.
        std::string k = t->info.name.substr(0, kDirKeyLength);
        k.resize(kDirKeyLength, ' ');
        dirKeys.push_back(k);
    }
    // The views point into dirKeys, which no longer grows, so they stay valid through the build
    // below.
    for (size_t i = 0; i < order.size(); ++i) dirEntries.push_back({dirKeys[i], headerOffsets[i]});
    std::string dirArea;
    TreeWriter dw(kDirKeyLength, ' ');
    uint32_t dirRoot = dw.build(dirEntries, kHeader, dirArea);
    // Pads the directory to the reserved node count, so tag headers sit at the offsets computed
    // above.
    dirArea.resize(dirNodes * kNode, '\0');
    writeTagHeader(reinterpret_cast<unsigned char*>(out.data()), dirRoot, kDirKeyLength,
                   kOptCompact | kOptCompound | 0x80, false, "", "");
    out += dirArea;
    out += tagArea;
    return out;
}

namespace {

constexpr const char* kIndexKind = "the index";

// The failures of a save worded as such, whatever layer found them.
template <class Fn>
auto savingIndex(Fn fn) {
    try {
        return fn();
    } catch (const XbaseError&) {
        throw;
    } catch (const std::exception& e) {
        throw XbaseError(e.what());
    }
}

// Before anything is written: a file put in the place of the one at `path`
// keeps its group, or none is.
void requireReplaceable(const std::filesystem::path& path) {
    // Runs before serialize, so a refused replacement does no work and writes nothing. The refusal
    // reason goes into the message.
    if (const auto refused = core::replacingRefusal(path))
        throw IndexNotReplaced("cannot save " + path.filename().string() + ": " + *refused);
}

}  // namespace

// Returns a core::FileReplacement built from the serialized bytes. save passes the same arguments
// to core::writeFileAtomically instead and returns its result.
core::FileReplacement CompoundIndex::stage(const std::filesystem::path& path, const std::filesystem::path& dbf) const {
    requireReplaceable(path);
    return savingIndex(
        [&] { return core::FileReplacement(path, serialize(), kIndexKind, core::NewFileModes::Folder, dbf); });
}

int CompoundIndex::save(const std::filesystem::path& path, const std::filesystem::path& dbf) const {
    requireReplaceable(path);
    return savingIndex(
        [&] { return core::writeFileAtomically(path, serialize(), kIndexKind, core::NewFileModes::Folder, dbf); });
}

// Linear search with a case-insensitive name match; returns the first match, or null if there is
// none.
IndexTag* CompoundIndex::findTag(std::string_view name) {
    for (auto& t : tags_)
        if (core::equalsNoCase(t.info.name, name)) return &t;
    return nullptr;
}

const IndexTag* CompoundIndex::findTag(std::string_view name) const {
    for (const auto& t : tags_)
        if (core::equalsNoCase(t.info.name, name)) return &t;
    return nullptr;
}

// Names are stored in upper case. A tag whose name matches an existing one, ignoring case,
// replaces it in place and keeps its position; otherwise it is appended.
IndexTag& CompoundIndex::putTag(IndexTag tag) {
    tag.info.name = core::toUpper(tag.info.name);
    if (IndexTag* old = findTag(tag.info.name)) {
        *old = std::move(tag);
        return *old;
    }
    tags_.push_back(std::move(tag));
    return tags_.back();
}

}  // namespace xbase
