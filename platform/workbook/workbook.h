#pragma once
// A workbook: its sheets in tab order and the active sheet. A new workbook
// holds "Sheet1" to "Sheet3" with the first one active.

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/workbook/constants.h"
#include "platform/workbook/worksheet.h"

namespace wb {

class Workbook;

// Writing a workbook file failed (folder missing or not writable, disk full).
class SaveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Sheets and Worksheets of a workbook (the same here: there are no chart sheets).
class Sheets {
public:
    explicit Sheets(Workbook& book) : book_(book) {}
    int count() const;
    // Item: by 1-based position or by name (ignoring case); std::out_of_range when missing.
    Worksheet& item(int index) const;
    Worksheet& item(std::string_view name) const;
    // Add: a new sheet "SheetN" before the active sheet, or before / after the
    // sheet given; the new sheet becomes the active one.
    Worksheet& add(int lcid = xl::UserDefaultLcid);
    Worksheet& addBefore(Worksheet& sheet, int lcid = xl::UserDefaultLcid);
    Worksheet& addAfter(Worksheet& sheet, int lcid = xl::UserDefaultLcid);

private:
    Workbook& book_;
};

class Workbook {
public:
    explicit Workbook(std::string name = "Book1");
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;
    ~Workbook();

    const std::string& name() const { return name_; }
    Sheets sheets() { return Sheets(*this); }
    Sheets worksheets() { return Sheets(*this); }
    Worksheet& activeSheet() const { return *active_; }

    // Writes the whole workbook as an .xlsx file, replacing `file` only once the
    // new file is complete. Throws SaveError. Saved: 0, or the error number of
    // its name's flush that failed (saveXlsx()).
    int saveAs(const std::filesystem::path& file) const;

    // Used by Sheets and Worksheet.
    int sheetCount() const { return int(sheets_.size()); }
    Worksheet& sheetAt(int index) const;  // 1-based
    Worksheet* findSheet(std::string_view name) const;
    int indexOf(const Worksheet& sheet) const;
    Worksheet& insertSheet(int position);  // 0-based slot; becomes active
    void activate(Worksheet& sheet) { active_ = &sheet; }
    void removeSheet(Worksheet& sheet);

private:
    std::string name_;
    std::vector<std::unique_ptr<Worksheet>> sheets_;
    Worksheet* active_ = nullptr;
    int sheetsCreated_ = 0;  // numbers the default names "SheetN"
};

}  // namespace wb
