#pragma once
// Writes generated tables into an SQL database folder (one NAME.va1 per table).

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/sql/database.h"
#include "tools/sample-data/sink.h"

namespace sample {

class SqlDatabaseWriter : public TableSink {
public:
    // The folder is created when missing; its tables must not exist yet. With a
    // staging folder (memory-backed, such as /dev/shm) the tables are built
    // there (made when missing) and moved into `folder` by finish(): the engine
    // syncs every table file it commits, which on a disk costs more than
    // writing the rows.
    explicit SqlDatabaseWriter(const std::filesystem::path& folder, const std::filesystem::path& staging = {});
    ~SqlDatabaseWriter() override;

    void beginTable(const TableShape& shape) override;
    void addRow(const std::vector<core::Value>& row) override;
    void endTable() override;
    void finish() override;

private:
    std::filesystem::path folder_, staging_;
    std::unique_ptr<sql::Database> db_;
    std::optional<sql::Database::Inserter> inserter_;
    std::vector<int> keep_;  // full-row indexes of the stored columns
    std::vector<core::Value> projected_;
};

// Whether `root` is a folder this user may stage databases in.
bool stagingUsable(const std::filesystem::path& root);
// A run's staging folder under such a root starts so (core::RunFolder).
inline constexpr const char* kStagingPrefix = "hotel-sample-run-";
// A fresh folder under `root` for one writer's staging; empty when `root` is
// not usable.
std::filesystem::path stagingFolderUnder(const std::filesystem::path& root, const std::string& name);

}  // namespace sample
