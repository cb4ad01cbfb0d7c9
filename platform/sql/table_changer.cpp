#include "platform/sql/table_changer.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>

#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/sql/engine.h"
#include "platform/sql/engine_values.h"
#include "platform/sql/errors.h"
#include "platform/sql/field_types.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/statement_text.h"

namespace sql {
namespace {

// Below this, a row's long values cost the engine no more than the slack the
// query server's count leaves.
constexpr uint64_t kLargeRow = uint64_t{1} << 20;

bool isBlankKey(const Value& v) {
    return v.isNull() || (v.isString() && core::trimmed(std::get<std::string>(v.variant())).empty());
}

}  // namespace

Database::TableChanger::TableChanger(Database& db, std::string_view table, const std::vector<std::string>& keyFields,
                                     std::function<void(uint64_t)> rowRoom)
    : db_(db), table_(table), qualified_(db.qualifiedTable(table)), defs_(db.fieldDefs(table)),
      rowRoom_(std::move(rowRoom)) {
    for (const auto& k : keyFields) keys_.push_back(&fieldOf(k));
    if (!rowRoom_) return;
    schema_ = schemaNameFor(table_);
    for (const auto& d : defs_)
        if (d.type == ds::FieldType::Memo || d.type == ds::FieldType::Blob) longFields_.push_back(d.name);
    longHeld_.assign(longFields_.size(), false);
    lengths_.assign(longFields_.size(), nullptr);
}

Database::TableChanger::~TableChanger() {
    for (sqlite3_blob* b : lengths_) sqlite3_blob_close(b);
}

void Database::TableChanger::apply(const Change& ch, std::vector<Value>* inserted) {
    if (ch.fields.size() != ch.values.size()) throw SqlError("Malformed change");
    if (ch.kind == Change::Kind::Insert) return insert(ch, inserted);
    // Update or delete: the key must name exactly one row.
    if (keys_.empty()) throw SqlError("No key fields given to find the row");
    if (ch.key.size() != keys_.size()) throw SqlError("Malformed change key");
    for (size_t i = 0; i < keys_.size(); ++i)
        if (isBlankKey(ch.key[i]))
            throw SqlError("Key field '" + keys_[i]->name + "' is empty; the row cannot be identified");
    const int64_t rowid = rowOf(ch.key);
    if (ch.kind == Change::Kind::Delete) {
        Stmt& del = prepared(delete_, "DELETE FROM " + qualified_ + " WHERE rowid = ?1");
        sqlite3_bind_int64(del.get(), 1, rowid);
        del.step();
        return;
    }
    if (ch.fields.empty()) return;
    Shape& s = shapeOf(ch);
    if (!longFields_.empty())
        if (const uint64_t bytes = keptLongBytes(rowid, s); bytes >= kLargeRow) rowRoom_(bytes);
    const int n = static_cast<int>(s.written.size());
    s.statement->reset();
    bind(*s.statement, s, ch, 1);
    sqlite3_bind_int64(s.statement->get(), n + 1, rowid);
    s.statement->step();
}

void Database::TableChanger::applyAll(const PostSpool& spool, size_t index, InsertedKeySink* inserted,
                                      uint64_t firstChange) {
    uint64_t change = firstChange;
    std::vector<Value> key;
    spool.forEachChange(index, [&](const Change& ch) {
        apply(ch, inserted ? &key : nullptr);
        if (!key.empty()) inserted->add(change, std::move(key));
        key.clear();
        ++change;
    });
    // Keys that cannot be kept are found before the post commits: nothing changed.
    if (inserted) inserted->flush();
}

const ds::FieldDef& Database::TableChanger::fieldOf(const std::string& name) const {
    for (const auto& d : defs_)
        if (core::equalsNoCase(d.name, name)) return d;
    // Named by whoever says the change was not saved, as every refusal of it is.
    throw TableRefusal("Field '" + name + "' not found");
}

Stmt& Database::TableChanger::prepared(std::unique_ptr<Stmt>& st, const std::string& text) {
    if (st)
        st->reset();
    else
        st = std::make_unique<Stmt>(db_.db_, text);
    return *st;
}

// The change's values are bound where they lie: it outlives the statement's
// step, and the statement is reset before its next use.
void Database::TableChanger::bind(Stmt& st, const Shape& s, const Change& ch, int first) {
    for (size_t i = 0; i < s.written.size(); ++i)
        bindValue(st.get(), first + static_cast<int>(i), ch.values[i], s.written[i]->type, s.written[i]->name,
                  Binding::InPlace);
}

Database::TableChanger::Shape& Database::TableChanger::shapeOf(const Change& ch) {
    const auto same = [&](const Shape& s) { return s.kind == ch.kind && s.fields == ch.fields; };
    if (last_ < shapes_.size() && same(shapes_[last_])) return shapes_[last_];
    for (size_t i = 0; i < shapes_.size(); ++i)
        if (same(shapes_[i])) return shapes_[last_ = i];
    Shape s{ch.kind, ch.fields, {}, nullptr};
    for (const auto& f : ch.fields) s.written.push_back(&fieldOf(f));
    std::string text;
    if (ch.kind == Change::Kind::Insert) {
        std::string cols, params;
        for (size_t i = 0; i < s.written.size(); ++i) {
            cols += (i ? ", " : "") + quoteIdentifier(s.written[i]->name);
            params += (i ? ", ?" : "?") + std::to_string(i + 1);
        }
        text = s.written.empty() ? "INSERT INTO " + qualified_ + " DEFAULT VALUES"
                                 : "INSERT INTO " + qualified_ + " (" + cols + ") VALUES (" + params + ")";
    } else {
        std::string set;
        for (size_t i = 0; i < s.written.size(); ++i)
            set += (i ? ", " : "") + quoteIdentifier(s.written[i]->name) + " = ?" + std::to_string(i + 1);
        text = "UPDATE " + qualified_ + " SET " + set + " WHERE rowid = ?" + std::to_string(s.written.size() + 1);
    }
    s.statement = std::make_unique<Stmt>(db_.db_, text);
    shapes_.push_back(std::move(s));
    last_ = shapes_.size() - 1;
    return shapes_.back();
}

void Database::TableChanger::insert(const Change& ch, std::vector<Value>* inserted) {
    Shape& s = shapeOf(ch);
    s.statement->reset();
    bind(*s.statement, s, ch, 1);
    s.statement->step();
    if (!inserted || keys_.empty()) return;
    std::string select;
    for (size_t i = 0; i < keys_.size(); ++i) select += (i ? ", " : "") + quoteIdentifier(keys_[i]->name);
    Stmt& back = prepared(back_, "SELECT " + select + " FROM " + qualified_ + " WHERE rowid = ?1");
    sqlite3_bind_int64(back.get(), 1, sqlite3_last_insert_rowid(db_.db_));
    if (back.step())
        for (size_t i = 0; i < keys_.size(); ++i)
            inserted->push_back(readColumnValue(back.get(), static_cast<int>(i), keys_[i]->type));
    back.reset();  // no read left open beside the next change
}

// The one row the key names; refuses none and several.
int64_t Database::TableChanger::rowOf(const std::vector<Value>& key) {
    if (!find_) {
        std::string where;
        for (size_t i = 0; i < keys_.size(); ++i)
            where += (i ? " AND " : "") + quoteIdentifier(keys_[i]->name) + " = ?" + std::to_string(i + 1);
        // Whether each long field holds text or bytes, read from the row's header alone.
        std::string held;
        for (const auto& f : longFields_) held += ", typeof(" + quoteIdentifier(f) + ") IN ('text', 'blob')";
        find_ = std::make_unique<Stmt>(db_.db_,
                                       "SELECT rowid" + held + " FROM " + qualified_ + " WHERE " + where + " LIMIT 2");
    } else {
        find_->reset();
    }
    for (size_t i = 0; i < keys_.size(); ++i)
        bindValue(find_->get(), static_cast<int>(i + 1), key[i], keys_[i]->type, keys_[i]->name);
    int64_t rowid = 0;
    int found = 0;
    while (find_->step()) {
        rowid = sqlite3_column_int64(find_->get(), 0);
        for (size_t i = 0; i < longFields_.size(); ++i)
            longHeld_[i] = sqlite3_column_int(find_->get(), static_cast<int>(i + 1)) != 0;
        ++found;
    }
    if (found == 1) return rowid;
    std::string keyText;
    for (size_t i = 0; i < keys_.size(); ++i) keyText += (i ? ", " : "") + valueQuote(key[i]);
    throw TableRefusal(found == 0 ? "No row has the key '" + keyText + "'"
                              : "More than one row has the key '" + keyText + "'");
}

// The bytes the row's long values that the update keeps hold, from their
// lengths in its header: the values themselves are not read. The engine
// reads and writes anew only the values an update keeps; the ones it writes
// are the change's own.
uint64_t Database::TableChanger::keptLongBytes(int64_t rowid, const Shape& s) {
    uint64_t bytes = 0;
    for (size_t i = 0; i < longFields_.size(); ++i) {
        if (!longHeld_[i]) continue;
        const auto written = [&](const ds::FieldDef* d) { return core::equalsNoCase(d->name, longFields_[i]); };
        if (std::any_of(s.written.begin(), s.written.end(), written)) continue;
        sqlite3_blob*& length = lengths_[i];
        // A handle moves from row to row; one the engine let go is made afresh.
        if (length && sqlite3_blob_reopen(length, rowid) != SQLITE_OK) {
            sqlite3_blob_close(length);
            length = nullptr;
        }
        if (!length &&
            sqlite3_blob_open(db_.db_, schema_.c_str(), table_.c_str(), longFields_[i].c_str(), rowid, 0, &length) !=
                SQLITE_OK) {
            sqlite3_blob_close(length);
            length = nullptr;
            throw SqlError(std::string("The size of a row to change cannot be read: ") + sqlite3_errmsg(db_.db_));
        }
        bytes += static_cast<uint64_t>(sqlite3_blob_bytes(length));
    }
    return bytes;
}

}  // namespace sql
