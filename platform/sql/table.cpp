/*
 * Reads every row of one table into the RowStore at open, each field plus its rowid, ordered by
 * the chosen index's fields and then rowid; rowids_ runs parallel to rows_. A post or delete runs
 * inside db_->writeTable. It first compares the stored row with the values read, then writes by
 * rowid and reads the row back. The stored version is then placed at its sorted position in the
 * local set, with no reload. SavedWithNote is held until the local set is updated; other engine
 * errors are reworded through tableFileTrouble.
 */
#include "platform/sql/table.h"

#include <sqlite3.h>

#include <algorithm>
#include <exception>
#include <functional>

#include "platform/core/text.h"
#include "platform/sql/engine.h"
#include "platform/sql/engine_files.h"
#include "platform/sql/engine_values.h"
#include "platform/sql/errors.h"
#include "platform/sql/field_types.h"
#include "platform/sql/file_trouble.h"

namespace sql {

Table::Table(std::filesystem::path folder, std::string tableName)
    : folder_(std::move(folder)), name_(std::move(tableName)) {}

Table::~Table() = default;

void Table::setFolder(std::filesystem::path folder) {
    if (active()) fail("Cannot change the folder of an open table");
    folder_ = std::move(folder);
}

void Table::setTableName(std::string name) {
    if (active()) fail("Cannot change the name of an open table");
    name_ = std::move(name);
}

std::string Table::displayName() const { return name_ + ".va1"; }

std::vector<IndexDef> Table::indexDefs() {
    if (db_) return db_->indexDefs(name_);
    Database db(folder_);
    return db.indexDefs(name_);
}

void Table::setIndexName(std::string name) {
    // A name differing only in letter case keeps the current order without a re-read.
    if (core::equalsNoCase(name, index_) && name.size() == index_.size()) return;
    std::string previous = std::move(index_);
    index_ = std::move(name);
    if (!active()) return;
    // If the new order cannot be loaded, the previous index is restored and re-read so the set
    // stays open as before, and the error goes on.
    try {
        load();
    } catch (...) {
        index_ = std::move(previous);
        load();
        throw;
    }
    first();
}

// What stopped a read or a change of the table, in words: a failed read or a
// damaged file said as that (file_trouble.h), anything else as it came.
std::string Table::said(const ds::DatasetError& e) const {
    const auto* sqlError = dynamic_cast<const SqlError*>(&e);
    const std::string trouble = sqlError ? tableFileTrouble(*sqlError, displayName()) : std::string();
    return trouble.empty() ? std::string(e.what()) : trouble;
}

void Table::doOpen() {
    if (name_.empty()) fail("No table name given");
    forgetFailedEngineReads();
    try {
        db_ = std::make_unique<Database>(folder_);
        qualified_ = db_->qualifiedTable(name_);
        defs_ = db_->fieldDefs(name_);
        load();
    } catch (const ds::DatasetError& e) {
        // Closing first drops the database and any rows read, so a failed open leaves nothing half
        // set.
        doClose();
        fail(said(e));
    }
}

void Table::doClose() {
    db_.reset();
    clearRows();
    rowids_.clear();
    orderColumns_.clear();
}

void Table::load() {
    orderColumns_.clear();
    std::string order;
    // Builds the ORDER BY prefix from the index's fields. For an index on NAME, CITY it becomes
    // the quoted NAME and CITY, then rowid, so equal keys keep rowid order. orderColumns_ records
    // the matching field positions for sortedPosition.
    if (!index_.empty()) {
        bool found = false;
        for (const auto& idx : db_->indexDefs(name_)) {
            if (!core::equalsNoCase(idx.name, index_)) continue;
            found = true;
            for (const auto& f : idx.fields) {
                order += quoteIdentifier(f) + ", ";
                for (size_t i = 0; i < defs_.size(); ++i)
                    if (core::equalsNoCase(defs_[i].name, f)) orderColumns_.push_back(static_cast<int>(i));
            }
        }
        if (!found) fail("Index '" + index_ + "' not found");
    }
    std::string cols;
    for (const auto& d : defs_) cols += ", " + quoteIdentifier(d.name);
    RowStore rows(static_cast<int>(defs_.size()));
    std::vector<int64_t> ids;
    forgetFailedEngineReads();
    try {
        // Column 0 is the rowid, so field i is read from column i + 1.
        Stmt st(db_->handle(), "SELECT rowid" + cols + " FROM " + qualified_ + " ORDER BY " + order + "rowid");
        while (st.step()) {
            ids.push_back(sqlite3_column_int64(st.get(), 0));
            rows.beginRow();
            for (size_t i = 0; i < defs_.size(); ++i) readColumn(st.get(), static_cast<int>(i + 1), defs_[i].type, rows);
        }
    } catch (const SqlError& e) {
        const std::string trouble = tableFileTrouble(e, displayName());
        if (trouble.empty()) throw;
        throw SqlError(trouble);  // doOpen() adds the table's name
    }
    // Rows are built in locals and moved in only after the whole read succeeded, so a failed read
    // leaves the previous rows in place.
    rows_ = std::move(rows);
    rowids_ = std::move(ids);
    cur_ = 0;
    rowsChanged();
}

void Table::refresh() {
    if (!active()) return;
    int64_t at = cur_;
    load();
    first();
    // Keeps the record number, clamped to the new last record: on record 10 (cur_ 9) with 5 rows
    // after the re-read, cur_ becomes 4.
    if (!rowids_.empty()) cur_ = std::min<int64_t>(at, static_cast<int64_t>(rowids_.size()) - 1);
    rowsChanged();
}

int64_t Table::recordId() const {
    return active() && hasCurrent() && static_cast<size_t>(cur_) < rowids_.size() ? rowids_[static_cast<size_t>(cur_)] : 0;
}

bool Table::gotoRecordId(int64_t id) {
    if (!active()) fail("Cannot move: the record set is not open");
    if (state() != State::Browse) fail("Cannot move while a record is being edited");
    const auto at = std::find(rowids_.begin(), rowids_.end(), id);
    // A missing id leaves the position unchanged.
    if (id <= 0 || at == rowids_.end()) return false;
    cur_ = at - rowids_.begin();
    setPositionFlags(false, false);
    rowsChanged();
    return true;
}

void Table::checkRow(int64_t rowid, const std::vector<Value>& record) {
    const std::vector<Value> now = readBack(rowid);
    // No row with that rowid any more: the record was deleted meanwhile.
    if (now.empty()) recordGone();
    checkStored(record, [&now](int i) { return now[static_cast<size_t>(i)]; });
}

std::vector<Value> Table::readBack(int64_t rowid) {
    std::string cols;
    for (const auto& d : defs_) cols += (cols.empty() ? "" : ", ") + quoteIdentifier(d.name);
    Stmt st(db_->handle(), "SELECT " + cols + " FROM " + qualified_ + " WHERE rowid = ?1");
    sqlite3_bind_int64(st.get(), 1, rowid);
    std::vector<Value> row;
    if (st.step())
        for (size_t i = 0; i < defs_.size(); ++i) row.push_back(readColumnValue(st.get(), static_cast<int>(i), defs_[i].type));
    return row;
}

// Where a record belongs in the index order (after equal keys); `skip` is a
// position to leave out of the comparison (the record's own old place).
size_t Table::sortedPosition(const std::vector<Value>& row, size_t skip) const {
    bool editing = skip < rowids_.size();
    // Without an index an edited record keeps its place and an inserted one goes last.
    if (orderColumns_.empty()) return editing ? skip : rowids_.size();
    auto less = [&](const std::vector<Value>& a, const std::vector<Value>& b) {
        for (int c : orderColumns_) {
            int r = core::compareValues(a[static_cast<size_t>(c)], b[static_cast<size_t>(c)]);
            if (r) return r < 0;
        }
        return false;
    };
    // Upper bound over the other records, which are in index order.
    size_t lo = 0, hi = rowids_.size() - (editing ? 1 : 0);
    std::vector<Value> other;
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        rows_.decodeRow(editing && mid >= skip ? mid + 1 : mid, other);
        // Strict less gives an upper bound, so the record goes after records with equal keys.
        if (less(row, other))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

void Table::doPost(bool inserting, const std::vector<Value>& record) {
    try {
        // An edit writes only the fields it changed, so another user's change to the others stays.
        std::vector<size_t> written;
        for (size_t i = 0; i < defs_.size(); ++i) {
            // An insert writes only non-null fields, leaving the others to the table's defaults.
            if (inserting ? !record[i].isNull() : editChanged(static_cast<int>(i), record)) written.push_back(i);
        }
        // An insert's rowid is 0 until the engine assigns one below.
        int64_t rowid = inserting ? 0 : rowids_[static_cast<size_t>(cur_)];
        std::vector<Value> stored;
        // Saved with a note: told once the record is shown as saved.
        std::exception_ptr saved;
        // The check and the change in one transaction holding the table's write lock.
        const auto write = [&](const std::function<void()>& change) {
            try {
                db_->writeTable(name_, change);
            } catch (const SavedWithNote&) {
                saved = std::current_exception();
            }
        };
        write([&] {
            // The check runs in the same transaction as the write, so no other writer can change
            // the row between them.
            if (!inserting) checkRow(rowid, record);
            // An edit that changed nothing writes nothing, but still re-reads the row as stored
            // now.
            if (!inserting && written.empty()) {
                stored = readBack(rowid);
                return;
            }
            std::string text;
            if (inserting) {
                std::string cols, params;
                for (size_t k = 0; k < written.size(); ++k) {
                    cols += (k ? ", " : "") + quoteIdentifier(defs_[written[k]].name);
                    params += (k ? ", ?" : "?") + std::to_string(k + 1);
                }
                text = written.empty() ? "INSERT INTO " + qualified_ + " DEFAULT VALUES"
                                       : "INSERT INTO " + qualified_ + " (" + cols + ") VALUES (" + params + ")";
            } else {
                std::string set;
                for (size_t k = 0; k < written.size(); ++k)
                    set += (k ? ", " : "") + quoteIdentifier(defs_[written[k]].name) + " = ?" + std::to_string(k + 1);
                // The rowid parameter follows the fields: two written fields bind ?1 and ?2, and
                // the rowid binds ?3.
                text = "UPDATE " + qualified_ + " SET " + set + " WHERE rowid = ?" + std::to_string(written.size() + 1);
            }
            Stmt st(db_->handle(), text);
            for (size_t k = 0; k < written.size(); ++k)
                bindFieldValue(st.get(), static_cast<int>(k + 1), record[written[k]], defs_[written[k]]);
            if (!inserting) sqlite3_bind_int64(st.get(), static_cast<int>(written.size() + 1), rowid);
            st.step();
            if (inserting) rowid = sqlite3_last_insert_rowid(db_->handle());
            // Read back so the local copy holds what the engine stored, such as defaults and
            // converted values.
            stored = readBack(rowid);
        });
        if (stored.empty()) recordGone();
        size_t oldPos = inserting ? SIZE_MAX : static_cast<size_t>(cur_);
        // The position is found before the old row is erased; sortedPosition leaves that row out
        // itself.
        size_t pos = sortedPosition(stored, oldPos);
        if (!inserting) {
            rows_.eraseRow(oldPos);
            rowids_.erase(rowids_.begin() + static_cast<std::ptrdiff_t>(oldPos));
        }
        rows_.insertRow(pos, stored);
        rowids_.insert(rowids_.begin() + static_cast<std::ptrdiff_t>(pos), rowid);
        cur_ = static_cast<int64_t>(pos);
        rowsChanged();
        // The note is raised only after the record is shown in its saved place.
        if (saved) std::rethrow_exception(saved);
    } catch (const ds::RecordChanged&) {
        throw;
    } catch (const SavedWithNote&) {
        throw;
    } catch (const ds::DatasetError& e) {
        fail("Record not saved: " + said(e));
    }
}

void Table::doDelete() {
    const int64_t rowid = rowids_[static_cast<size_t>(cur_)];
    std::exception_ptr saved;  // told once the record is gone from this set
    try {
        db_->writeTable(name_, [&] {
            // When deleteChecked() holds, the row is compared with an empty record before it goes.
            if (deleteChecked()) checkRow(rowid, {});
            Stmt st(db_->handle(), "DELETE FROM " + qualified_ + " WHERE rowid = ?1");
            sqlite3_bind_int64(st.get(), 1, rowid);
            st.step();
        });
    } catch (const SavedWithNote&) {
        saved = std::current_exception();
    } catch (const ds::RecordChanged&) {
        throw;
    } catch (const ds::DatasetError& e) {
        fail("Record not deleted: " + said(e));
    }
    // rowids_ is erased at cur_ before eraseCurrent() can move cur_, keeping it parallel to rows_.
    rowids_.erase(rowids_.begin() + cur_);
    eraseCurrent();
    // As in doPost, the note comes only once the record is gone from the local set.
    if (saved) std::rethrow_exception(saved);
}

}  // namespace sql
