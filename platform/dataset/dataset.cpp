/*
 * Keeps the base-class side of every record set: state checks, the bof/eof flags, the edit buffer
 * and the check against another user's change. Each public move or edit first checks the state
 * (Inactive, Browse, Edit, Insert), then calls the implementation's do* hook and sets bof_/eof_
 * from its answer. An edit copies the current record into buffer_ and asRead_. post() hands
 * buffer_ to doPost, which may call checkStored to compare the values read, the edit's own values
 * and the stored record, and throw RecordChanged. A ChangeMade from open, post or remove is held
 * until the state has moved on, then rethrown.
 */
#include "platform/dataset/dataset.h"

#include <exception>

#include "platform/core/heartbeat.h"
#include "platform/core/text.h"

namespace ds {
namespace {

// A blank text and an empty field are the same to the one who typed it.
bool sameValue(const Value& a, const Value& b) {
    // A null matches a null or an empty text: null and "" are the same, while null and "0" differ.
    // Two non-nulls go to core::compareValues.
    if (a.isNull() || b.isNull()) return (a.isNull() || a.toString().empty()) && (b.isNull() || b.toString().empty());
    return core::compareValues(a, b) == 0;
}

std::string quoted(const Value& v) { return "\"" + v.toString() + "\""; }

}  // namespace

const char* fieldTypeName(FieldType t) {
    switch (t) {
        case FieldType::String: return "String";
        case FieldType::Memo: return "Memo";
        case FieldType::Blob: return "Blob";
        case FieldType::Integer: return "Integer";
        case FieldType::AutoInc: return "AutoInc";
        case FieldType::Float: return "Float";
        case FieldType::Currency: return "Currency";
        case FieldType::Boolean: return "Boolean";
        case FieldType::Date: return "Date";
        case FieldType::DateTime: return "DateTime";
        case FieldType::Time: return "Time";
        case FieldType::Guid: return "Guid";
    }
    return "Unknown";
}

const FieldDef& Field::def() const { return ds_->fieldDefs().at(static_cast<size_t>(index_)); }
Value Field::value() const { return ds_->value(index_); }
void Field::setValue(const Value& v) { ds_->setValue(index_, v); }

void Dataset::fail(const std::string& message) const {
    std::string name = displayName();
    // The display name, when there is one, ends the message, as in "Field 'X' not found
    // (SALECALL.DBF)".
    throw DatasetError(name.empty() ? message : message + " (" + name + ")");
}

void Dataset::requireActive(const char* what) const {
    if (state_ == State::Inactive) fail(std::string("Cannot ") + what + ": the record set is not open");
}

void Dataset::requireBrowse(const char* what) const {
    requireActive(what);
    if (state_ != State::Browse) fail(std::string("Cannot ") + what + " while a record is being edited");
}

void Dataset::requireModifiable() const {
    if (canModify()) return;
    // An implementation's own reason is thrown whole, without the display name added.
    if (std::string why = readOnlyReason(); !why.empty()) throw DatasetError(why);
    fail("The record set is read-only");
}

void Dataset::open() {
    if (active()) return;
    // A ChangeMade from doOpen does not stop the open: the set still goes to its first record
    // before the failure is rethrown.
    std::exception_ptr made;
    try {
        doOpen();
    } catch (const ChangeMade&) {
        made = std::current_exception();
    }
    // first() requires Browse, so the state must change before it is called.
    state_ = State::Browse;
    try {
        first();
    } catch (...) {
        state_ = State::Inactive;
        doClose();
        throw;
    }
    if (made) std::rethrow_exception(made);
}

void Dataset::close() {
    if (!active()) return;
    buffer_.clear();
    asRead_.clear();
    viewed_.clear();
    state_ = State::Inactive;
    // Both flags set makes hasCurrent() false until the set is opened again.
    eof_ = bof_ = true;
    doClose();
}

int Dataset::fieldIndex(std::string_view name) const {
    const auto& defs = fieldDefs();
    for (size_t i = 0; i < defs.size(); ++i)
        if (core::equalsNoCase(defs[i].name, name)) return static_cast<int>(i);
    return -1;
}

Field Dataset::fieldByName(std::string_view name) {
    int i = fieldIndex(name);
    // A damaged field name is found out here: the message names the table.
    if (i < 0) fail("Field '" + std::string(name) + "' not found");
    return Field(this, i);
}

Field Dataset::field(int index) {
    if (index < 0 || index >= fieldCount())
        fail("Field index " + std::to_string(index) + " out of range");
    return Field(this, index);
}

void Dataset::first() {
    requireBrowse("move");
    bool ok = doFirst();
    // On an empty set doFirst fails and both flags end true, which hasCurrent() reads as no
    // current record.
    bof_ = true;
    eof_ = !ok;
}

void Dataset::last() {
    requireBrowse("move");
    bool ok = doLast();
    // After last() eof() is already true on a non-empty set, so a following next() does nothing,
    // while prior() moves back.
    eof_ = true;
    bof_ = !ok;
}

void Dataset::next() {
    core::heartbeat();
    requireBrowse("move");
    // Once at the end, next() returns without calling doNext again.
    if (eof_) return;
    if (doNext()) {
        bof_ = false;
    } else {
        eof_ = true;
    }
}

void Dataset::prior() {
    requireBrowse("move");
    if (bof_) return;
    if (doPrior()) {
        eof_ = false;
    } else {
        bof_ = true;
    }
}

void Dataset::requireField(int index) const {
    requireActive("read a field");
    if (index < 0 || index >= static_cast<int>(fieldDefs().size()))
        fail("Field index " + std::to_string(index) + " out of range");
}

Value Dataset::value(int index) const {
    requireField(index);
    // While editing or inserting, the buffer answers, so a reader sees values set but not yet
    // posted.
    if (state_ == State::Edit || state_ == State::Insert) return buffer_[static_cast<size_t>(index)];
    // With no current record the answer is a null value, and doValue is never called.
    if (!hasCurrent()) return Value();
    return doValue(index);
}

ValueView Dataset::viewElsewhere(int index) const {
    requireField(index);
    if (state_ == State::Edit || state_ == State::Insert) return buffer_[static_cast<size_t>(index)];
    if (!hasCurrent()) return {};
    return doView(index);
}

ValueView Dataset::doView(int index) const {
    const auto i = static_cast<size_t>(index);
    // viewed_ grows to the field count on first use. Each view of a field overwrites that field's
    // copy, so a view holds only until the same field is viewed again.
    if (viewed_.size() <= i) viewed_.resize(fieldDefs().size());
    viewed_[i] = doValue(index);
    return viewed_[i];
}

std::vector<Value> Dataset::newRecordValues() { return std::vector<Value>(fieldDefs().size()); }

void Dataset::append() {
    requireBrowse("append");
    requireModifiable();
    // An insert starts from newRecordValues(), and the current record stays untouched until
    // post().
    buffer_ = newRecordValues();
    state_ = State::Insert;
}

void Dataset::edit() {
    requireActive("edit");
    // In Edit or Insert this is a no-op, so the buffer in progress is kept.
    if (state_ != State::Browse) return;
    requireModifiable();
    if (!hasCurrent()) fail("Cannot edit: there is no current record");
    std::vector<Value> buf;
    buf.reserve(fieldDefs().size());
    // asRead_ and buffer_ start equal, so editChanged() later tells which fields setValue()
    // changed.
    for (int i = 0; i < fieldCount(); ++i) buf.push_back(doValue(i));
    asRead_ = buf;
    buffer_ = std::move(buf);
    state_ = State::Edit;
}

void Dataset::edit(std::vector<Value> asRead, EditCheck check) {
    requireActive("edit");
    if (state_ != State::Browse) return;
    // The size is checked first, so values that do not match the fields never start an edit.
    if (asRead.size() != fieldDefs().size()) fail("Cannot edit: the values read do not match the fields");
    edit();
    // The caller's values replace both the buffer and asRead_, so a post compares the stored
    // record with what the caller showed, not with what edit() just read.
    buffer_ = asRead;
    asRead_ = std::move(asRead);
    checkingEveryField_ = check == EditCheck::EveryField;
}

void Dataset::rebase(const RecordChanged& changed, bool keepMine) {
    // Only an edit can be rebased; an insert read nothing.
    if (state_ != State::Edit) return;
    for (const auto& d : changed.differences()) {
        const auto i = static_cast<size_t>(d.field);
        if (i >= asRead_.size()) continue;
        // Example: read "A", mine "B", stored now "C". After the rebase asRead_ holds "C". With
        // keepMine the buffer stays "B" and the next post stores it; without it the buffer becomes
        // "C" and the field no longer counts as changed.
        asRead_[i] = d.stored;
        if (!keepMine) buffer_[i] = d.stored;
    }
}

bool Dataset::editChanged(int index, const std::vector<Value>& record) const {
    const auto i = static_cast<size_t>(index);
    // A field past the end of either vector counts as changed.
    return i >= asRead_.size() || i >= record.size() || !sameValue(record[i], asRead_[i]);
}

void checkAgainstStored(const Dataset& set, const std::vector<Value>& asRead, const std::vector<Value>* mine,
                        const std::function<Value(int)>& stored, bool everyField) {
    std::vector<RecordChanged::Difference> differences;
    std::string which;
    for (int i = 0; i < set.fieldCount() && static_cast<size_t>(i) < asRead.size(); ++i) {
        const Value& read = asRead[size_t(i)];
        // Skips a field past the edit's values, or one this edit left as read unless every field
        // is checked. With mine null, as for a delete, every field is compared.
        if (mine && (size_t(i) >= mine->size() || (!everyField && sameValue((*mine)[size_t(i)], read)))) continue;
        Value now = stored(i);
        if (sameValue(now, read)) continue;
        const Value& yours = mine ? (*mine)[size_t(i)] : read;
        // Example: read "A", stored "B", yours "B": no conflict.
        if (mine && sameValue(now, yours)) continue;  // both made the same change
        // Builds entries such as NAME (was "A", now "C", yours "B"), joined by commas.
        which += (which.empty() ? "" : ", ") + set.fieldDefs()[size_t(i)].name + " (was " + quoted(read) + ", now " +
                 quoted(now) + (mine ? ", yours " + quoted(yours) : "") + ")";
        differences.push_back({i, read, std::move(now), yours});
    }
    if (differences.empty()) return;
    std::string message = "Another user changed this record since it was read: " + which;
    const std::string name = set.displayName();
    throw RecordChanged(name.empty() ? message : message + " (" + name + ")", std::move(differences));
}

void Dataset::checkStored(const std::vector<Value>& record, const std::function<Value(int)>& stored) const {
    // A checked delete passes no edit values, so every field is compared; the every-field setting
    // applies only to edits.
    checkAgainstStored(*this, asRead_, checkingDelete_ ? nullptr : &record, stored,
                       checkingEveryField_ && !checkingDelete_);
}

void Dataset::checkEdit(const std::vector<Value>& stored) const {
    if (state_ != State::Edit) return;
    // A stored record of another length reads as deleted; the caller passes it empty when the
    // record is gone.
    if (stored.size() != asRead_.size()) recordGone();
    checkStored(buffer_, [&stored](int i) { return stored[size_t(i)]; });
}

void Dataset::recordGone() const {
    std::string message = "Another user deleted this record since it was read";
    const std::string name = displayName();
    throw RecordChanged(name.empty() ? message : message + " (" + name + ")", {});
}

void Dataset::setValue(int index, const Value& v) {
    if (state_ != State::Edit && state_ != State::Insert)
        fail("Cannot set field '" + (index >= 0 && index < fieldCount() ? fieldDefs()[size_t(index)].name
                                                                       : std::to_string(index)) +
             "': the record set is not in edit or insert mode");
    if (index < 0 || index >= fieldCount()) fail("Field index " + std::to_string(index) + " out of range");
    buffer_[static_cast<size_t>(index)] = v;
}

void Dataset::post() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    bool inserting = state_ == State::Insert;
    std::exception_ptr made;
    try {
        doPost(inserting, buffer_);  // throws: stays in edit/insert with the buffer intact
    } catch (const ChangeMade&) {
        made = std::current_exception();
    }
    buffer_.clear();
    asRead_.clear();
    checkingEveryField_ = false;
    state_ = State::Browse;
    // doPost leaves the stored record current, so both flags are cleared.
    bof_ = eof_ = false;
    if (made) std::rethrow_exception(made);
}

