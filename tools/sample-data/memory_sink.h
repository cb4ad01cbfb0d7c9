#pragma once
// Keeps generated tables in memory (every column of both forms that the
// database has), for tests and for comparing what the writers stored.

#include <map>
#include <memory>
#include <string>

#include "platform/dataset/memtable.h"
#include "tools/sample-data/sink.h"

namespace sample {

class MemorySink : public TableSink {
public:
    void beginTable(const TableShape& shape) override;
    void addRow(const std::vector<core::Value>& row) override;
    void endTable() override;

    // nullptr when no such table was generated; names ignore letter case.
    ds::MemTable* table(const std::string& name);
    const std::map<std::string, std::unique_ptr<ds::MemTable>>& tables() const { return tables_; }

private:
    std::map<std::string, std::unique_ptr<ds::MemTable>> tables_;
    ds::MemTable* current_ = nullptr;
    std::vector<int> keep_;  // present columns
};

}  // namespace sample
