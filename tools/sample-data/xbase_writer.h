#pragma once
// Writes generated tables into a folder of xBase files: each table its DBF,
// its memo file when it has memo columns, and its compound index with the
// schema's tags. SGBUD goes to one file per budget year.
//
// Records are encoded in memory and written in large blocks, and each tag is
// built once over all records at the end: a freshly made file needs none of
// the per-record bookkeeping of a table open for editing.

#include <filesystem>
#include <map>
#include <memory>

#include "tools/sample-data/sink.h"

namespace sample {

class DbfAppender;

class XbaseFolderWriter : public TableSink {
public:
    // The folder is created when missing; its files must not exist yet.
    explicit XbaseFolderWriter(std::filesystem::path folder);
    ~XbaseFolderWriter() override;

    void beginTable(const TableShape& shape) override;
    void addRow(const std::vector<core::Value>& row) override;
    void endTable() override;

private:
    DbfAppender& fileFor(const std::string& fileName);

    std::filesystem::path folder_;
    const schema::Table* table_ = nullptr;
    std::vector<ds::FieldDef> defs_;
    std::vector<int> keep_;
    int yearColumn_ = -1;  // per-year tables: full-row index of YEAR
    std::map<std::string, std::unique_ptr<DbfAppender>> files_;  // files of the current table
    DbfAppender* current_ = nullptr;
    std::string currentYear_;
};

}  // namespace sample