void Dataset::cancel() {
    if (state_ != State::Edit && state_ != State::Insert) return;
    buffer_.clear();
    asRead_.clear();
    // The every-field check is reset too, so the next edit checks only the fields it changes.
    checkingEveryField_ = false;
    state_ = State::Browse;
}

void Dataset::remove(std::vector<Value> asRead) {
    if (asRead.size() != fieldDefs().size()) fail("Cannot delete: the values read do not match the fields");
    requireBrowse("delete");
    asRead_ = std::move(asRead);
    // checkingDelete_ makes checkStored, called from a checked doDelete, compare every field
    // against asRead_. The flag and asRead_ are cleared on success and on failure, so a later
    // plain remove() is unchecked.
    checkingDelete_ = true;
    try {
        remove();
    } catch (...) {
        checkingDelete_ = false;
        asRead_.clear();
        throw;
    }
    checkingDelete_ = false;
    asRead_.clear();
}

void Dataset::remove() {
    requireBrowse("delete");
    requireModifiable();
    if (!hasCurrent()) fail("Cannot delete: there is no current record");
    std::exception_ptr made;
    try {
        doDelete();
    } catch (const ChangeMade&) {
        made = std::current_exception();
    }
    // doDelete leaves the following or last record current; a set emptied by the delete gets both
    // flags true.
    bool any = hasCurrent();
    bof_ = !any;
    eof_ = !any;
    if (made) std::rethrow_exception(made);
}

