#pragma once
// The in-memory table: fields defined at run time, rows appended, sorted (stably)
// on a list of fields, looked up by key, emptied, saved as CSV.

#include <functional>
#include <string>
#include <vector>

#include "platform/dataset/dataset.h"

namespace ds {

class MemTable : public Dataset {
public:
    MemTable() = default;
    explicit MemTable(std::vector<FieldDef> defs) : defs_(std::move(defs)) {}

    // Structure may change only while closed.
    void setFieldDefs(std::vector<FieldDef> defs);
    void addField(FieldDef def);
    const std::vector<FieldDef>& fieldDefs() const override { return defs_; }

    int64_t recordCount() const override { return static_cast<int64_t>(rows_.size()); }
    int64_t recNo() const override { return rows_.empty() ? 0 : cur_ + 1; }
    void emptyTable();  // removes every row, stays open

    // Stable sort on the named fields (ascending unless listed in `descending`);
    // the first record becomes current.
    void sortOn(const std::vector<std::string>& fields,
                const std::vector<std::string>& descending = {});
    void sortWith(const std::function<bool(const std::vector<Value>&, const std::vector<Value>&)>& less);

    // Fast row access for gathering code (bypasses the cursor).
    const std::vector<std::vector<Value>>& rows() const { return rows_; }
    void appendRow(std::vector<Value> row);  // must have fieldCount() values
    void setCurrentRow(int64_t index);       // 0-based

    struct CsvOptions {
        char separator = ',';
        char quote = '"';
        bool quoteAllTexts = true;   // texts always quoted, else only when needed
        bool header = true;          // first line holds the field names
        bool quoteHeader = true;
        std::string lineEnd = "\r\n";
        std::string (*formatDate)(Date) = nullptr;  // default: short date "MM/DD/yy"
    };
    std::string toCsv(const CsvOptions& opts) const;
    std::string toCsv() const { return toCsv(CsvOptions{}); }
    // Writes atomically; throws DatasetError naming the file where it was not
    // saved. Saved: 0, or the system's error number of a flush of its folder
    // that failed (core::writeFileAtomically()), to tell with the save.
    [[nodiscard]] int saveToCsv(const std::string& path, const CsvOptions& opts) const;

    std::string displayName() const override { return name_; }
    void setDisplayName(std::string n) { name_ = std::move(n); }

protected:
    void doOpen() override {}
    void doClose() override { cur_ = 0; }
    bool doFirst() override;
    bool doLast() override;
    bool doNext() override;
    bool doPrior() override;
    Value doValue(int index) const override;
    void doPost(bool inserting, const std::vector<Value>& record) override;
    void doDelete() override;

private:
    std::vector<FieldDef> defs_;
    std::vector<std::vector<Value>> rows_;
    int64_t cur_ = 0;
    std::string name_ = "memory table";
};

}  // namespace ds
