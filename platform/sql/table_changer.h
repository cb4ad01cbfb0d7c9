#pragma once
// A post's changes to one table, applied one at a time inside the post's
// transaction (Database's own). A post mostly repeats one shape of change
// (the same fields written), so each shape's statement is prepared once and
// the last one used is tried first.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/sql/database.h"
#include "platform/sql/engine.h"

namespace sql {

class Database::TableChanger {
public:
    // `rowRoom`, when set, is asked before a change makes the engine hold a
    // megabyte or more beside the change itself (DatabaseOptions::rowRoom).
    // The connection's length limit then leaves a change its own bytes and a
    // megabyte beside what was asked: the engine refuses a longer stored row or
    // value before it reads it (SQLITE_TOOBIG), whereupon its lengths are read
    // from the row's header, asked for, and the change is made again.
    TableChanger(Database& db, std::string_view table, const std::vector<std::string>& keyFields,
                 std::function<void(uint64_t bytes)> rowRoom = {});
    ~TableChanger();
    TableChanger(const TableChanger&) = delete;
    TableChanger& operator=(const TableChanger&) = delete;
    const std::string& table() const { return table_; }
    // Goes on with the changes of another of the post's heads naming this
    // table, whose rows are found by `keyFields`: its statements stay prepared.
    void useKeyFields(const std::vector<std::string>& keyFields);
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
        std::vector<std::string> fields;  // as the change that made it spells them
        std::vector<const ds::FieldDef*> written;
        std::unique_ptr<Stmt> statement;
        // With rowRoom: the fields it writes that an index holds and that may
        // hold a large value, whose stored values an update reads to take
        // them out of their indexes.
        std::vector<size_t> replacedIndexed;
    };
    // A field's place among the table's.
    size_t placeOf(const ds::FieldDef* d) const { return static_cast<size_t>(d - defs_.data()); }
    const ds::FieldDef& fieldOf(const std::string& name) const;
    Stmt& prepared(std::unique_ptr<Stmt>& st, const std::string& text);
    static void bind(Stmt& st, const Shape& s, const Change& ch, int first);
    Shape& shapeOf(const Change& ch);
    void insert(const Change& ch, std::vector<Value>* inserted);
    int64_t rowOf(const std::vector<Value>& key);
    // With rowRoom: the length limit for the change; the room its values take
    // in indexes and that its update reads of indexed values it replaces; the
    // change's statement stepped, asked for again past a stored row's length.
    void limitFor(const Change& ch);
    uint64_t indexedRoom(const Change& ch, const Shape* s, int64_t rowid);
    void stepCounted(Stmt& st, const Change& ch, const Shape* s, std::optional<int64_t> rowid);
    // What the engine reads of the stored row for the change (`s`: an update's
    // shape; none: a delete): each value it keeps twice, each it takes out of
    // an index once and once more per index; `longest` the most it reads at once.
    struct Stored {
        uint64_t engine = 0;
        uint64_t longest = 0;
    };
    Stored storedRoom(int64_t rowid, const Shape* s);
    uint64_t storedLength(size_t field, int64_t rowid);

    Database& db_;
    std::string table_;
    std::string qualified_;
    std::vector<ds::FieldDef> defs_;
    std::vector<const ds::FieldDef*> keys_;
    std::vector<Shape> shapes_;
    size_t last_ = 0;
    // The table's fields by name in any letter case, and each shape by the
    // fields it writes, however a change spells them: one statement each.
    std::unordered_map<std::string, size_t> fieldAt_;
    std::map<std::pair<Change::Kind, std::vector<const ds::FieldDef*>>, size_t> shapeAt_;
    std::unique_ptr<Stmt> find_, back_, delete_;
    // For rowRoom: how many indexes hold each field, the stored bytes asked
    // for so far, whether a row holds text or bytes in each field, and a
    // handle on each field that reads a value's length from the row's header,
    // not its bytes.
    std::function<void(uint64_t)> rowRoom_;
    std::string schema_;
    std::optional<LengthLimit> lengthLimit_;
    std::vector<int> indexes_;
    uint64_t granted_ = 0;
    std::unique_ptr<Stmt> held_;
    std::vector<sqlite3_blob*> lengths_;
};

}  // namespace sql
