#pragma once
// The order of report lists: by a text key compared byte by byte, rows with
// equal keys keeping their order (as an exchange sort swapping only greater
// neighbours leaves them). Each key is made once.

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "platform/core/heartbeat.h"

namespace reports {

template <class T, class KeyOf>
void stableSortByKey(std::vector<T>& items, KeyOf keyOf) {
    // Long lists take a while: the window is served meanwhile (core::heartbeat).
    std::vector<std::string> keys;
    keys.reserve(items.size());
    for (const T& item : items) {
        core::heartbeat();
        keys.push_back(keyOf(item));
    }
    std::vector<size_t> order(items.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        core::heartbeat();
        return keys[a] < keys[b];
    });
    // Into place by following the permutation's cycles: no second list to build and free.
    for (size_t start = 0; start < order.size(); ++start) {
        if (order[start] == start) continue;
        T held = std::move(items[start]);
        size_t at = start;
        while (order[at] != start) {
            core::heartbeat();
            const size_t from = order[at];
            items[at] = std::move(items[from]);
            order[at] = at;
            at = from;
        }
        items[at] = std::move(held);
        order[at] = at;
    }
}

}  // namespace reports
