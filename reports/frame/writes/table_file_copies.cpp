#include "reports/frame/writes/table_file_copies.h"

#include <exception>
#include <sstream>
#include <stdexcept>

#include "platform/core/files.h"

namespace reports {

namespace fs = std::filesystem;

namespace {

constexpr const char* kExtensions[] = {".dbf", ".cdx", ".fpt"};

fs::path listPath(const fs::path& dbf, const std::string& suffix) { return fs::path(dbf.string() + suffix + ".list"); }

// The table's files as they are named on disk, or as they would be named.
std::vector<fs::path> tableFiles(const fs::path& dbf) {
    std::vector<fs::path> files;
    const std::string stem = dbf.stem().string();
    for (const char* ext : kExtensions) {
        auto file = core::findNoCase(dbf.parent_path(), stem + ext);
        files.push_back(file ? *file : dbf.parent_path() / (stem + ext));
    }
    return files;
}

}  // namespace

void TableFileCopies::recover(const fs::path& folder, const std::string& tableFile, const std::string& suffix) {
    auto found = core::findNoCase(folder, tableFile);
    const fs::path dbf = found ? *found : folder / tableFile;
    TableFileCopies leftover;
    leftover.list_ = listPath(dbf, suffix);
    std::vector<Copy> all;
    for (const auto& file : tableFiles(dbf)) all.push_back({file, fs::path(file.string() + suffix)});
    leftover.copies_ = all;
    if (fs::exists(leftover.list_)) {
        leftover.readList();
        leftover.putBack();
    }
    leftover.copies_ = std::move(all);
    leftover.removeAll();
}

TableFileCopies::TableFileCopies(const fs::path& dbf, const std::string& suffix)
    : list_(listPath(dbf, suffix)), uncaught_(std::uncaught_exceptions()) {
    if (fs::exists(list_))
        throw std::runtime_error(dbf.string() + ": copies of an earlier run that was cut off are still beside the table; "
                                 "they are put back when the tool runs again");
    std::ostringstream list;
    try {
        for (const auto& file : tableFiles(dbf)) {
            if (!fs::exists(file)) {
                absent_.push_back(file);
                list << "absent " << file.filename().string() << '\n';
                continue;
            }
            // Copied under a passing name first: a copy under its own name is whole.
            const fs::path copy = file.string() + suffix;
            const fs::path partial = copy.string() + ".part";
            fs::copy_file(file, partial, fs::copy_options::overwrite_existing);
            fs::rename(partial, copy);
            copies_.push_back({file, copy});
            list << "copy " << file.filename().string() << '\n';
        }
        core::writeFileAtomically(list_, list.str());
    } catch (...) {
        removeAll();
        throw;
    }
}

TableFileCopies::~TableFileCopies() {
    // Going through an exception with the table maybe half-written: the copies
    // stay for the next run to put back.
    if (std::uncaught_exceptions() > uncaught_ && !restored_) return;
    removeAll();
}

void TableFileCopies::restore() const {
    putBack();
    restored_ = true;
}

void TableFileCopies::readList() {
    std::istringstream in(core::readFile(list_));
    std::vector<Copy> listed;
    for (std::string line; std::getline(in, line);) {
        const auto space = line.find(' ');
        if (space == std::string::npos) continue;
        const std::string kind = line.substr(0, space), name = line.substr(space + 1);
        if (kind == "absent") absent_.push_back(list_.parent_path() / name);
        for (const auto& c : copies_)
            if (kind == "copy" && c.original.filename() == name) listed.push_back(c);
    }
    copies_ = std::move(listed);
}

void TableFileCopies::putBack() const {
    for (const auto& c : copies_) core::writeFileAtomically(c.original, core::readFile(c.copy));
    std::error_code ignored;
    for (const auto& file : absent_)  // made since, in whatever letter case
        if (auto made = core::findNoCase(file.parent_path(), file.filename().string())) fs::remove(*made, ignored);
}

void TableFileCopies::removeAll() const {
    std::error_code ignored;
    fs::remove(list_, ignored);  // first: from here on the copies are no longer needed
    for (const auto& c : copies_) {
        fs::remove(c.copy, ignored);
        fs::remove(c.copy.string() + ".part", ignored);
    }
}

}  // namespace reports
