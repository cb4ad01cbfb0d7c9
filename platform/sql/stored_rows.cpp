/*
 * Implements StoredRows navigation and field reads over a RowStore, with cur_ as the index of the
 * current row. Moves stay within the rows and return false at either end without moving. Field
 * reads find where each value starts as far as needed and cache that in starts_, while current()
 * caches the whole decoded row. Both caches are tied to one row number, and rowsChanged() drops
 * them.
 */
#include "platform/sql/stored_rows.h"

namespace sql {

bool StoredRows::doFirst() {
    cur_ = 0;
    return !rows_.empty();
}

bool StoredRows::doLast() {
    if (rows_.empty()) return false;
    cur_ = static_cast<int64_t>(rows_.size()) - 1;
    return true;
}

bool StoredRows::doNext() {
    if (cur_ + 1 >= static_cast<int64_t>(rows_.size())) return false;
    ++cur_;
    return true;
}

bool StoredRows::doPrior() {
    if (cur_ <= 0) return false;
    --cur_;
    return true;
}

Value StoredRows::doValue(int index) const { return doView(index).toValue(); }

ValueView StoredRows::doView(int index) const {
    const auto i = static_cast<size_t>(index);
    if (locatedRow_ != cur_) {
        starts_.resize(defs_.size() + 1);
        starts_[0] = rows_.rowBegin(static_cast<size_t>(cur_));
        located_ = 0;
        locatedRow_ = cur_;
    }
    // Walks on from the last field already located. Reading field 2 first fills starts_[1] and
    // starts_[2], then the decode below fills starts_[3].
    for (; located_ < i; ++located_) starts_[located_ + 1] = RowStore::skipValue(starts_[located_]);
    if (located_ > i) return RowStore::viewAt(starts_[i]);
    // The next field in order: decoding it finds where the one after starts.
    ++located_;
    return RowStore::viewAt(starts_[i], &starts_[i + 1]);
}

const std::vector<Value>& StoredRows::current() const {
    if (decodedRow_ != cur_) {
        rows_.decodeRow(static_cast<size_t>(cur_), decoded_);
        decodedRow_ = cur_;
    }
    return decoded_;
}

void StoredRows::eraseCurrent() {
    rows_.eraseRow(static_cast<size_t>(cur_));
    // Erasing the last row leaves cur_ past the end, so it steps back; with no rows left it stays
    // 0.
    if (cur_ >= static_cast<int64_t>(rows_.size()) && cur_ > 0) --cur_;
    rowsChanged();
}

void StoredRows::clearRows() {
    defs_.clear();
    rows_.clear();
    cur_ = 0;
    rowsChanged();
}

}  // namespace sql
