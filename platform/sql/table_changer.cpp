#include "platform/sql/table_changer.h"

#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <optional>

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

bool isBlankKey(const Value& v) {
    return v.isNull() || (v.isString() && core::trimmed(std::get<std::string>(v.variant())).empty());
}

// What a value takes bound, or in the engine's record: a text's own bytes, a few for the rest.
uint64_t boundBytes(const Value& v) {
    if (const auto* text = std::get_if<std::string>(&v.variant())) return text->size();
    return 32;
}

// A field whose values the layer lets grow large: a memo, a blob, a text without a size or with a large one.
bool mayHoldLarge(const ds::FieldDef& d) {
    return d.type == ds::FieldType::Memo || d.type == ds::FieldType::Blob ||
           (d.type == ds::FieldType::String && (d.size <= 0 || 4 * static_cast<uint64_t>(d.size) >= kRowRoomFrom));
}

}  // namespace

Database::TableChanger::TableChanger(Database& db, std::string_view table, const std::vector<std::string>& keyFields,
                                     std::function<void(uint64_t)> rowRoom)
    : db_(db), table_(table), qualified_(db.qualifiedTable(table)), defs_(db.fieldDefs(table)),
      rowRoom_(std::move(rowRoom)) {
    for (size_t f = 0; f < defs_.size(); ++f) fieldAt_.try_emplace(core::toLower(defs_[f].name), f);
    for (const auto& k : keyFields) keys_.push_back(&fieldOf(k));
    if (!rowRoom_) return;
    lengthLimit_.emplace(db_.db_);
    schema_ = schemaNameFor(table_);
    indexes_.assign(defs_.size(), 0);
    lengths_.assign(defs_.size(), nullptr);
    // Every index the engine keeps, whatever made it (a unique constraint's too).
    for (const IndexDef& index : db_.readIndexes(schema_, table_, true))
        for (const auto& field : index.fields)
            for (size_t f = 0; f < defs_.size(); ++f)
                if (core::equalsNoCase(defs_[f].name, field)) ++indexes_[f];
}

Database::TableChanger::~TableChanger() {
    for (sqlite3_blob* b : lengths_) sqlite3_blob_close(b);
    // The connection reads and writes on as before.
    lengthLimit_.reset();
}

void Database::TableChanger::useKeyFields(const std::vector<std::string>& keyFields) {
    std::vector<const ds::FieldDef*> keys;
    for (const auto& k : keyFields) keys.push_back(&fieldOf(k));
    if (keys == keys_) return;
    keys_ = std::move(keys);
    find_.reset();
    back_.reset();
}

void Database::TableChanger::apply(const Change& ch, std::vector<Value>* inserted) {
    if (ch.fields.size() != ch.values.size()) throw SqlError("Malformed change");
    if (rowRoom_) limitFor(ch);  // before anything of it is bound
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
        stepCounted(del, ch, nullptr, rowid);
        return;
    }
    if (ch.fields.empty()) return;
    Shape& s = shapeOf(ch);
    const int n = static_cast<int>(s.written.size());
    s.statement->reset();
    bind(*s.statement, s, ch, 1);
    sqlite3_bind_int64(s.statement->get(), n + 1, rowid);
    stepCounted(*s.statement, ch, &s, rowid);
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
    if (const auto at = fieldAt_.find(core::toLower(name)); at != fieldAt_.end()) return defs_[at->second];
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
        bindFieldValue(st.get(), first + static_cast<int>(i), ch.values[i], *s.written[i], Binding::InPlace);
}

Database::TableChanger::Shape& Database::TableChanger::shapeOf(const Change& ch) {
    const auto same = [&](const Shape& s) { return s.kind == ch.kind && s.fields == ch.fields; };
    if (last_ < shapes_.size() && same(shapes_[last_])) return shapes_[last_];
    // A few shapes are told apart by their spelling, as most posts keep one;
    // past them, by the fields they write.
    if (shapes_.size() <= 8)
        for (size_t i = 0; i < shapes_.size(); ++i)
            if (same(shapes_[i])) return shapes_[last_ = i];
    Shape s{ch.kind, ch.fields, {}, nullptr, {}};
    for (const auto& f : ch.fields) s.written.push_back(&fieldOf(f));
    if (const auto at = shapeAt_.find({ch.kind, s.written}); at != shapeAt_.end()) return shapes_[last_ = at->second];
    if (rowRoom_ && ch.kind == Change::Kind::Update)
        for (const ds::FieldDef* d : s.written)
            if (indexes_[placeOf(d)] > 0 && mayHoldLarge(*d)) s.replacedIndexed.push_back(placeOf(d));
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
    shapeAt_.emplace(std::make_pair(s.kind, s.written), shapes_.size());
    shapes_.push_back(std::move(s));
    last_ = shapes_.size() - 1;
    return shapes_.back();
}

