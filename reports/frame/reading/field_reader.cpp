#include "reports/frame/reading/field_reader.h"

namespace reports {

FieldReader::FieldReader(ds::Dataset& data, std::initializer_list<const char*> names) : data_(data) {
    at_.reserve(names.size());
    for (const char* n : names) at_.push_back(data.fieldByName(n).index());
}

}  // namespace reports
