#pragma once
// Rows of a record set kept as compact bytes: one tag byte per value and its
// payload. The same bytes travel over the wire, so a result is encoded once,
// by the engine reader, and decoded only where a client reads it.

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/row_bytes.h"

namespace sql {

using core::Value;
using core::ValueView;

class RowStore {
public:
    RowStore() = default;
    explicit RowStore(int columns) : columns_(columns) {}
    RowStore(const RowStore& other);
    RowStore(RowStore&& other) noexcept;
    ~RowStore();
    RowStore& operator=(const RowStore& other);
    RowStore& operator=(RowStore&& other) noexcept;

    int columns() const { return columns_; }
    size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    void clear();

    // Encoding one row value by value: beginRow(), then exactly columns() adds.
    void beginRow();
    void addNull() { putTag(kNull); }
    void addBool(bool b) { putTag(b ? kTrue : kFalse); }
    void addInt(int64_t v) {
        char* p = room(kMaxFixed);
        *p++ = kInt;
        done(putVarint(p, zigzag(v)));
    }
    void addDouble(double v) {
        char* p = room(kMaxFixed);
        *p++ = kDouble;
        std::memcpy(p, &v, 8);
        done(p + 8);
    }
    void addText(std::string_view s);
    void addDate(core::Date d);
    void addDateTime(const core::DateTime& dt);
    void add(const Value& v);

    void appendRow(const std::vector<Value>& row);
    void insertRow(size_t at, const std::vector<Value>& row);
    void replaceRow(size_t i, const std::vector<Value>& row);
    void eraseRow(size_t i);

    std::vector<Value> row(size_t i) const;
    void decodeRow(size_t i, std::vector<Value>& out) const;
    Value value(size_t row, int column) const;
    // Reading one value at a time, straight from the bytes: where row i's
    // first value starts, where the value at `start` ends, the value itself
    // (and where the next one starts). Pointers hold until the store changes.
    const char* rowBegin(size_t i) const;
    static const char* skipValue(const char* start);
    static Value valueAt(const char* start, const char** next = nullptr);
    static ValueView viewAt(const char* start, const char** next = nullptr);

    // All rows in order as byte runs to send back to back (compacts after edits).
    std::vector<std::string_view> pieces();
    uint64_t byteSize() const;
    // The bytes of the row written last, while rows are only appended.
    uint64_t lastRowBytes() const;
    // Takes rows received from a peer (the pieces joined), from byte `start`
    // on, so a message's head before them needs no copying away; throws
    // ds::DatasetError when the bytes do not hold exactly `rows` rows of
    // `columns` values.
    static RowStore fromPacked(int columns, uint64_t rows, std::string bytes, size_t start = 0);
    // The same for one more piece of rows, after those already held.
    void appendPacked(uint64_t rows, std::string bytes, size_t start = 0);
    // Rows received from a peer read straight into the store's blocks (big
    // ones kept from results before, none cleared first): room for the n
    // bytes of a piece, which may begin with bytes that are no rows; the
    // caller reads the piece there, then hands over its rows from byte
    // `start` of it on, `columns` values each, checked whole before they
    // count (ds::DatasetError as appendPacked; a store of no columns and no
    // rows takes the piece's columns). Nothing else may change the store in
    // between.
    char* receiveRoom(size_t n);
    void takeReceived(int columns, uint64_t rows, size_t start, size_t n);

private:
    enum Tag : char { kNull, kFalse, kTrue, kInt, kDouble, kText, kDate, kDateTime };
    static constexpr size_t kMaxFixed = 1 + 10 + 10;  // a tag and two varints

    // A block of row bytes: written in place up to its capacity, or bytes
    // received from a peer kept as they came.
    // Frees a block's bytes, or keeps a big block's for the next result.
    struct ReturnBytes {
        size_t size;  // no initializer: a default deleter must be constructible inside this class
        void operator()(char* bytes) const;
    };
    struct Block {
        std::unique_ptr<char[], ReturnBytes> own;
        std::string received;
        char* data = nullptr;
        size_t used = 0;
        size_t capacity = 0;

        Block() = default;
        explicit Block(size_t capacity);
        explicit Block(std::string bytes);
        Block(const Block& other);
        Block& operator=(const Block&) = delete;
        std::string_view bytes() const { return {data, used}; }
    };

    static uint64_t zigzag(int64_t v) { return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63); }
    static char* putVarint(char* p, uint64_t v) {
        while (v >= 0x80) {
            *p++ = static_cast<char>((v & 0x7f) | 0x80);
            v >>= 7;
        }
        *p++ = static_cast<char>(v);
        return p;
    }
    // Where n more bytes of the row being written go.
    char* room(size_t n) {
        return tail_->capacity - tail_->used >= n ? tail_->data + tail_->used : grow(n);
    }
    char* grow(size_t n);
    void done(char* end) { tail_->used = static_cast<size_t>(end - tail_->data); }
    void putTag(Tag t) { done(&(*room(1) = t) + 1); }
    size_t nextBlockSize() const;                       // a new block's, after the tail
    uint64_t startRow();                                // where the next row goes
    void reserveIndex(size_t rows);                     // room for `rows` in the row index
    uint64_t encodeRow(const std::vector<Value>& row);  // appends, returns its offset
    // Where each of `rows` rows of peer bytes from `start` to the block's end
    // starts; nothing changes when they are not exactly that many rows.
    void indexRows(size_t block, size_t start, uint64_t rows, const char* end);
    const char* rowStart(uint64_t offset, const char** end) const;

    int columns_ = 0;
    // Rows are written into blocks of about a megabyte, never across two, so
    // a large result grows without copying what it already holds.
    std::deque<Block> blocks_;
    Block* tail_ = nullptr;
    size_t rowStart_ = 0;  // where the row being written starts in the tail
    std::vector<uint64_t> offsets_;  // block index << 40 | position in the block
    bool compact_ = true;  // rows lie in order, back to back, with no stale bytes
};

inline const char* RowStore::skipValue(const char* start) {
    row_bytes::Reader<false> r{start, nullptr};
    r.skip();
    return r.p;
}

inline ValueView RowStore::viewAt(const char* start, const char** next) {
    row_bytes::Reader<false> r{start, nullptr};
    ValueView v = r.view();
    if (next) *next = r.p;
    return v;
}

}  // namespace sql
