/*
 * Converts between row and column numbers and A1-style addresses, and parses address text into a
 * Rect. columnName builds the column letters, and cellAddress and rectAddress join them with row
 * numbers. parseRange splits the text at the first colon and parses each side with parsePart into
 * a cell, a bare column or a bare row. It then accepts only two sides that are both cells, both
 * columns or both rows. Every rejection throws std::invalid_argument quoting the whole text.
 */
#include "platform/workbook/address.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

namespace wb {

Rect Rect::unite(const Rect& o) const {
    return {std::min(top, o.top), std::min(left, o.left), std::max(bottom, o.bottom),
            std::max(right, o.right)};
}

// Bijective base 26 with no zero digit, written from the last letter backwards. For 27:
// (27-1)%26=0 gives 'A' and n becomes 1, then 'A' again, so the result is "AA". A col of 0 or less
// gives an empty string.
std::string columnName(int col) {
    std::string name;
    for (int n = col; n > 0; n = (n - 1) / 26) name.insert(name.begin(), char('A' + (n - 1) % 26));
    return name;
}

std::string cellAddress(int row, int col) { return columnName(col) + std::to_string(row); }

std::string rectAddress(const Rect& r) {
    if (r.isSingleCell()) return cellAddress(r.top, r.left);
    return cellAddress(r.top, r.left) + ":" + cellAddress(r.bottom, r.right);
}

void checkCell(int row, int col) {
    if (row < 1 || row > kMaxRows || col < 1 || col > kMaxColumns)
        throw std::out_of_range("cell (" + std::to_string(row) + ", " + std::to_string(col) +
                                ") lies outside the sheet");
}

namespace {

// One side of a reference: a cell ("B7"), a column ("B") or a row ("7"); 0 marks the missing half.
struct Part {
    int row = 0;
    int col = 0;
};

[[noreturn]] void bad(std::string_view text) {
    throw std::invalid_argument("not a cell or range address: \"" + std::string(text) + "\"");
}

// Accepts an optional '$', at most 3 letters, a '$' only after letters, and at most 7 digits, with
// nothing left over. For example, "XFE" sums to 16385, which is above kMaxColumns, and "A0" fails
// the row check.
Part parsePart(std::string_view s, std::string_view whole) {
    Part p;
    size_t i = 0;
    if (i < s.size() && s[i] == '$') ++i;
    size_t letters = 0;
    while (i < s.size() && std::isalpha(static_cast<unsigned char>(s[i]))) {
        if (++letters > 3) bad(whole);
        p.col = p.col * 26 + (std::toupper(static_cast<unsigned char>(s[i])) - 'A' + 1);
        ++i;
    }
    if (i < s.size() && s[i] == '$') {
        if (letters == 0) bad(whole);
        ++i;
    }
    size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) {
        if (++digits > 7) bad(whole);
        p.row = p.row * 10 + (s[i] - '0');
        ++i;
    }
    if (i != s.size() || (letters == 0 && digits == 0)) bad(whole);
    if ((letters && (p.col > kMaxColumns)) || (digits && (p.row < 1 || p.row > kMaxRows))) bad(whole);
    return p;
}

}  // namespace

// Without a colon, b repeats a, so a lone "B" or "7" fails both range cases and is rejected. Two
// cells in any order come out as the same block, because unite takes the minimum and maximum of
// each side, so "D5:A1" gives A1:D5.
Rect parseRange(std::string_view text) {
    const size_t colon = text.find(':');
    const Part a = parsePart(text.substr(0, colon), text);
    const Part b = colon == std::string_view::npos ? a : parsePart(text.substr(colon + 1), text);
    const bool cellA = a.row && a.col, cellB = b.row && b.col;
    if (cellA && cellB)
        return Rect::cell(a.row, a.col).unite(Rect::cell(b.row, b.col));
    if (colon != std::string_view::npos && !a.row && !b.row)  // "A:C"
        return {1, std::min(a.col, b.col), kMaxRows, std::max(a.col, b.col)};
    if (colon != std::string_view::npos && !a.col && !b.col)  // "2:4"
        return {std::min(a.row, b.row), 1, std::max(a.row, b.row), kMaxColumns};
    bad(text);
}

}  // namespace wb
