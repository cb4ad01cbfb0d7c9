#pragma once
// One table of a database folder opened as a record set: browsed in the
// order of a named index (or storage order), edited in place. This is what
// grids and maintenance forms use for the local catalogue tables.
//
// The records are read at open; an edit or a delete goes to the record's row
// id and is checked there against the values it was read with, as an xBase
// table checks: another user's change to a field this edit changed too, or to
// any field of a record being deleted, refuses it (ds::RecordChanged with the
// stored values), and so does a row deleted meanwhile. A row id another user's
// insert took again after a delete is told apart by its values the same way.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/stored_rows.h"

namespace sql {

class Table : public StoredRows {
public:
    Table() = default;
    Table(std::filesystem::path folder, std::string tableName);
    ~Table() override;

    // Only while closed.
    void setFolder(std::filesystem::path folder);
    void setTableName(std::string name);
    const std::filesystem::path& folder() const { return folder_; }
    const std::string& tableName() const { return name_; }

    // Orders the records by the index of that name (any case); empty: storage
    // order. While open the records are re-read in the new order.
    void setIndexName(std::string name);
    const std::string& indexName() const { return index_; }
    // The table's indexes; readable while closed.
    std::vector<IndexDef> indexDefs();

    // Re-reads the records, staying on the same record number where possible.
    void refresh();

    std::string displayName() const override;
    // The engine's row id.
    int64_t recordId() const override;
    bool gotoRecordId(int64_t id) override;

protected:
    void doOpen() override;
    void doClose() override;
    void doPost(bool inserting, const std::vector<Value>& record) override;
    void doDelete() override;

private:
    void load();
    std::string said(const ds::DatasetError& e) const;
    std::vector<Value> readBack(int64_t rowid);
    // In the transaction of a change: refuses it unless the row as stored now
    // is the one read (ds::RecordChanged).
    void checkRow(int64_t rowid, const std::vector<Value>& record);
    size_t sortedPosition(const std::vector<Value>& row, size_t skip) const;

    std::filesystem::path folder_;
    std::string name_;
    std::string index_;
    std::unique_ptr<Database> db_;
    std::string qualified_;
    std::vector<int> orderColumns_;  // field indexes of the chosen index
    std::vector<int64_t> rowids_;    // engine row ids, parallel to rows_
};

}  // namespace sql