bool Dataset::gotoRecordId(int64_t id) {
    requireBrowse("move");
    // A non-positive id names no record: false, without moving.
    if (id <= 0) return false;
    // Already there: the flags are cleared so the record reads as current, even after last() had
    // left eof() set.
    if (hasCurrent() && recordId() == id) {
        eof_ = bof_ = false;
        return true;
    }
    const int64_t here = hasCurrent() ? recordId() : 0;
    const bool wasEof = eof_, wasBof = bof_;
    for (first(); !eof(); next())
        if (recordId() == id) return true;
    // Not found: a second scan returns to the record that was current, by its identity. The flags
    // are then restored as they were before the search.
    if (here > 0)
        for (first(); !eof() && recordId() != here; next()) {
        }
    eof_ = wasEof;
    bof_ = wasBof;
    return false;
}

bool Dataset::locate(const std::vector<std::string>& fields, const std::vector<Value>& values,
                     LocateOptions opts) {
    requireBrowse("locate");
    if (fields.size() != values.size()) fail("Locate needs one value per field");
    std::vector<int> idx;
    // fieldByName throws on an unknown name before any record is read.
    for (const auto& f : fields) idx.push_back(fieldByName(f).index());
    auto matches = [&]() {
        for (size_t k = 0; k < idx.size(); ++k) {
            Value have = doValue(idx[k]);
            const Value& want = values[k];
            // If either side is text, both compare as text. With partialKey, "SM" matches "SMITH";
            // caseInsensitive upper-cases both sides first.
            if (want.isString() || have.isString()) {
                std::string a = have.toString(), b = want.toString();
                if (opts.caseInsensitive) { a = core::toUpper(a); b = core::toUpper(b); }
                if (opts.partialKey ? a.compare(0, b.size(), b) != 0 : a != b) return false;
            } else if (want.isNull() != have.isNull() || core::compareValues(have, want) != 0) {
                return false;
            }
        }
        return true;
    };
    const int64_t startId = hasCurrent() ? recordId() : 0;
    bool wasEof = eof_, wasBof = bof_;
    // The scan calls doFirst/doNext directly, so the flags change only on a match.
    if (doFirst()) {
        do {
            if (matches()) {
                bof_ = eof_ = false;
                return true;
            }
        } while (doNext());
    }
    // Not found: back to the record the scan started from, by its identity
    // (the scan may have taken up records another user added before it).
    if (startId > 0) gotoRecordId(startId);
    eof_ = wasEof;
    bof_ = wasBof;
    return false;
}

}  // namespace ds
