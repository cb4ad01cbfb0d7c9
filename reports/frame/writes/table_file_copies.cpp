#include "reports/frame/writes/table_file_copies.h"

#include "platform/core/files.h"

namespace reports {

namespace fs = std::filesystem;

TableFileCopies::TableFileCopies(const fs::path& dbf, const std::string& suffix) {
    const std::string stem = dbf.stem().string();
    for (const char* ext : {".dbf", ".cdx", ".fpt"}) {
        auto file = core::findNoCase(dbf.parent_path(), stem + ext);
        if (!file) continue;
        fs::path copy = file->string() + suffix;
        fs::copy_file(*file, copy, fs::copy_options::overwrite_existing);
        copies_.push_back({*file, copy});
    }
}

TableFileCopies::~TableFileCopies() {
    std::error_code ignored;
    for (const auto& c : copies_) fs::remove(c.copy, ignored);
}

void TableFileCopies::restore() const {
    for (const auto& c : copies_) core::writeFileAtomically(c.original, core::readFile(c.copy));
}

}  // namespace reports
