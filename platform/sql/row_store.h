#pragma once
// Rows of a record set kept as compact bytes: one tag byte per value and its
// payload. The same bytes travel over the wire, so a result is encoded once,
// by the engine reader, and decoded only where a client reads it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace sql {

using core::Value;

class RowStore {
public:
    RowStore() = default;
    explicit RowStore(int columns) : columns_(columns) {}

    int columns() const { return columns_; }
    size_t size() const { return offsets_.size(); }
    bool empty() const { return offsets_.empty(); }
    void clear();

    // Encoding one row value by value: beginRow(), then exactly columns() adds.
    void beginRow();
    void addNull() { data_.push_back(kNull); }
    void addBool(bool b) { data_.push_back(b ? kTrue : kFalse); }
    void addInt(int64_t v);
    void addDouble(double v);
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

    // All rows in order as one byte run (compacts after edits).
    std::string_view packed();
    // Takes rows received from a peer; throws ds::DatasetError when the bytes
    // do not hold exactly `rows` rows of `columns` values.
    static RowStore fromPacked(int columns, uint64_t rows, std::string bytes);

private:
    enum Tag : char { kNull, kFalse, kTrue, kInt, kDouble, kText, kDate, kDateTime };
    void putVarint(uint64_t v);
    size_t encodeRow(const std::vector<Value>& row);  // appends, returns its offset

    int columns_ = 0;
    std::string data_;
    std::vector<uint64_t> offsets_;
    bool compact_ = true;  // rows lie in order, back to back, with no stale bytes
};

}  // namespace sql
