#pragma once
// The one record-set interface behind SQL client queries, xBase tables and the
// in-memory table. Reports walk it with first()/next()/eof() and read fields by
// name; tools edit it with append()/edit()/setValue()/post().
//
// Implementations provide navigation and storage (the do* hooks); the base class
// keeps the edit buffer, the state machine and name lookup, so every kind of
// record set edits and reports errors the same way.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/value.h"

namespace ds {

using core::Date;
using core::DateTime;
using core::Value;
using core::ValueView;

enum class FieldType {
    String,    // fixed or variable text (CHAR, VARCHAR, xBase C)
    Memo,      // long text
    Blob,      // bytes
    Integer,   // whole number (INTEGER, xBase I, N without decimals)
    AutoInc,   // whole number the store assigns
    Float,     // FLOAT, NUMERIC with decimals, xBase N/F/B
    Currency,  // MONEY, xBase Y
    Boolean,
    Date,
    DateTime,  // TIMESTAMP, xBase T
    Time,      // time of day, read as a DateTime on 1899-12-30
    Guid,      // "{...}" text
};
const char* fieldTypeName(FieldType t);

struct FieldDef {
    std::string name;
    FieldType type = FieldType::String;
    int size = 0;      // characters for texts, digits for numbers, 0 when not fixed
    int decimals = 0;
    bool required = false;
};

// Every failure of a record set: a clear message (which file, server, field...).
class DatasetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A post or delete refused, nothing stored, because another user changed or
// deleted the record since it was read (stores that check: xBase tables).
class RecordChanged : public DatasetError {
public:
    struct Difference {
        int field;
        Value asRead, stored, mine;  // `mine`: what this edit holds (a delete: as read)
    };
    RecordChanged(const std::string& message, std::vector<Difference> differences)
        : DatasetError(message), differences_(std::move(differences)) {}
    // Deleted meanwhile: no differences to show.
    bool deleted() const { return differences_.empty(); }
    const std::vector<Difference>& differences() const { return differences_; }

private:
    std::vector<Difference> differences_;
};

// Mixed into a failure that comes once the change was made all the same (a
// store saved it, but could not flush it to the disk): the record set's
// post() and remove() end as done, so the change is not made again, and the
// failure reaches the caller to say what stands against it; so does open()
// of a text that changed tables before giving its rows.
class ChangeMade {
public:
    virtual ~ChangeMade() = default;
};

class Dataset;

// Throws RecordChanged where the record as stored now differs from the values
// read: in the fields an edit changed (`mine`: its values) and holds otherwise,
// or in any field (`mine` null: a delete; `everyField`: an edit checked whole).
void checkAgainstStored(const Dataset& set, const std::vector<Value>& asRead, const std::vector<Value>* mine,
                        const std::function<Value(int)>& stored, bool everyField = false);

struct LocateOptions {
    bool caseInsensitive = false;
    bool partialKey = false;  // texts match on their start
};

// A light handle on one field of the current record.
class Field {
public:
    Field(Dataset* ds, int index) : ds_(ds), index_(index) {}
    const FieldDef& def() const;
    const std::string& name() const { return def().name; }
    int index() const { return index_; }

    Value value() const;
    bool isNull() const { return value().isNull(); }
    std::string asString() const { return value().toString(); }
    int64_t asInteger() const { return value().toInt(); }
    double asFloat() const { return value().toDouble(); }
    bool asBoolean() const { return value().toBool(); }
    Date asDate() const { return value().toDate(); }
    DateTime asDateTime() const { return value().toDateTime(); }

    // Only while the record set is in edit or insert state.
    void setValue(const Value& v);
    void clear() { setValue(Value()); }

private:
    Dataset* ds_;
    int index_;
};

class Dataset {
public:
    enum class State { Inactive, Browse, Edit, Insert };

    virtual ~Dataset() = default;
    Dataset() = default;
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    // --- open / close
    void open();
    void close();
    bool active() const { return state_ != State::Inactive; }
    void setActive(bool on) { on ? open() : close(); }
    State state() const { return state_; }

    // --- structure
    virtual const std::vector<FieldDef>& fieldDefs() const = 0;
    int fieldCount() const { return static_cast<int>(fieldDefs().size()); }
    int fieldIndex(std::string_view name) const;  // case-insensitive; -1 when unknown
    bool hasField(std::string_view name) const { return fieldIndex(name) >= 0; }
    // Throws DatasetError "Field 'NAME' not found (TABLE)", TABLE the display name.
    Field fieldByName(std::string_view name);
    Field field(int index);
    Field operator[](std::string_view name) { return fieldByName(name); }

    // --- navigation (a failed move leaves eof()/bof() set)
    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }
    bool isEmpty() const { return recordCount() == 0; }
    virtual int64_t recordCount() const = 0;
    // 1-based position of the current record in the current order; 0 when none.
    // Another user's append or delete moves it: hold a record by recordId().
    virtual int64_t recNo() const = 0;
    // What identifies the current record while the set stays open, whatever
    // the order and other users' appends and deletes: its number in the file
    // (xBase), the engine's row id (SQL table); the place of a row held in
    // memory otherwise. 0 when there is none.
    virtual int64_t recordId() const { return recNo(); }
    // Makes the record of that identity current (the file as it is now);
    // false, staying put, when it is gone.
    virtual bool gotoRecordId(int64_t id);

