#pragma once
// Compound index files (.cdx): named tags, each a B-tree of keys with record
// numbers in compact leaf nodes. A tag is held in memory as a sorted key list;
// the file is read whole and written whole (through a temporary file and a
// rename), so readers never see a half-written index.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/files.h"
#include "platform/xbase/expression.h"

namespace xbase {

struct TagInfo {
    std::string name;            // upper case, at most 10 characters
    std::string keyExpression;
    std::string forExpression;   // empty: every record
    bool descending = false;
    bool unique = false;     // one record per key (also true for candidate tags)
    bool candidate = false;  // a candidate key: unique, and kept so when written back
    int keyLength = 0;
    ExprType keyType = ExprType::Character;
    // False when the key or FOR expression uses something this program cannot
    // evaluate: the tag still reads, but the table refuses writes.
    bool evaluable = true;
};

struct TagOptions {
    bool descending = false;
    bool unique = false;
    std::string forExpression;
};

// One tag's keys, sorted ascending by (key bytes, record number). Descending tags
// are stored in the same order, in memory and on disk, and walked backwards.
// Inserted keys wait in a batch that is sorted into the list at its next use, so
// a run of appends costs one merge instead of a move of the list per key.
class TagKeys {
public:
    explicit TagKeys(int keyLength = 0) : keyLength_(keyLength) {}
    int keyLength() const { return keyLength_; }
    size_t size() const { settle(); return recnos_.size(); }
    bool empty() const { return size() == 0; }
    std::string_view key(size_t i) const {
        settle();
        return {keys_.data() + i * size_t(keyLength_), size_t(keyLength_)};
    }
    uint32_t recno(size_t i) const { settle(); return recnos_[i]; }

    // First position whose key is >= `key`; a shorter `key` compares with the
    // keys' starts (partial look-ups).
    size_t lowerBound(std::string_view key) const;
    // Position of (key, recno), or size() when absent.
    size_t find(std::string_view key, uint32_t recno) const;
    void insert(std::string_view key, uint32_t recno);
    bool erase(std::string_view key, uint32_t recno);
    void clear();
    void reserve(size_t n);
    // Bulk load: append unsorted entries, then sortAll().
    void pushBack(std::string_view key, uint32_t recno);
    void sortAll();
    // Unique tags keep the first record of each key.
    void dropDuplicateKeys();

private:
    void settle() const {
        if (!batchRecnos_.empty()) mergeBatch();
    }
    void mergeBatch() const;

    int keyLength_;
    // Sorted; the batch of inserted keys is merged in on first use.
    mutable std::string keys_;
    mutable std::vector<uint32_t> recnos_;
    mutable std::string batchKeys_;
    mutable std::vector<uint32_t> batchRecnos_;
};

struct IndexTag {
    TagInfo info;
    TagKeys keys;
};

// Set in place in an index file's header while the table's records change ahead
// of the index (the reserved bytes other programs leave alone); a saved index
// never carries it. Found at an open, it says the index was not brought up to
// date: the program changing the table stopped on the way.
inline constexpr uint64_t kChangingMarkOffset = 16;
inline constexpr std::string_view kChangingMark = "\xA5" "CHG";

// An index file this user may not put a new file in the place of: a sticky
// folder keeps him from it, or the new file could not keep the old one's
// group, whose members would lose what its bits give them. Nothing is
// replaced; a file left marked is rebuilt by one who may, at his open.
class IndexNotReplaced : public XbaseError {
public:
    using XbaseError::XbaseError;
};

class CompoundIndex {
public:
    // Reads every tag of a .cdx; throws XbaseError naming the file when it is
    // not a compound index or a node is malformed.
    // `layout` (the table's header) tells each tag's key type; without it keys
    // are taken as texts.
    static CompoundIndex read(const std::filesystem::path& path, const DbfHeader* layout);
    static CompoundIndex parse(std::string_view bytes, const std::string& fileName,
                               const DbfHeader* layout);
    // The whole file image.
    std::string serialize() const;
    // Writes atomically (temporary file, then rename over the target). The
    // file holds keys of the table `dbf`, and is never wider than it: a new one
    // takes its group and bits within the folder's, one written over another
    // keeps that one's, none the table lacks. Throws IndexNotReplaced where
    // this user may not put a file in the place of the one at `path`. Once in
    // place: 0, or the system's error number where the folder's names could
    // not be flushed (a power cut may still bring the old file back).
    [[nodiscard]] int save(const std::filesystem::path& path, const std::filesystem::path& dbf) const;
    // The first step of save(): the whole file written beside `path`, its room
    // taken; commit() puts it in place. Throws XbaseError naming the file, and
    // IndexNotReplaced as save() does.
    core::FileReplacement stage(const std::filesystem::path& path, const std::filesystem::path& dbf) const;

    std::vector<IndexTag>& tags() { return tags_; }
    const std::vector<IndexTag>& tags() const { return tags_; }
    IndexTag* findTag(std::string_view name);
    const IndexTag* findTag(std::string_view name) const;
    // Adds or replaces the tag of that name, keeping the other tags as they are.
    IndexTag& putTag(IndexTag tag);
    // The file read carried the mark of a change left unfinished.
    bool leftChanging() const { return leftChanging_; }

private:
    std::vector<IndexTag> tags_;
    bool leftChanging_ = false;
};

}  // namespace xbase
