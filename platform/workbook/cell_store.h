#pragma once
// The cells of a sheet that hold something, row by row, each row's cells in
// column order. Reports write row after row, left to right, so a write is
// mostly an append, and the file writer reads the cells in order as they lie.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/workbook/style.h"

namespace wb {

enum class CellKind : uint8_t { Empty, Number, Text, Boolean, Formula };

struct StoredCell {
    CellKind kind = CellKind::Empty;
    double number = 0;            // Number, Boolean
    std::string text;             // Text, or the formula's text
    std::vector<Slot> cellSlots;  // formats set on this cell alone, in call order
};

class CellStore {
public:
    struct Entry {
        int col;
        StoredCell cell;
    };
    using Row = std::vector<Entry>;  // by column

    bool empty() const { return count_ == 0; }
    size_t size() const { return count_; }
    // The last row holding a cell, 0 when none does.
    int lastRow() const { return int(rows_.size()) - 1 < 0 ? 0 : int(rows_.size()) - 1; }
    const Row& row(int r) const { return r >= 0 && size_t(r) < rows_.size() ? rows_[size_t(r)] : none_; }

    const StoredCell* find(int row, int col) const;
    StoredCell* find(int row, int col) {
        return const_cast<StoredCell*>(static_cast<const CellStore*>(this)->find(row, col));
    }
    StoredCell& at(int row, int col);  // made when missing

    template <class Fn>  // fn(row, col, cell) for the cells of a block, in row and column order
    void forEachIn(int top, int left, int bottom, int right, Fn&& fn) {
        const int last = std::min(bottom, lastRow());
        for (int r = std::max(top, 0); r <= last; ++r) {
            Row& cells = rows_[size_t(r)];
            auto it = std::lower_bound(cells.begin(), cells.end(), left,
                                       [](const Entry& e, int col) { return e.col < col; });
            for (; it != cells.end() && it->col <= right; ++it) fn(r, it->col, it->cell);
        }
    }

private:
    std::vector<Row> rows_;
    size_t count_ = 0;
    static const Row none_;
};

}  // namespace wb
