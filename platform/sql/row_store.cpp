#include "platform/sql/row_store.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>
#include <variant>

#include "platform/dataset/dataset.h"
#include "platform/sql/huge_pages.h"

namespace sql {

using row_bytes::Reader;

namespace {
// Blocks start small and double up to kMaxBlock, so small results stay small.
constexpr size_t kFirstBlock = size_t{16} << 10;
constexpr size_t kMaxBlock = size_t{8} << 20;
constexpr size_t kBlockSlack = size_t{64} << 10;  // room for the row that crosses a block's size
constexpr size_t kBigBlock = kMaxBlock + kBlockSlack;
constexpr size_t kKeptFrom = size_t{2} << 20;  // a block size from which a kept big block serves instead
constexpr int kBlockShift = 40;
constexpr uint64_t kPositionMask = (uint64_t{1} << kBlockShift) - 1;

// Big blocks freed by one result, kept for the next: the pages the kernel
// hands out fresh cost about as much as the reading itself, and a report
// reads hotel after hotel. Holds at most kPoolLimit bytes.
class BigBlockPool {
public:
    static constexpr size_t kPoolLimit = size_t{256} << 20;

    bool any() {
        std::lock_guard lock(mutex_);
        return !free_.empty();
    }
    char* take() {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return nullptr;
        char* bytes = free_.back();
        free_.pop_back();
        return bytes;
    }
    void give(char* bytes) {
        {
            std::lock_guard lock(mutex_);
            if ((free_.size() + 1) * kBigBlock <= kPoolLimit) return free_.push_back(bytes);
        }
        delete[] bytes;
    }

private:
    std::mutex mutex_;
    std::vector<char*> free_;
};

// Row indexes of big results, kept for the next as the big blocks are: a
// fresh one takes its pages from the kernel as it doubles, 8 MB a million
// rows. Holds at most kPoolLimit bytes.
class RowIndexPool {
public:
    static constexpr size_t kSmallest = size_t{1} << 16;  // entries; a smaller index is cheap to grow
    static constexpr size_t kPoolLimit = size_t{32} << 20;

