#pragma once
// The order of report lists: by a text key compared byte by byte, rows with
// equal keys keeping their order (as an exchange sort swapping only greater
// neighbours leaves them). Each key is made once.

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

namespace reports {

template <class T, class KeyOf>
void stableSortByKey(std::vector<T>& items, KeyOf keyOf) {
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const T& item : items) keys.push_back(keyOf(item));
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<T> sorted;
    sorted.reserve(items.size());
    for (size_t i : order) sorted.push_back(std::move(items[i]));
    items = std::move(sorted);
}

}  // namespace reports
