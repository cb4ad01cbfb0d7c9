/*
 * Helpers shared by the xBase tests. ScratchDir gives each test its own folder under the system
 * temp folder and deletes it along with the object. readBytes and writeBytes move whole files as
 * raw bytes, so tests can corrupt a table on disk. makeTable creates a table and fills it row by
 * row through a Table opened exclusively. column walks a table from first to eof and collects one
 * field's values as strings, which moves that table's cursor.
 */
#include "platform/xbase/tests/test_support.h"

#include <unistd.h>

#include <fstream>
#include <random>
#include <sstream>

namespace xbase::testing {

ScratchDir::ScratchDir() {
    std::random_device rd;
    // The process id and a random number keep parallel test processes, and successive folders in
    // one process, from sharing a path.
    path_ = std::filesystem::temp_directory_path() /
            ("xbase-test-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
    std::filesystem::create_directories(path_);
}

ScratchDir::~ScratchDir() {
    // This uses the error_code overload, so a failed removal cannot throw out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void ScratchDir::copyData(const std::string& relative) const {
    std::filesystem::path src = testDataDir() / relative;
    std::filesystem::copy_file(src, path_ / src.filename(), std::filesystem::copy_options::overwrite_existing);
}

std::filesystem::path testDataDir() { return XBASE_TEST_DATA; }

std::string readBytes(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void writeBytes(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

void makeTable(const std::filesystem::path& dir, const std::string& name, const std::vector<FieldSpec>& fields,
               const std::vector<std::vector<core::Value>>& rows, DbfFlavor flavor) {
    // create runs before the open, so a name that already exists in any letter case makes
    // makeTable throw instead of appending to an old table.
    Table::create(dir, name, fields, flavor);
    Table t(dir.string(), name);
    t.setExclusive(true);
    t.open();
    for (const auto& row : rows) {
        t.append();
        // Values are set by position, so a row must list them in field order; fields past a short
        // row's end keep whatever append gave them.
        for (size_t i = 0; i < row.size(); ++i) t.setValue(static_cast<int>(i), row[i]);
        t.post();
    }
    t.close();
}

std::vector<std::string> column(Table& t, const std::string& field) {
    std::vector<std::string> out;
    // This leaves the table at eof; callers that go on to edit must move the cursor first.
    for (t.first(); !t.eof(); t.next()) out.push_back(t[field].asString());
    return out;
}

}  // namespace xbase::testing
