#pragma once
// An xBase table (DBF with its memo file and structural .cdx) as a record set.
//
//   xbase::Table t("/data/hotel1/", "salecall.dbf");   // any letter case on disk
//   t.setIndexName("SALES_ID");                          // order and key look-ups
//   t.open();
//   t.setFilter("dtos(date) >= '20240101' .and. sales_id = 'ABC'");
//   for (t.first(); !t.eof(); t.next()) ... t["CALL_TYPE"].asString() ...
//   if (t.findKey("ABC")) ...
//
// Reading: character fields come without trailing blanks; deleted records are
// never seen; a filter (and a tag's FOR condition) restricts navigation and
// recordCount(). Writing: append()/edit()/post()/remove() keep the header's
// record count and date and every tag of the .cdx current. Shared opens may run
// side by side (also in other processes); an exclusive open is refused while any
// other holder has the table open, and holds off every other open. A shared
// open picks up other holders' appends and index changes at first()/last() and
// before its own writes, and writes the .cdx after each change; an exclusive open
// gathers a run of appends and writes them with the header's count when it reads
// or closes, and keeps index changes in memory until it closes (pack, zap,
// addIndex and reindex write the .cdx at once). Before records change ahead of
// the .cdx, a mark is set in it; an open that finds a mark no live writer holds
// (or keys that do not match the records) rebuilds the tags from the records.
// A shared open of a memo table holds the records it read (table_impl.h):
// another open's edit of such a record writes its memo to fresh blocks, so a
// memo read however long after its record's fields is the one saved with
// them. An open reads the header's record count before the file's size, so
// beside an append it sees the table as it was before it or after it.
// A write is whole across the table, memo and index files or not made: memo
// blocks and the new index (beside the old one) take their room before the
// record and the header's count change, and a write that fails on the way (a
// full disk) puts back what it wrote and says "... was not stored, and the
// table was left as it was". An exclusive open's run of appends is whole the
// same way when it is written. A changed memo never goes over the blocks its
// record points at (memo_file.h), and new memo blocks reach the disk before
// any record that points at them: a kill or a power cut at any step leaves
// each record as it was or as it was saved. A shared open's post or deletion
// is flushed to the disk before it returns (the records and memos before a new
// index takes the old one's place), so a power cut keeps it; an exclusive
// open's changes are flushed as it closes, but for an edit that changed a
// memo, flushed at once so that the blocks it left can serve the next change.
// A table a tool's run marks (change_mark.h) is not written: an open that
// would write waits while the run is at work, and once it was cut off a
// shared one reads with every write refused in words, an exclusive one is
// refused.
// Where a flush of the table's own files fails, what it was to put on the
// disk may be lost whatever a later flush says: a shared open's change is
// taken back and told not stored; an exclusive open's close (and any change
// or pack after it) says its changes may not be stored, never that they are.

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/xbase/cdx_index.h"
#include "platform/xbase/dbf_format.h"
#include "platform/xbase/expression.h"

namespace xbase {

using core::Value;

// The file a table name stands for: ".DBF" added when the name has no extension.
inline std::string withDbfExtension(const std::string& tableName) {
    const auto slash = tableName.find_last_of("/\\");
    const auto dot = tableName.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return tableName + ".DBF";
    return tableName;
}

class Table : public ds::Dataset {
public:
    Table();
    // `tableName` may omit ".DBF"; the file is found in whatever letter case it has.
    Table(std::string folder, std::string tableName);
    ~Table() override;

    // --- where and how (change only while closed)
    void setFolder(std::string folder);
    void setTableName(std::string tableName);
    const std::string& folder() const;
    const std::string& tableName() const;
    void setExclusive(bool on);
    bool exclusive() const;
    void setReadOnly(bool on);
    bool readOnly() const;
    // Opens without reading the structural index (a damaged one is then no
    // obstacle): record order only, and no record can be written until
    // replaceIndex() has put a new index in place.
    void setWithoutIndex(bool on);
    bool withoutIndex() const;
    // Path of the open table's .dbf (empty while closed).
    std::filesystem::path path() const;
    // Whether that path still names the .dbf this open reads: false once a put-back
    // of copies (or any other file renamed over it) replaced it.
    bool stillAtPath() const;

