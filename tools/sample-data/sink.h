#pragma once
// Where generated rows go: a writer per storage form, or memory for tests.
// Every row holds one value per column of the table's full column list (both
// forms); a writer keeps the columns of its own form.

#include <memory>
#include <vector>

#include "platform/core/value.h"
#include "reports/frame/schema/schema.h"

namespace sample {

struct TableShape {
    const schema::Table* table = nullptr;
    // Per column of table->columns: false for an optional column this database lacks.
    std::vector<bool> present;
};

class TableSink {
public:
    virtual ~TableSink() = default;
    virtual void beginTable(const TableShape& shape) = 0;
    virtual void addRow(const std::vector<core::Value>& row) = 0;
    virtual void endTable() = 0;
    // Called once after the last table.
    virtual void finish() {}
};

// Passes every call to several sinks, so both forms get the same rows.
class FanOutSink : public TableSink {
public:
    void add(TableSink* sink) { sinks_.push_back(sink); }
    void beginTable(const TableShape& shape) override {
        for (TableSink* s : sinks_) s->beginTable(shape);
    }
    void addRow(const std::vector<core::Value>& row) override {
        for (TableSink* s : sinks_) s->addRow(row);
    }
    void endTable() override {
        for (TableSink* s : sinks_) s->endTable();
    }
    void finish() override {
        for (TableSink* s : sinks_) s->finish();
    }

private:
    std::vector<TableSink*> sinks_;
};

}  // namespace sample
