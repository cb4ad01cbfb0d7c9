/*
 * Collects generated tables into in-memory tables keyed by table name, keeping only the columns
 * the shape marks as present. beginTable creates the table and points current_ at it. addRow
 * copies the kept columns of each full-width row into that table, and endTable clears the pointer,
 * so every addRow must fall between those two calls.
 */
#include "tools/sample-data/memory_sink.h"

#include "platform/core/text.h"

namespace sample {

void MemorySink::beginTable(const TableShape& shape) {
    std::vector<ds::FieldDef> defs;
    keep_.clear();
    for (size_t i = 0; i < shape.table->columns.size(); ++i) {
        if (!shape.present[i]) continue;
        keep_.push_back(static_cast<int>(i));
        defs.push_back(shape.table->columns[i].fieldDef());
    }
    // Generating a table a second time replaces the earlier one.
    auto& slot = tables_[shape.table->name];
    slot = std::make_unique<ds::MemTable>(std::move(defs));
    slot->setDisplayName(shape.table->name);
    slot->open();
    current_ = slot.get();
}

void MemorySink::addRow(const std::vector<core::Value>& row) {
    std::vector<core::Value> kept;
    kept.reserve(keep_.size());
    for (int i : keep_) kept.push_back(row[static_cast<size_t>(i)]);
    current_->appendRow(std::move(kept));
}

void MemorySink::endTable() { current_ = nullptr; }

ds::MemTable* MemorySink::table(const std::string& name) {
    // The name is upper-cased before the lookup, so a match needs the stored name to be in upper
    // case.
    auto it = tables_.find(core::toUpper(name));
    return it == tables_.end() ? nullptr : it->second.get();
}

}  // namespace sample
