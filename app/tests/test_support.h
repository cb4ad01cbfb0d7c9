#pragma once
// Shared fixtures of the shell's tests: the application object and a
// temporary folder with local tables in it.

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/dataset/dataset.h"

namespace apptest {

QApplication& application();

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string text() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

// Creates the xBase table `name` in `folder` with the rows given in field order.
void makeTable(const std::filesystem::path& folder, const std::string& name,
               const std::vector<ds::FieldDef>& fields, const std::vector<std::vector<core::Value>>& rows);

void writeText(const std::filesystem::path& file, const std::string& text);

}  // namespace apptest