    // Current record's value (the edit buffer while editing or inserting).
    Value value(int index) const;
    // The same value read in place, its text not copied: it holds until the
    // record set moves or changes. Keep it with toValue().
    ValueView view(int index) const {
        // Reports read every field of every row this way, so browsing takes the short road.
        if (state_ == State::Browse && static_cast<size_t>(index) < fieldDefs().size() && hasCurrent())
            return doView(index);
        return viewElsewhere(index);
    }

    // --- editing
    void append();  // new record at the end; post() stores it
    void insert() { append(); }
    void edit();
    // Edits from the values the caller showed (one per field): a post then
    // tells another user's change since then from this edit's own. With
    // EveryField the post is refused where another user changed any field,
    // not only one this edit changed: for a record told apart by all it shows.
    enum class EditCheck { ChangedFields, EveryField };
    void edit(std::vector<Value> asRead, EditCheck check = EditCheck::ChangedFields);
    // An edit stores only the fields it changed; where another user changed one
    // of them too since it was read, post() throws RecordChanged (nothing stored).
    void post();
    // After that refusal: the stored values of its fields count as read, and
    // the edit keeps its own values (`keepMine`) or takes the stored ones.
    void rebase(const RecordChanged& changed, bool keepMine);
    // For a store that does not check as it writes: the caller re-read the
    // record (`stored`, one value a field; empty when it is gone) and this
    // throws RecordChanged as a checking store's post() would.
    void checkEdit(const std::vector<Value>& stored) const;
    // The refusal of a change to a record deleted meanwhile.
    [[noreturn]] void recordGone() const;
    void cancel();
    void remove();  // deletes the current record
    // Deletes it unless another user changed or deleted it since `asRead` was
    // shown: then RecordChanged, nothing deleted.
    void remove(std::vector<Value> asRead);
    void setValue(int index, const Value& v);

    // Moves to the first record (in the current order) whose fields equal the
    // values; returns false and stays put when none does.
    bool locate(const std::vector<std::string>& fields, const std::vector<Value>& values,
                LocateOptions opts = {});
    bool locate(std::string_view field, const Value& v, LocateOptions opts = {}) {
        return locate(std::vector<std::string>{std::string(field)}, {v}, opts);
    }

    // A short name for messages ("SALECALL.DBF", "select * from ...").
    virtual std::string displayName() const { return {}; }

protected:
    // Implementations: open the source and load/prepare; close it.
    virtual void doOpen() = 0;
    virtual void doClose() = 0;
    // Move to the first/last/next/prior record; return false when there is none.
    virtual bool doFirst() = 0;
    virtual bool doLast() = 0;
    virtual bool doNext() = 0;
    virtual bool doPrior() = 0;
    // The stored value of the current record.
    virtual Value doValue(int index) const = 0;
    // Sets that hold their records in memory view them there; by default a
    // copy per field is kept until the next view of that field.
    virtual ValueView doView(int index) const;
    // Store the record: inserting, or replacing the current one; afterwards the
    // stored record is current. Throw DatasetError to refuse (nothing changed).
    virtual void doPost(bool inserting, const std::vector<Value>& record) = 0;
    // Delete the current record; afterwards the following one (or the last) is current.
    virtual void doDelete() = 0;
    // Values a new record starts with (nulls by default).
    virtual std::vector<Value> newRecordValues();
    // Whether a current record exists (false on an empty set).
    virtual bool hasCurrent() const { return recordCount() > 0 && !(eof_ && bof_); }
    // Let implementations refuse editing (read-only sets).
    virtual bool canModify() const { return true; }
    // Why editing is refused, said whole with what to do (the file, its folder);
    // empty for the plain "The record set is read-only".
    virtual std::string readOnlyReason() const { return {}; }

    // Whether the edit being posted changed that field since it was read.
    bool editChanged(int index, const std::vector<Value>& record) const;
    // For doPost of an edit and a checked doDelete, under the store's write
    // lock with the record as stored now: throws RecordChanged when another
    // writer changed a field this edit changed too (a delete: any field).
    void checkStored(const std::vector<Value>& record, const std::function<Value(int)>& stored) const;
    // Whether a doDelete is to be checked against the values shown.
    bool deleteChecked() const { return checkingDelete_; }

    // After a doPost/doDelete that changed the position, implementations may reset flags.
    void setPositionFlags(bool bof, bool eof) { bof_ = bof; eof_ = eof; }
    [[noreturn]] void fail(const std::string& message) const;

private:
    void requireActive(const char* what) const;
    void requireBrowse(const char* what) const;
    void requireModifiable() const;
    // Throws unless the record set is open and the index names a field.
    void requireField(int index) const;
    ValueView viewElsewhere(int index) const;

    State state_ = State::Inactive;
    bool eof_ = true;
    bool bof_ = true;
    std::vector<Value> buffer_;
    std::vector<Value> asRead_;  // the record as an edit or checked delete read it
    bool checkingDelete_ = false;
    bool checkingEveryField_ = false;
    mutable std::vector<Value> viewed_;
};

}  // namespace ds
