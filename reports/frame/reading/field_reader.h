#pragma once
// Field positions of a record set taken once by name, so a report's loop over
// the rows reads by position; a missing field throws naming it.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/dataset/dataset.h"

namespace reports {

class FieldReader {
public:
    FieldReader(ds::Dataset& data, std::initializer_list<const char*> names);

    core::Value value(size_t i) const { return data_.value(at_[i]); }
    // The field's text: a date in the short date format, a null empty.
    std::string text(size_t i) const { return value(i).toString(); }
    int64_t whole(size_t i) const { return value(i).toInt(); }
    double number(size_t i) const { return value(i).toDouble(); }
    core::Date date(size_t i) const { return value(i).toDate(); }

private:
    ds::Dataset& data_;
    std::vector<int> at_;
};

}  // namespace reports
