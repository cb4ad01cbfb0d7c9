#pragma once
// A post's changes to one table, applied one at a time inside the post's
// transaction (Database's own). A post mostly repeats one shape of change
// (the same fields written), so each shape's statement is prepared once and
// the last one used is tried first.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/engine.h"

namespace sql {

class Database::TableChanger {
public:
    // `rowRoom`, when set, is asked before an update rewrites a row whose long
    // values hold a megabyte or more (DatabaseOptions::rowRoom).
    TableChanger(Database& db, std::string_view table, const std::vector<std::string>& keyFields,
                 std::function<void(uint64_t bytes)> rowRoom = {});
    ~TableChanger();
    TableChanger(const TableChanger&) = delete;
    TableChanger& operator=(const TableChanger&) = delete;
    // Refuses a key that is empty or names no row or several. `inserted`,
    // when given, gets the stored key values of an inserted row.
    void apply(const Change& ch, std::vector<Value>* inserted);
    // Applies every change of the spool's table `index` in turn; `inserted`,
    // when given, gets the key values of each inserted row, its change counted
    // from `firstChange`.
    void applyAll(const PostSpool& spool, size_t index, InsertedKeySink* inserted = nullptr,
                  uint64_t firstChange = 0);

private:
    struct Shape {
        Change::Kind kind;
        std::vector<std::string> fields;
        std::vector<const ds::FieldDef*> written;
        std::unique_ptr<Stmt> statement;
    };
    const ds::FieldDef& fieldOf(const std::string& name) const;
    Stmt& prepared(std::unique_ptr<Stmt>& st, const std::string& text);
    static void bind(Stmt& st, const Shape& s, const Change& ch, int first);
    Shape& shapeOf(const Change& ch);
    void insert(const Change& ch, std::vector<Value>* inserted);
    int64_t rowOf(const std::vector<Value>& key);
    uint64_t keptLongBytes(int64_t rowid, const Shape& s);

    Database& db_;
    std::string table_;
    std::string qualified_;
    std::vector<ds::FieldDef> defs_;
    std::vector<const ds::FieldDef*> keys_;
    std::vector<Shape> shapes_;
    size_t last_ = 0;
    std::unique_ptr<Stmt> find_, back_, delete_;
    // For rowRoom: the memo and blob fields, whether the row found last holds
    // text or bytes in each, and a handle on each that reads a value's length
    // from the row's header, not its bytes.
    std::function<void(uint64_t)> rowRoom_;
    std::string schema_;
    std::vector<std::string> longFields_;
    std::vector<bool> longHeld_;
    std::vector<sqlite3_blob*> lengths_;
};

}  // namespace sql
