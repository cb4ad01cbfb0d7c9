#pragma once
// What the group reports share when they read a hotel: a client query run with
// a new statement, field positions taken once by name, look-ups by a text key,
// the stable text order of report rows, and errors that name the hotel.

#include <functional>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"

namespace reports::groups {

// Receives each hotel code as its hotel is read (the form's progress label).
using HotelProgress = std::function<void(const std::string& code)>;

// Close, new statement text, open.
void runStatement(sql::ClientQuery& q, std::string statement);

// Field positions of a record set looked up once; a missing field throws naming it.
class Fields {
public:
    Fields(ds::Dataset& data, std::initializer_list<const char*> names);
    core::Value operator[](size_t i) const { return data_.value(at_[i]); }
    // The dataset's text of the field: dates in the short date format, null empty.
    std::string text(size_t i) const { return (*this)[i].toString(); }

private:
    ds::Dataset& data_;
    std::vector<int> at_;
};

// A key with nothing but blanks is no key: it is never looked up or credited.
bool isEmptyKey(std::string_view key);

// Texts found by an exact, case-sensitive key: the first record of a key wins;
// records without a key are never found.
class KeyedTexts {
public:
    void add(const std::string& key, std::string text);
    const std::string* find(const std::string& key) const;

private:
    std::unordered_map<std::string, std::string> texts_;
};

// Orders rows by a text key compared byte by byte; rows with equal keys keep
// their order.
template <class Row, class KeyOf>
void orderByText(std::vector<Row>& rows, KeyOf keyOf) {
    std::vector<std::string> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(keyOf(r));
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return keys[a] < keys[b]; });
    std::vector<Row> sorted;
    sorted.reserve(rows.size());
    for (size_t i : order) sorted.push_back(std::move(rows[i]));
    rows.swap(sorted);
}

// The checks a report makes before it reads any hotel; each shows its notice
// and returns false when the report must not run.
// Both dates given, else a beep and "Please Choose Dates for Report!".
bool datesChosen(bool given);
// A statement carrying text typed by the user reads and only reads.
bool readsOnly(const std::string& statement, const std::string& report);

// Runs `read`; an error is thrown again naming the hotel and what was read.
void readHotel(const HotelStep& hotel, std::string_view what, const std::function<void()>& read);

}  // namespace reports::groups
