/*
 * Builds key-to-text look-ups by scanning a dataset from its first record, and checks the dates a
 * report needs.
 */
#include "reports/calls/list_reading.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "reports/calls/read_hotel_calls.h"

namespace reports::calls {

void TextLookup::add(const core::Value& key, std::string text) {
    // Null keys are skipped, and try_emplace keeps the first text given for a repeated key.
    if (key.isNull()) return;
    texts_.try_emplace(key.toString(), std::move(text));
}

const std::string* TextLookup::find(const std::string& key) const {
    auto it = texts_.find(key);
    // The pointer stays valid as long as the lookup lives, because inserting into the map does not
    // move its elements.
    return it == texts_.end() ? nullptr : &it->second;
}

TextLookup salesPersonNames(ds::Dataset& mastPer) {
    TextLookup names;
    FieldReader f(mastPer, kSalesPersonColumns);
    for (mastPer.first(); !mastPer.eof(); mastPer.next())
        names.add(f.value(0), core::trimmed(f.text(1)) + " " + core::trimmed(f.text(2)));
    return names;
}

std::string salesPersonOf(const TextLookup& people, const std::string& salesId) {
    const std::string* name = people.find(salesId);
    return name ? *name : std::string("Unknown Salesperson");
}

TextLookup codeDescriptions(ds::Dataset& codes, const char* codeField, const char* descriptionField) {
    TextLookup descriptions;
    FieldReader f(codes, {codeField, descriptionField});
    for (codes.first(); !codes.eof(); codes.next()) descriptions.add(f.value(0), f.text(1));
    return descriptions;
}

void requireDates(core::Date from, core::Date to, const std::string& report) {
    if (from.isNull() || to.isNull())
        throw std::invalid_argument("The " + report + " needs a beginning and an ending date.");
}

}  // namespace reports::calls
