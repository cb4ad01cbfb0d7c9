/*
 * Supplies the average rate, a RowBook that finds rows by hotel code and key, and two stable
 * orderings. RowBook keeps rows in a vector and its map stores positions in that vector. Because
 * append can reallocate the vector, a pointer from find or a reference from append must not be
 * kept across a later append.
 */
#include "reports/tracking/tracking_rows.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace reports::tracking {

double adr(int64_t revenue, int64_t rooms) {
    return rooms > 0 && revenue > 0 ? static_cast<double>(revenue) / static_cast<double>(rooms) : 0.0;
}

std::string RowBook::joined(const std::string& hotelCode, const std::string& key) {
    std::string k;
    k.reserve(hotelCode.size() + key.size() + 1);
    k += hotelCode;
    // The separator byte keeps hotel "A" with key "BC" apart from hotel "AB" with key "C",
    // provided neither part contains that byte.
    k += '\x1f';
    k += key;
    return k;
}

TrackingRow* RowBook::find(const std::string& hotelCode, const std::string& key) {
    auto it = index_.find(joined(hotelCode, key));
    return it == index_.end() ? nullptr : &rows_[it->second];
}

TrackingRow& RowBook::append(const std::string& key, TrackingRow row) {
    // The position is taken before push_back, so it is the new row's index; an earlier entry under
    // the same hotel and key is overwritten.
    index_[joined(row.hotelCode, key)] = rows_.size();
    rows_.push_back(std::move(row));
    return rows_.back();
}

void rankByRooms(std::vector<TrackingRow>& rows) {
    std::stable_sort(rows.begin(), rows.end(),
                     [](const TrackingRow& a, const TrackingRow& b) { return a.rooms > b.rooms; });
}

std::string roomsSortText(int64_t rooms) {
    char text[32];
    // Zero-padding to twelve digits makes text order follow numeric order, e.g. 5 gives
    // 000000000005 and sorts below 40's 000000000040.
    std::snprintf(text, sizeof text, "%012lld", static_cast<long long>(rooms));
    return text;
}

void rankByRegionHotelRooms(std::vector<TrackingRow>& rows) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const TrackingRow& r : rows) keys.push_back(r.region + r.hotel + r.hotelCode + roomsSortText(r.rooms));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    // Sorting indices over precomputed keys builds each key only once. Descending string order
    // puts the highest region first and, within one hotel, the most rooms first; the rows are then
    // moved into that order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] > keys[b]; });
    std::vector<TrackingRow> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    rows = std::move(sorted);
}

}  // namespace reports::tracking
