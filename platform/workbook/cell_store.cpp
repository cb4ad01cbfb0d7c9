#include "platform/workbook/cell_store.h"

#include <algorithm>

#include "platform/core/heartbeat.h"

namespace wb {

const CellStore::Row CellStore::none_;

namespace {

auto byColumn = [](const CellStore::Entry& e, int col) { return e.col < col; };

}  // namespace

const StoredCell* CellStore::find(int row, int col) const {
    const Row& cells = this->row(row);
    if (cells.empty() || cells.back().col < col) return nullptr;
    const auto it = std::lower_bound(cells.begin(), cells.end(), col, byColumn);
    return it != cells.end() && it->col == col ? &it->cell : nullptr;
}

StoredCell& CellStore::at(int row, int col) {
    core::heartbeat();
    if (size_t(row) >= rows_.size()) rows_.resize(size_t(row) + 1);
    Row& cells = rows_[size_t(row)];
    // A new row most likely gets as many cells as the one above: room for them
    // at once rather than growing cell by cell.
    if (cells.capacity() == 0 && row > 0) cells.reserve(rows_[size_t(row) - 1].size());
    if (cells.empty() || cells.back().col < col) {
        ++count_;
        return cells.emplace_back(Entry{col, {}}).cell;
    }
    const auto it = std::lower_bound(cells.begin(), cells.end(), col, byColumn);
    if (it != cells.end() && it->col == col) return it->cell;
    ++count_;
    return cells.insert(it, Entry{col, {}})->cell;
}

}  // namespace wb
