/*
 * Builds each generated table as an SQL table, either straight in the target folder or in a
 * staging folder whose files finish() moves into the target. beginTable creates the table from the
 * columns that are both present in this database and part of the SQL form, and it records their
 * indexes in the full row. addRow copies those values into projected_ and hands that to the
 * inserter, and endTable commits. For a table with no SQL form, beginTable creates no inserter, so
 * addRow and endTable do nothing for it.
 */
#include "tools/sample-data/sql_writer.h"

#include <unistd.h>

namespace sample {

namespace fs = std::filesystem;

bool stagingUsable(const fs::path& root) {
    return !root.empty() && fs::is_directory(root) && ::access(root.c_str(), W_OK) == 0;
}

fs::path stagingFolderUnder(const fs::path& root, const std::string& name) {
    if (!stagingUsable(root)) return {};
    // The process id and the writer's name keep two runs, or two writers of one run, from sharing
    // a folder, and anything left at that path is removed before it is reused.
    fs::path dir = root / ("hotel-sample-" + std::to_string(::getpid()) + "-" + name);
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

SqlDatabaseWriter::SqlDatabaseWriter(const fs::path& folder, const fs::path& staging)
    : folder_(folder), staging_(staging) {
    fs::create_directories(folder_);
    if (!staging_.empty()) fs::create_directories(staging_);
    db_ = std::make_unique<sql::Database>(staging_.empty() ? folder_ : staging_);
}

// The inserter is released before the database it came from. The error_code overload keeps the
// removal from throwing out of a destructor, and after finish() staging_ is empty, so nothing is
// removed here.
SqlDatabaseWriter::~SqlDatabaseWriter() {
    inserter_.reset();
    db_.reset();
    std::error_code ec;
    if (!staging_.empty()) fs::remove_all(staging_, ec);
}

void SqlDatabaseWriter::finish() {
    inserter_.reset();
    // The database is closed before any file is moved, so each table's file is complete when it
    // leaves the staging folder.
    db_.reset();
    if (staging_.empty()) return;
    for (const fs::directory_entry& e : fs::directory_iterator(staging_)) {
        // The tables' files; the staging's own ".posts" (where its tables were
        // made) holds nothing of the set and goes with the staging.
        if (!e.is_regular_file()) continue;
        const fs::path target = folder_ / e.path().filename();
        std::error_code ec;
        fs::rename(e.path(), target, ec);
        // rename fails across file systems, for example from a memory-backed staging folder to a
        // disk, so the file is copied instead and the staged copy is removed.
        if (ec) {  // another file system: copy, then drop the staged file
            fs::copy_file(e.path(), target, fs::copy_options::overwrite_existing);
            fs::remove(e.path());
        }
    }
    fs::remove_all(staging_);
    staging_.clear();
}

void SqlDatabaseWriter::beginTable(const TableShape& shape) {
    // keep_ is cleared first so that a table with no SQL form keeps no column list from the
    // previous table. inserter_ stays empty for it because endTable reset it.
    keep_.clear();
    const schema::Table& t = *shape.table;
    if (!t.hasForm(schema::Dialect::Sql)) return;
    std::vector<ds::FieldDef> defs;
    std::vector<std::string> names;
    for (size_t i = 0; i < t.columns.size(); ++i) {
        if (!shape.present[i] || !t.columns[i].inForm(schema::Dialect::Sql)) continue;
        keep_.push_back(static_cast<int>(i));
        defs.push_back(t.columns[i].fieldDef());
        names.push_back(t.columns[i].name);
    }
    db_->createTable(t.name, defs);
    inserter_.emplace(db_->inserter(t.name, names));
    // projected_ is sized once per table so that addRow only overwrites values and never resizes.
    projected_.resize(keep_.size());
}

void SqlDatabaseWriter::addRow(const std::vector<core::Value>& row) {
    if (!inserter_) return;
    // Each stored column takes the value at its full-row index: if columns 0, 2 and 5 are kept,
    // row[0], row[2] and row[5] fill slots 0 to 2.
    for (size_t k = 0; k < keep_.size(); ++k) projected_[k] = row[static_cast<size_t>(keep_[k])];
    inserter_->add(projected_);
}

void SqlDatabaseWriter::endTable() {
    if (inserter_) inserter_->commit();
    inserter_.reset();
}

}  // namespace sample
