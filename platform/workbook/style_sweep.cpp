/*
 * Keeps the set of block layers that span the current row, using a cursor into the layers sorted
 * by top row; at() then tests only those blocks against the column before merging them with the
 * cell's own calls.
 */
#include "platform/workbook/style_sweep.h"

#include <algorithm>
#include <numeric>

namespace wb {

StyleSweep::StyleSweep(const std::vector<Worksheet::Layer>& layers) : layers_(layers), byTop_(layers.size()) {
    std::iota(byTop_.begin(), byTop_.end(), 0u);
    // The sort is stable, so layers with equal tops stay in call order.
    std::stable_sort(byTop_.begin(), byTop_.end(),
                     [&](uint32_t a, uint32_t b) { return layers_[a].rect.top < layers_[b].rect.top; });
}

void StyleSweep::enterRow(int row) {
    row_ = row;
    // Blocks that ended above the row leave the set; any change bumps changes_.
    if (std::erase_if(active_, [&](uint32_t i) { return layers_[i].rect.bottom < row; }) > 0) ++changes_;
    // next_ only moves forward, which is why rows must not decrease.
    for (; next_ < byTop_.size() && layers_[byTop_[next_]].rect.top <= row; ++next_) {
        const uint32_t i = byTop_[next_];
        // A block that ended before the sweep reached its top never enters the set.
        if (layers_[i].rect.bottom < row) continue;
        // The index is the call order, so a sorted insert keeps active_ in call order for
        // resolveStyle.
        active_.insert(std::upper_bound(active_.begin(), active_.end(), i), i);
        ++changes_;
    }
}

CellStyle StyleSweep::at(int row, int col, const std::vector<Slot>& own) {
    if (row != row_) enterRow(row);
    scratch_.clear();
    for (uint32_t i : active_) {
        const Rect& r = layers_[i].rect;
        if (col >= r.left && col <= r.right) scratch_.push_back(layers_[i].slot);
    }
    return resolveStyle(scratch_, own);
}

}  // namespace wb
