/*
 * Resolves field names to positions once and keeps converted texts for fields that hold no text.
 */
#include "reports/frame/reading/field_reader.h"

namespace reports {

FieldReader::FieldReader(ds::Dataset& data, std::initializer_list<const char*> names) : data_(data) {
    at_.reserve(names.size());
    for (const char* n : names) at_.push_back(data.fieldByName(n).index());
    written_.resize(at_.size());
}

std::string_view FieldReader::textView(size_t i) const {
    const core::ValueView v = view(i);
    if (v.isString()) return v.text();
    // A value that is not text is converted into a per-field buffer, so the returned view stays
    // valid.
    written_[i] = v.toString();
    return written_[i];
}

}  // namespace reports
