#pragma once
// Cell addresses in A1 notation and rectangular blocks of cells. Rows and
// columns count from 1, as the spreadsheet counts them.

#include <cstdint>
#include <string>
#include <string_view>

namespace wb {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;

struct Rect {
    int top = 1;
    int left = 1;
    int bottom = 1;
    int right = 1;

    static Rect cell(int row, int col) { return {row, col, row, col}; }
    bool contains(int row, int col) const {
        return row >= top && row <= bottom && col >= left && col <= right;
    }
    bool contains(const Rect& o) const {
        return o.top >= top && o.bottom <= bottom && o.left >= left && o.right <= right;
    }
    bool intersects(const Rect& o) const {
        return o.left <= right && o.right >= left && o.top <= bottom && o.bottom >= top;
    }
    bool isSingleCell() const { return top == bottom && left == right; }
    bool spansAllRows() const { return top == 1 && bottom == kMaxRows; }
    bool spansAllColumns() const { return left == 1 && right == kMaxColumns; }
    int64_t cellCount() const { return int64_t(bottom - top + 1) * (right - left + 1); }
    Rect unite(const Rect& o) const;

    friend bool operator==(const Rect&, const Rect&) = default;
};

// Column letters: 1 -> "A", 27 -> "AA", 16384 -> "XFD".
std::string columnName(int col);
// "A1", "BD1000".
std::string cellAddress(int row, int col);
// "A1" for one cell, "A1:D5" for a block.
std::string rectAddress(const Rect& r);

// Reads "A1", "$A$1", "A1:D5", whole columns "A:C" and whole rows "2:4"
// (letters in either case). Throws std::invalid_argument on anything else.
Rect parseRange(std::string_view text);

// Throws std::out_of_range unless the cell lies on the sheet.
void checkCell(int row, int col);

}  // namespace wb
