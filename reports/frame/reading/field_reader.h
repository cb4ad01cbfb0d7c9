#pragma once
// Field positions of a record set taken once by name, so a report's loop over
// the rows reads by position; a missing field throws naming it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/dataset/dataset.h"

namespace reports {

class FieldReader {
public:
    FieldReader(ds::Dataset& data, std::initializer_list<const char*> names);

    core::Value value(size_t i) const { return data_.value(at_[i]); }
    // Read in place: holds until the record set moves.
    core::ValueView view(size_t i) const { return data_.view(at_[i]); }
    // The field's text: a date in the short date format, a null empty.
    std::string text(size_t i) const { return view(i).toString(); }
    // The same text without a copy where the field holds text; it holds
    // until the record set moves or this field is read again.
    std::string_view textView(size_t i) const;
    int64_t whole(size_t i) const { return view(i).toInt(); }
    double number(size_t i) const { return view(i).toDouble(); }
    core::Date date(size_t i) const { return view(i).toDate(); }

private:
    ds::Dataset& data_;
    std::vector<int> at_;
    mutable std::vector<std::string> written_;  // texts of fields that hold no text
};

}  // namespace reports
