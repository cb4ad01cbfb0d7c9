/*
 * Keeps every row as a vector of values in field order, with cur_ as the cursor that the Dataset
 * base moves through the do* hooks. The field list may change only while the table is closed, and
 * each row's width stays equal to the number of fields. Sorting reorders the rows and sends the
 * cursor back to the first row. toCsv turns the rows into text with the chosen quoting, and
 * saveToCsv writes that text through core::writeFileAtomically.
 */
#include "platform/dataset/memtable.h"

#include <algorithm>

#include "platform/core/files.h"
#include "platform/core/text.h"

namespace ds {

// The old rows are dropped because their width would no longer match the new field list.
void MemTable::setFieldDefs(std::vector<FieldDef> defs) {
    if (active()) fail("Cannot change the fields of an open table");
    defs_ = std::move(defs);
    rows_.clear();
}

void MemTable::addField(FieldDef def) {
    if (active()) fail("Cannot change the fields of an open table");
    defs_.push_back(std::move(def));
    // Each existing row gains a null value at the end, so doValue and toCsv can still index every
    // row by field position.
    for (auto& r : rows_) r.emplace_back();
}

void MemTable::emptyTable() {
    rows_.clear();
    cur_ = 0;
    // first() runs only in Browse state, so the base re-reads the position of the now empty table.
    if (active() && state() == State::Browse) first();
}

void MemTable::appendRow(std::vector<Value> row) {
    // A 3-value row for 4 fields is refused with "Row has 3 values for 4 fields".
    if (row.size() != defs_.size())
        fail("Row has " + std::to_string(row.size()) + " values for " + std::to_string(defs_.size()) + " fields");
    rows_.push_back(std::move(row));
}

void MemTable::setCurrentRow(int64_t index) {
    if (index < 0 || index >= recordCount()) fail("Row " + std::to_string(index) + " out of range");
    cur_ = index;
    // Both position flags are set to false: a row picked by index is reported as neither at the
    // start nor at the end.
    setPositionFlags(false, false);
}

bool MemTable::doFirst() {
    cur_ = 0;
    // On an empty table cur_ is still 0 and the result is false, and recNo() reports 0 because
    // there are no rows.
    return !rows_.empty();
}

bool MemTable::doLast() {
    if (rows_.empty()) return false;
    cur_ = recordCount() - 1;
    return true;
}

bool MemTable::doNext() {
    // At the last row the cursor stays where it is: with 4 rows and cur_ 3, 3 + 1 >= 4 returns
    // false.
    if (cur_ + 1 >= recordCount()) return false;
    ++cur_;
    return true;
}

bool MemTable::doPrior() {
    if (cur_ <= 0) return false;
    --cur_;
    return true;
}

Value MemTable::doValue(int index) const { return rows_[static_cast<size_t>(cur_)][static_cast<size_t>(index)]; }

void MemTable::doPost(bool inserting, const std::vector<Value>& record) {
    // A new record always goes to the end, whatever row was current, and becomes current; an edit
    // overwrites the current row in place.
    if (inserting) {
        rows_.push_back(record);
        cur_ = recordCount() - 1;
    } else {
        rows_[static_cast<size_t>(cur_)] = record;
    }
}

void MemTable::doDelete() {
    rows_.erase(rows_.begin() + cur_);
    // Deleting the last row moves the cursor to the new last row (4 rows, cur_ 3 gives 3 rows,
    // cur_ 2); with no rows left it becomes 0.
    if (cur_ >= recordCount()) cur_ = std::max<int64_t>(0, recordCount() - 1);
}

void MemTable::sortOn(const std::vector<std::string>& fields, const std::vector<std::string>& descending) {
    // Every key is resolved before sorting starts, so an unknown field fails before any row moves.
    // A name in descending matches its field without regard to case.
    std::vector<std::pair<int, bool>> keys;
    for (const auto& f : fields) {
        int i = fieldIndex(f);
        if (i < 0) fail("Field '" + f + "' not found");
        bool desc = std::any_of(descending.begin(), descending.end(),
                                [&](const std::string& d) { return core::equalsNoCase(d, f); });
        keys.emplace_back(i, desc);
    }
    sortWith([&](const std::vector<Value>& a, const std::vector<Value>& b) {
        for (auto [i, desc] : keys) {
            int c = core::compareValues(a[size_t(i)], b[size_t(i)]);
            // The first key whose values differ decides the order; when all keys are equal the
            // result is false, so stable_sort keeps the two rows in their old order.
            if (c != 0) return desc ? c > 0 : c < 0;
        }
        return false;
    });
}

void MemTable::sortWith(const std::function<bool(const std::vector<Value>&, const std::vector<Value>&)>& less) {
    std::stable_sort(rows_.begin(), rows_.end(), less);
    cur_ = 0;
    if (active() && state() == State::Browse) first();
}

std::string MemTable::toCsv(const CsvOptions& o) const {
    auto quoted = [&](const std::string& s, bool force) {
        // A value is quoted when forced, or when it holds the separator, the quote, CR or LF; each
        // quote inside it is doubled, so a quote in the value comes out as two.
        bool need = force || s.find(o.separator) != std::string::npos || s.find(o.quote) != std::string::npos ||
                    s.find('\n') != std::string::npos || s.find('\r') != std::string::npos;
        if (!need) return s;
        std::string r(1, o.quote);
        for (char c : s) {
            if (c == o.quote) r += o.quote;
            r += c;
        }
        r += o.quote;
        return r;
    };
    std::string out;
    if (o.header) {
        for (size_t i = 0; i < defs_.size(); ++i) {
            if (i) out += o.separator;
            out += quoted(defs_[i].name, o.quoteHeader);
        }
        out += o.lineEnd;
    }
    for (const auto& row : rows_) {
        for (size_t i = 0; i < row.size(); ++i) {
            if (i) out += o.separator;
            const Value& v = row[i];
            FieldType t = defs_[i].type;
            // Only String, Memo and Guid fields count as text for quoteAllTexts.
            bool text = t == FieldType::String || t == FieldType::Memo || t == FieldType::Guid;
            if (v.isNull()) {
                // A null value writes nothing, except in a text column with quoteAllTexts on,
                // where it writes an empty quoted string.
                if (text && o.quoteAllTexts) out += quoted("", true);
            } else if (v.isDate() && o.formatDate) {
                out += o.formatDate(v.toDate());
            } else {
                out += quoted(v.toString(), text && o.quoteAllTexts);
            }
        }
        out += o.lineEnd;
    }
    return out;
}

int MemTable::saveToCsv(const std::string& path, const CsvOptions& opts) const {
    try {
        // The result of writeFileAtomically is returned unchanged; any std::exception it throws is
        // thrown again as DatasetError with the same message.
        return core::writeFileAtomically(path, toCsv(opts));
    } catch (const std::exception& e) {
        throw DatasetError(e.what());
    }
}

}  // namespace ds
