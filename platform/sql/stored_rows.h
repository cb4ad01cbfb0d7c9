#pragma once
// A record set whose records are held in a RowStore: the navigation and
// field reads shared by the table and the client query.

#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/sql/row_store.h"

namespace sql {

class StoredRows : public ds::Dataset {
public:
    const std::vector<ds::FieldDef>& fieldDefs() const override { return defs_; }
    int64_t recordCount() const override { return static_cast<int64_t>(rows_.size()); }
    int64_t recNo() const override { return rows_.empty() ? 0 : cur_ + 1; }

protected:
    bool doFirst() override;
    bool doLast() override;
    bool doNext() override;
    bool doPrior() override;
    // Decoded straight from the stored bytes: reading a field copies nothing else.
    Value doValue(int index) const override;
    ValueView doView(int index) const override;
    bool hasCurrent() const override { return !rows_.empty() && !(eof() && bof()); }

    const std::vector<Value>& current() const;
    // Call after rows_ or cur_ changed other than by navigation.
    void rowsChanged() const { decodedRow_ = locatedRow_ = -1; }
    // Removes the current record; the next one (or the new last) becomes current.
    void eraseCurrent();
    void clearRows();

    std::vector<ds::FieldDef> defs_;
    RowStore rows_;
    int64_t cur_ = 0;

private:
    mutable int64_t decodedRow_ = -1;
    mutable std::vector<Value> decoded_;
    // Where the current row's values start, found as far as a read needed.
    mutable int64_t locatedRow_ = -1;
    mutable std::vector<const char*> starts_;
    mutable size_t located_ = 0;
};

}  // namespace sql