void Database::TableChanger::insert(const Change& ch, std::vector<Value>* inserted) {
    Shape& s = shapeOf(ch);
    s.statement->reset();
    bind(*s.statement, s, ch, 1);
    stepCounted(*s.statement, ch, &s, std::nullopt);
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
        find_ = std::make_unique<Stmt>(db_.db_, "SELECT rowid FROM " + qualified_ + " WHERE " + where + " LIMIT 2");
    } else {
        find_->reset();
    }
    for (size_t i = 0; i < keys_.size(); ++i)
        bindValue(find_->get(), static_cast<int>(i + 1), key[i], keys_[i]->type, keys_[i]->name);
    int64_t rowid = 0;
    int found = 0;
    while (find_->step()) {
        rowid = sqlite3_column_int64(find_->get(), 0);
        ++found;
    }
    if (found == 1) return rowid;
    std::string keyText;
    for (size_t i = 0; i < keys_.size(); ++i) keyText += (i ? ", " : "") + valueQuote(key[i]);
    throw TableRefusal(found == 0 ? "No row has the key '" + keyText + "'"
                              : "More than one row has the key '" + keyText + "'");
}

void Database::TableChanger::limitFor(const Change& ch) {
    uint64_t bytes = kRowRoomFrom + granted_;
    for (const Value& v : ch.values) bytes += boundBytes(v);
    for (const Value& v : ch.key) bytes += boundBytes(v);
    lengthLimit_->lowerTo(bytes);
}

// Each large value the change writes once more for each index that holds it;
// an update's stored values of the indexed fields it replaces once, and once
// more for each index (taken out of it).
uint64_t Database::TableChanger::indexedRoom(const Change& ch, const Shape* s, int64_t rowid) {
    uint64_t bytes = 0;
    if (!s) return bytes;
    for (size_t i = 0; i < s->written.size(); ++i)
        if (const int n = indexes_[placeOf(s->written[i])]; n > 0 && ch.values[i].isString())
            bytes += static_cast<uint64_t>(n) * boundBytes(ch.values[i]);
    for (const size_t f : s->replacedIndexed)
        bytes += static_cast<uint64_t>(1 + indexes_[f]) * storedLength(f, rowid);
    return bytes;
}

void Database::TableChanger::stepCounted(Stmt& st, const Change& ch, const Shape* s, std::optional<int64_t> rowid) {
    if (!rowRoom_) {
        st.step();
        return;
    }
    const uint64_t indexed = indexedRoom(ch, s, rowid.value_or(0));
    if (indexed >= kRowRoomFrom) rowRoom_(indexed);
    int rc = sqlite3_step(st.get());
    if (rc == SQLITE_TOOBIG && rowid) {
        // A stored row longer than what was asked for: refused by the engine
        // before it read any of it. Its lengths are read from its header.
        sqlite3_reset(st.get());
        const Stored stored = storedRoom(*rowid, s);
        rowRoom_(stored.engine + indexed);
        granted_ = std::max(granted_, stored.longest);
        limitFor(ch);
        rc = sqlite3_step(st.get());
    }
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throwEngineError(db_.db_, rc);
}

Database::TableChanger::Stored Database::TableChanger::storedRoom(int64_t rowid, const Shape* s) {
    if (!held_) {
        // Whether each field holds text or bytes, read from the row's header alone.
        std::string held;
        for (const auto& d : defs_)
            held += (held.empty() ? "typeof(" : ", typeof(") + quoteIdentifier(d.name) + ") IN ('text', 'blob')";
        held_ = std::make_unique<Stmt>(db_.db_, "SELECT " + held + " FROM " + qualified_ + " WHERE rowid = ?1");
    }
    held_->reset();
    sqlite3_bind_int64(held_->get(), 1, rowid);
    std::vector<bool> texts(defs_.size(), false);
    if (held_->step())
        for (size_t f = 0; f < defs_.size(); ++f) texts[f] = sqlite3_column_int(held_->get(), static_cast<int>(f)) != 0;
    held_->reset();
    Stored out;
    uint64_t kept = 0;
    for (size_t f = 0; f < defs_.size(); ++f) {
        if (!texts[f]) continue;
        const bool written = s && std::any_of(s->written.begin(), s->written.end(),
                                              [&](const ds::FieldDef* d) { return placeOf(d) == f; });
        if (s && !written) {
            const uint64_t length = storedLength(f, rowid);
            kept += length;
            out.engine += kRowCopies * length;
        } else if (indexes_[f] > 0) {
            const uint64_t length = storedLength(f, rowid);
            out.engine += static_cast<uint64_t>(1 + indexes_[f]) * length;
            out.longest = std::max(out.longest, length);
        }
    }
    out.longest = std::max(out.longest, kept);
    return out;
}

// The length of the stored value of field `field` in row `rowid`, text or bytes, from the row's header.
uint64_t Database::TableChanger::storedLength(size_t field, int64_t rowid) {
    sqlite3_blob*& length = lengths_[field];
    // A handle moves from row to row; one the engine let go is made afresh.
    if (length && sqlite3_blob_reopen(length, rowid) != SQLITE_OK) {
        sqlite3_blob_close(length);
        length = nullptr;
    }
    if (!length) {
        const int rc =
            sqlite3_blob_open(db_.db_, schema_.c_str(), table_.c_str(), defs_[field].name.c_str(), rowid, 0, &length);
        if (rc != SQLITE_OK) {
            sqlite3_blob_close(length);
            length = nullptr;
            // The field holds no text or bytes there (null, or a number).
            if (rc == SQLITE_ERROR) return 0;
            throw SqlError(std::string("The size of a row to change cannot be read: ") + sqlite3_errstr(rc));
        }
    }
    return static_cast<uint64_t>(sqlite3_blob_bytes(length));
}

}  // namespace sql
