#pragma once
// Scratch folders and small table builders for the xBase tests.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/xbase/table.h"

namespace xbase::testing {

// A fresh folder under the system temp folder, removed with the object.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // Copies a file of the test data folder ("infused-dbf/calls.dbf") in.
    void copyData(const std::string& relative) const;

private:
    std::filesystem::path path_;
};

std::filesystem::path testDataDir();
std::string readBytes(const std::filesystem::path& p);
void writeBytes(const std::filesystem::path& p, const std::string& bytes);

// Creates `name` with the fields and appends the rows (values in field order).
void makeTable(const std::filesystem::path& dir, const std::string& name, const std::vector<FieldSpec>& fields,
               const std::vector<std::vector<core::Value>>& rows, DbfFlavor flavor = DbfFlavor::VisualFoxPro);

// Values of one field over the table in its current order.
std::vector<std::string> column(Table& t, const std::string& field);

}  // namespace xbase::testing
