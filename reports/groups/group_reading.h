#pragma once
// What the group reports share when they read a hotel: look-ups by a text key
// and the checks before any hotel (statements, fields, read errors and the
// list order come from the frame's reading helpers).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/reading/field_reader.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reading/stable_order.h"

namespace reports::groups {

// Receives each hotel code as its hotel is read (the form's progress label).
using HotelProgress = std::function<void(const std::string& code)>;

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

// The checks a report makes before it reads any hotel; each shows its notice
// and returns false when the report must not run.
// Both dates given, else a beep and "Please Choose Dates for Report!".
bool datesChosen(bool given);
// A statement carrying text typed by the user reads and only reads.
bool readsOnly(const std::string& statement, const std::string& report);

}  // namespace reports::groups
