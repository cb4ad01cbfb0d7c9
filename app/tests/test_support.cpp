/*
 * Provides the shared test helpers: one QApplication for the whole process, temporary folders
 * named apart per process, and writers for xBase tables and raw text files.
 */
#include "app/tests/test_support.h"

#include <fstream>

#include <unistd.h>

#include "platform/core/c_locale.h"
#include "platform/xbase/table.h"

namespace fs = std::filesystem;

namespace apptest {

QApplication& application() {
    // Qt keeps references to argc and argv for as long as the application lives, so both must be
    // static.
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static auto* app = [] {
        auto* made = new QApplication(argc, argv);
        core::keepCNumbers();  // as the program does
        return made;
    }();
    return *app;
}

TempFolder::TempFolder() {
    // The process id plus a counter keeps apart the folders of parallel test processes and of one
    // process; a leftover of the same name is removed first.
    static int counter = 0;
    path_ = fs::temp_directory_path() /
            ("app_tests_" + std::to_string(::getpid()) + "_" + std::to_string(counter++));
    fs::remove_all(path_);
    fs::create_directories(path_);
}

TempFolder::~TempFolder() {
    std::error_code ec;
    // Owner permissions are restored first so that remove_all can enter folders a test took rights
    // from; both calls take an error code, so the destructor does not throw.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

void makeTable(const fs::path& folder, const std::string& name, const std::vector<ds::FieldDef>& fields,
               const std::vector<std::vector<core::Value>>& rows) {
    xbase::Table::create(folder, name, fields);
    xbase::Table t(folder.string(), name);
    t.open();
    for (const auto& row : rows) {
        t.append();
        // Values are set by position, so a row shorter than the field list leaves the remaining
        // fields unset, as the merge rows do.
        for (size_t i = 0; i < row.size(); ++i) t.setValue(int(i), row[i]);
        t.post();
    }
    t.close();
}

void writeText(const fs::path& file, const std::string& text) { std::ofstream(file, std::ios::binary) << text; }

}  // namespace apptest
