#pragma once
// What the call list and trace reports share when they read a hotel: the
// reopening of a client query, fields taken by name, the sales person and code
// look-ups, the wrapping of a hotel's read errors, and the dates they require.

#include <algorithm>
#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/date.h"
#include "platform/dataset/dataset.h"
#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"

namespace reports::calls {

// Receives each hotel code as its hotel is processed (the form's progress label).
using HotelProgress = std::function<void(const std::string& code)>;

// Close, new statement text, open.
void reopen(sql::ClientQuery& q, std::string statement);

// Field positions of a record set taken once by name; a missing field throws
// naming it.
class FieldReader {
public:
    FieldReader(ds::Dataset& data, std::initializer_list<const char*> names);
    core::Value value(size_t i) const { return data_.value(at_[i]); }
    // The field's text: a date in the short date format, a null empty.
    std::string text(size_t i) const { return value(i).toString(); }

private:
    ds::Dataset& data_;
    std::vector<int> at_;
};

// Texts found by a key as an exact, case-sensitive locate finds them: the first
// record with the key wins, and a record whose key is null is never found.
class TextLookup {
public:
    void add(const core::Value& key, std::string text);
    const std::string* find(const std::string& key) const;

private:
    std::unordered_map<std::string, std::string> texts_;
};

// SALES_ID -> Trim(SFIRST) + " " + Trim(SLAST), over the whole record set.
TextLookup salesPersonNames(ds::Dataset& mastPer);
// The name of a sales person, or "Unknown Salesperson".
std::string salesPersonOf(const TextLookup& people, const std::string& salesId);
// A code column -> a description column, over the whole record set.
TextLookup codeDescriptions(ds::Dataset& codes, const char* codeField, const char* descriptionField);

// Orders `items` by a text key, compared byte by byte; items with equal keys keep
// their order (as an exchange sort swapping only greater neighbours does). Each
// key is made once.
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

// Runs `read`; an error names the hotel and what was being read.
void readingHotel(const HotelStep& hotel, const std::string& what, const std::function<void()>& read);

// Throws std::invalid_argument naming the report when either date is empty.
void requireDates(core::Date from, core::Date to, const std::string& report);

}  // namespace reports::calls
