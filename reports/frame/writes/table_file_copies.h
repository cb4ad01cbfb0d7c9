#pragma once
// Copies of an xBase table's files (record file, index, memo) taken before a
// tool writes the table in place: put back when the write fails, removed when
// the object goes. Used by the tools that rewrite xBase tables exclusively.

#include <filesystem>
#include <string>
#include <vector>

namespace reports {

class TableFileCopies {
public:
    // Copies every file of the table beside it, named "<file><suffix>".
    TableFileCopies(const std::filesystem::path& dbf, const std::string& suffix);
    ~TableFileCopies();
    TableFileCopies(const TableFileCopies&) = delete;
    TableFileCopies& operator=(const TableFileCopies&) = delete;

    // Puts every copied file back as it was (each replaced atomically).
    void restore() const;

private:
    struct Copy {
        std::filesystem::path original, copy;
    };
    std::vector<Copy> copies_;
};

}  // namespace reports
