#pragma once
// What the call list and trace reports share when they read a hotel: the sales
// person and code look-ups and the dates they require (the statements, fields
// and read errors come from the frame's reading helpers).

#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/core/date.h"
#include "platform/dataset/dataset.h"
#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/reading/field_reader.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reading/stable_order.h"

namespace reports::calls {

// Receives each hotel code as its hotel is processed (the form's progress label).
using HotelProgress = std::function<void(const std::string& code)>;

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

// Throws std::invalid_argument naming the report when either date is empty.
void requireDates(core::Date from, core::Date to, const std::string& report);

}  // namespace reports::calls
