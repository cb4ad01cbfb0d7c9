#pragma once
// Resolves the formats of many cells visited in row order without testing
// every block format at every cell: only the blocks spanning the current row
// are looked at.

#include <cstdint>
#include <vector>

#include "platform/workbook/worksheet.h"

namespace wb {

class StyleSweep {
public:
    explicit StyleSweep(const std::vector<Worksheet::Layer>& layers);
    // Rows must not decrease from one call to the next.
    CellStyle at(int row, int col, const std::vector<Slot>& own);
    // The blocks spanning a row, as indexes into the layers in call order.
    const std::vector<uint32_t>& layersOn(int row) {
        if (row != row_) enterRow(row);
        return active_;
    }
    // Counts the changes of the blocks spanning the row: while it stays, a
    // cell's block format depends on its column alone.
    uint64_t changes() const { return changes_; }

private:
    void enterRow(int row);

    const std::vector<Worksheet::Layer>& layers_;
    std::vector<uint32_t> byTop_;
    size_t next_ = 0;
    std::vector<uint32_t> active_;  // in call order
    int row_ = 0;
    uint64_t changes_ = 0;
    std::vector<Slot> scratch_;
};

}  // namespace wb