    // --- order: a tag of the structural .cdx, or "" for record order. While open,
    // a change re-orders the table and moves to its first record.
    void setIndexName(std::string tag);
    const std::string& indexName() const;
    std::vector<TagInfo> indexTags() const;  // tags of the .cdx (open table)
    bool hasIndexTag(std::string_view tag) const;

    // --- filter: an xBase condition; "" clears it. Moves to the first record that
    // passes (eof() when none does). Throws ExpressionError on a bad expression,
    // leaving the previous filter in force.
    void setFilter(std::string_view expression);
    const std::string& filter() const;

    // --- key look-up on the active tag; the table moves to the found record and
    // stays put when none is found. findKey pads the key to the tag's width and
    // matches it whole; several values are joined as the tag expression joins them.
    bool findKey(const Value& key);
    bool findKey(const std::vector<Value>& keys);
    // Seeks a key text: whole (padded) key, or with `partial` any key starting with it.
    bool seek(std::string_view keyText, bool partial = false);

    // --- structure (exclusive open unless noted)
    // Adds a tag to the structural .cdx (creating the file), or replaces the tag of
    // that name; the other tags stay intact. Works on a shared open too when no one
    // else holds the table.
    void addIndex(const std::string& tag, const std::string& keyExpression,
                  const TagOptions& options = {});
    // Rebuilds every tag of the .cdx from the records.
    void reindex();
    // Builds a new structural index holding only `tags` from the records, beside
    // the old file, and renames it over that file (which need not be readable).
    // Exclusive open, or a shared one no one else holds.
    struct TagDefinition {
        std::string name, keyExpression;
        TagOptions options;
    };
    void replaceIndex(const std::vector<TagDefinition>& tags);
    // Removes deleted records for good (table, memo and index rewritten),
    // holding the table from its first step until its new files are in
    // place: no other open comes between (pack_files.h).
    void pack();
    // Removes every record.
    void zap();

    // Creates a new empty table (refuses to overwrite an existing one). FoxPro
    // tables (.FPT memos) are what other xBase programs read most widely; date-time,
    // integer, double and currency fields need the Visual FoxPro flavor.
    static void create(const std::filesystem::path& folder, std::string_view tableName,
                       const std::vector<ds::FieldDef>& defs,
                       DbfFlavor flavor = DbfFlavor::FoxPro);
    static void create(const std::filesystem::path& folder, std::string_view tableName,
                       const std::vector<FieldSpec>& fields,
                       DbfFlavor flavor = DbfFlavor::FoxPro);

    // --- information about the open table
    const DbfHeader& header() const;
    int64_t physicalRecNo() const;  // record number in the file (1-based), 0 when none
    // Goes to a record by its number in the file; false when it is deleted, outside
    // the filter or beyond the end.
    bool gotoRecord(int64_t physicalRecNo);

    // --- ds::Dataset
    const std::vector<ds::FieldDef>& fieldDefs() const override;
    int64_t recordCount() const override;
    int64_t recNo() const override;
    // The record's number in the file: it stays until a pack, which no one can
    // make while this open holds the table.
    int64_t recordId() const override { return physicalRecNo(); }
    // gotoRecord() on the file as it is now (other holders' appends, deletes and keys taken up).
    bool gotoRecordId(int64_t id) override;
    std::string displayName() const override;

    struct Impl;

protected:
    void doOpen() override;
    void doClose() override;
    bool doFirst() override;
    bool doLast() override;
    bool doNext() override;
    bool doPrior() override;
    Value doValue(int index) const override;
    void doPost(bool inserting, const std::vector<Value>& record) override;
    void doDelete() override;
    bool hasCurrent() const override;
    bool canModify() const override;
    std::string readOnlyReason() const override;

private:
    bool seekKeyBytes(const std::string& key, bool partial);
    std::unique_ptr<Impl> d_;
};

}  // namespace xbase
