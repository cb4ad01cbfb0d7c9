/*
 * Checks stableSortByKey against std::stable_sort on rows keyed by one letter, for sizes from
 * empty to a thousand, so equal keys must keep their input order.
 */
#include "reports/frame/reading/stable_order.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

namespace reports {
namespace {

TEST(StableOrder, SortsByKeyAndEqualKeysKeepTheirOrder) {
    // Rows of (key, position in the input), among them long cycles and equal keys.
    std::mt19937 random(45);
    for (const size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{1000}}) {
        SCOPED_TRACE(size);
        std::vector<std::pair<std::string, size_t>> rows;
        // Only five letters make many equal keys; the second member records input position, so any
        // swap of equal keys breaks the equality.
        for (size_t i = 0; i < size; ++i) rows.push_back({std::string(1, char('a' + random() % 5)), i});
        std::vector<std::pair<std::string, size_t>> expected = rows;
        std::stable_sort(expected.begin(), expected.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        stableSortByKey(rows, [](const auto& row) { return row.first; });
        EXPECT_EQ(rows, expected);
    }
}

}  // namespace
}  // namespace reports