    // The roomiest index kept, when it has room for `rows`; else an empty one.
    std::vector<uint64_t> take(size_t rows) {
        std::lock_guard lock(mutex_);
        auto best = std::max_element(free_.begin(), free_.end(),
                                     [](const auto& a, const auto& b) { return a.capacity() < b.capacity(); });
        if (best == free_.end() || best->capacity() < rows) return {};
        std::vector<uint64_t> index = std::move(*best);
        free_.erase(best);
        bytes_ -= index.capacity() * sizeof(uint64_t);
        return index;
    }
    // Takes the index's room when there is room for it here (a store's
    // destructor calls this: it never throws).
    void give(std::vector<uint64_t>& index) noexcept {
        const size_t bytes = index.capacity() * sizeof(uint64_t);
        if (index.capacity() < kSmallest) return;
        index.clear();
        try {
            std::lock_guard lock(mutex_);
            if (bytes_ + bytes > kPoolLimit) return;
            free_.push_back(std::move(index));
            bytes_ += bytes;
        } catch (...) {
        }
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<uint64_t>> free_;
    size_t bytes_ = 0;
};

// Never destroyed: a store may be freed while the program ends.
BigBlockPool& bigBlocks() {
    static auto* pool = new BigBlockPool;
    return *pool;
}

RowIndexPool& rowIndexes() {
    static auto* pool = new RowIndexPool;
    return *pool;
}

char* newBytes(size_t size) {
    if (size == kBigBlock) {
        if (char* kept = bigBlocks().take()) return kept;
    }
    char* bytes = new char[size];
    // Large blocks fill with huge pages: far fewer page faults on big results.
    adviseHugePages(bytes, size);
    return bytes;
}
}  // namespace

void RowStore::ReturnBytes::operator()(char* bytes) const {
    if (size == kBigBlock) bigBlocks().give(bytes);
    else delete[] bytes;
}

RowStore::Block::Block(size_t size) : own(newBytes(size), ReturnBytes{size}), data(own.get()), capacity(size) {}

RowStore::Block::Block(std::string bytes)
    : received(std::move(bytes)), data(received.data()), used(received.size()), capacity(received.size()) {}

RowStore::Block::Block(const Block& other)
    : own(new char[other.used], ReturnBytes{other.used}), data(own.get()), used(other.used), capacity(other.used) {
    if (used) std::memcpy(data, other.data, used);
}

RowStore::RowStore(const RowStore& o)
    : columns_(o.columns_), blocks_(o.blocks_), offsets_(o.offsets_), compact_(o.compact_) {
    tail_ = blocks_.empty() ? nullptr : &blocks_.back();
}

RowStore::RowStore(RowStore&& o) noexcept
    : columns_(o.columns_), blocks_(std::move(o.blocks_)), tail_(o.tail_), offsets_(std::move(o.offsets_)),
      compact_(o.compact_) {
    o.clear();
}

RowStore& RowStore::operator=(const RowStore& o) {
    if (this != &o) *this = RowStore(o);
    return *this;
}

RowStore::~RowStore() { rowIndexes().give(offsets_); }

RowStore& RowStore::operator=(RowStore&& o) noexcept {
    if (this != &o) {
        rowIndexes().give(offsets_);
        columns_ = o.columns_;
        blocks_ = std::move(o.blocks_);
        tail_ = o.tail_;
        offsets_ = std::move(o.offsets_);
        compact_ = o.compact_;
        o.clear();
    }
    return *this;
}

void RowStore::clear() {
    blocks_.clear();
    tail_ = nullptr;
    rowIndexes().give(offsets_);
    offsets_.clear();
    compact_ = true;
}

size_t RowStore::nextBlockSize() const {
    const size_t size =
        tail_ ? std::clamp((tail_->capacity - std::min(tail_->capacity, kBlockSlack)) * 2, kFirstBlock, kMaxBlock)
              : kFirstBlock;
    // A result past two megabytes is big (a server's piece of rows is not): a kept
    // big block costs no fresh pages.
    if (size >= kKeptFrom && bigBlocks().any()) return kBigBlock;
    return size + kBlockSlack;
}

void RowStore::reserveIndex(size_t rows) {
    if (rows <= offsets_.capacity()) return;
    const size_t wanted = std::max(rows, 2 * offsets_.capacity());
    if (wanted >= RowIndexPool::kSmallest) {
        std::vector<uint64_t> kept = rowIndexes().take(wanted);
        if (kept.capacity() >= wanted) {
            kept.assign(offsets_.begin(), offsets_.end());
            rowIndexes().give(offsets_);
            offsets_ = std::move(kept);
            return;
        }
    }
    offsets_.reserve(wanted);
}

uint64_t RowStore::startRow() {
    if (!tail_ || tail_->capacity - tail_->used < kBlockSlack) tail_ = &blocks_.emplace_back(nextBlockSize());
    return (uint64_t{blocks_.size() - 1} << kBlockShift) | tail_->used;
}

// A value longer than the room left: the block grows, so the row stays in one block.
char* RowStore::grow(size_t n) {
    Block bigger(std::max(tail_->capacity * 2, tail_->used + n + kBlockSlack));
    std::memcpy(bigger.data, tail_->data, tail_->used);
    tail_->own = std::move(bigger.own);
    tail_->received.clear();
    tail_->data = tail_->own.get();
    tail_->capacity = bigger.capacity;
    return tail_->data + tail_->used;
}

const char* RowStore::rowStart(uint64_t offset, const char** end) const {
    const Block& block = blocks_[offset >> kBlockShift];
    *end = block.data + block.used;
    return block.data + (offset & kPositionMask);
}

uint64_t RowStore::byteSize() const {
    uint64_t n = 0;
    for (const auto& b : blocks_) n += b.used;
    return n;
}

uint64_t RowStore::lastRowBytes() const {
    if (offsets_.empty()) return 0;
    const uint64_t at = offsets_.back();
    return blocks_[at >> kBlockShift].used - (at & kPositionMask);
}

void RowStore::beginRow() {
    if (offsets_.size() == offsets_.capacity()) reserveIndex(offsets_.size() + 1);
    offsets_.push_back(startRow());
}

void RowStore::addText(std::string_view s) {
    char* p = room(kMaxFixed + s.size());
    *p++ = kText;
    p = putVarint(p, s.size());
    if (!s.empty()) std::memcpy(p, s.data(), s.size());
    done(p + s.size());
}

void RowStore::addDate(core::Date d) {
    if (d.isNull()) return addNull();
    char* p = room(kMaxFixed);
    *p++ = kDate;
    done(putVarint(p, zigzag(d.days())));
}

void RowStore::addDateTime(const core::DateTime& dt) {
    if (dt.isNull()) return addNull();
    char* p = room(kMaxFixed);
    *p++ = kDateTime;
    p = putVarint(p, zigzag(dt.date.days()));
    done(putVarint(p, static_cast<uint64_t>(dt.msecs)));
}

void RowStore::add(const Value& v) {
    std::visit(
        [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) addNull();
            else if constexpr (std::is_same_v<T, bool>) addBool(x);
            else if constexpr (std::is_same_v<T, int64_t>) addInt(x);
            else if constexpr (std::is_same_v<T, double>) addDouble(x);
            else if constexpr (std::is_same_v<T, std::string>) addText(x);
            else if constexpr (std::is_same_v<T, core::Date>) addDate(x);
            else addDateTime(x);
        },
        v.variant());
}

uint64_t RowStore::encodeRow(const std::vector<Value>& row) {
    if (static_cast<int>(row.size()) != columns_)
        throw ds::DatasetError("Row has " + std::to_string(row.size()) + " values, expected " +
                               std::to_string(columns_));
    uint64_t at = startRow();
    for (const auto& v : row) add(v);
    return at;
}

void RowStore::appendRow(const std::vector<Value>& row) { offsets_.push_back(encodeRow(row)); }

void RowStore::insertRow(size_t at, const std::vector<Value>& row) {
    uint64_t off = encodeRow(row);
    offsets_.insert(offsets_.begin() + static_cast<std::ptrdiff_t>(at), off);
    if (at + 1 != offsets_.size()) compact_ = false;
}

void RowStore::replaceRow(size_t i, const std::vector<Value>& row) {
    offsets_.at(i) = encodeRow(row);
    compact_ = false;
}

void RowStore::eraseRow(size_t i) {
    offsets_.erase(offsets_.begin() + static_cast<std::ptrdiff_t>(i));
    compact_ = false;
}

void RowStore::decodeRow(size_t i, std::vector<Value>& out) const {
    const char* end;
    const char* p = rowStart(offsets_.at(i), &end);
    Reader<false> r{p, end};
    out.resize(static_cast<size_t>(columns_));
    for (auto& v : out) v = r.value();
}

std::vector<Value> RowStore::row(size_t i) const {
    std::vector<Value> out;
    decodeRow(i, out);
    return out;
}

Value RowStore::value(size_t row, int column) const {
    const char* end;
    const char* p = rowStart(offsets_.at(row), &end);
    Reader<false> r{p, end};
    for (int c = 0; c < column; ++c) r.skip();
    return r.value();
}

const char* RowStore::rowBegin(size_t i) const {
    const char* end;
    return rowStart(offsets_.at(i), &end);
}

Value RowStore::valueAt(const char* start, const char** next) {
    Reader<false> r{start, nullptr};
    Value v = r.value();
    if (next) *next = r.p;
    return v;
}

std::vector<std::string_view> RowStore::pieces() {
    if (!compact_) {
        RowStore fresh(columns_);
        std::vector<Value> buf;
        for (size_t i = 0; i < size(); ++i) {
            decodeRow(i, buf);
            fresh.appendRow(buf);
        }
        *this = std::move(fresh);
    }
    std::vector<std::string_view> out;
    out.reserve(blocks_.size());
    for (const Block& b : blocks_) out.push_back(b.bytes());
    return out;
}

RowStore RowStore::fromPacked(int columns, uint64_t rows, std::string bytes, size_t start) {
    RowStore s(columns);
    s.appendPacked(rows, std::move(bytes), start);
    return s;
}

void RowStore::appendPacked(uint64_t rows, std::string bytes, size_t start) {
    if (start > bytes.size()) Reader<true>::bad();
    if (bytes.size() > kPositionMask || blocks_.size() >= (uint64_t{1} << (64 - kBlockShift))) Reader<true>::bad();
    Block& block = blocks_.emplace_back(std::move(bytes));
    try {
        indexRows(blocks_.size() - 1, start, rows, block.data + block.used);
    } catch (...) {
        blocks_.pop_back();
        throw;
    }
    // The block's bytes stay where they are.
    tail_ = &block;
    if (start != 0) compact_ = false;  // the bytes before the rows are not sent on
}

char* RowStore::receiveRoom(size_t n) {
    if (tail_ && tail_->own && tail_->capacity - tail_->used >= n) return tail_->data + tail_->used;
    if (n > kPositionMask || blocks_.size() >= (uint64_t{1} << (64 - kBlockShift))) Reader<true>::bad();
    // Sized as blocks of rows written here are, so big results take the big blocks kept.
    const size_t size = nextBlockSize();
    tail_ = &blocks_.emplace_back(n <= size ? size : n <= kBigBlock ? kBigBlock : n);
    return tail_->data;
}

void RowStore::takeReceived(int columns, uint64_t rows, size_t start, size_t n) {
    if (!tail_ || !tail_->own || tail_->capacity - tail_->used < n || start > n) Reader<true>::bad();
    const int had = columns_;
    if (columns_ == 0 && offsets_.empty()) columns_ = columns;
    try {
        if (columns != columns_) Reader<true>::bad();
        indexRows(blocks_.size() - 1, tail_->used + start, rows, tail_->data + tail_->used + n);
    } catch (...) {
        columns_ = had;
        throw;
    }
    tail_->used += n;
    compact_ = false;  // the piece's first bytes are no rows
}

void RowStore::indexRows(size_t block, size_t start, uint64_t rows, const char* end) {
    const char* data = blocks_[block].data;
    // Each row takes at least one byte per value, which bounds the count we reserve.
    const auto length = static_cast<uint64_t>(end - (data + start));
    if (columns_ > 0 && rows > length / static_cast<uint64_t>(columns_)) Reader<true>::bad();
    if (columns_ == 0 && rows > 0) Reader<true>::bad();
    const size_t before = offsets_.size();
    const uint64_t blockBits = uint64_t{block} << kBlockShift;
    try {
        reserveIndex(before + rows);
        Reader<true> r{data + start, end};
        for (uint64_t i = 0; i < rows; ++i) {
            offsets_.push_back(blockBits | static_cast<uint64_t>(r.p - data));
            for (int c = 0; c < columns_; ++c) r.skip();
        }
        if (r.p != r.end) Reader<true>::bad();
    } catch (...) {
        offsets_.resize(before);
        throw;
    }
}

}  // namespace sql
