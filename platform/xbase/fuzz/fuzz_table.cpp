// A whole table opened from arbitrary bytes: the first two bytes give the length
// of the .DBF part, the rest is its .FPT memo file. Every record and field is read.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/xbase/table.h"

namespace {

void writeFile(const std::filesystem::path& p, const char* data, size_t n) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(data, static_cast<std::streamsize>(n));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("xbase-fuzz-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    if (size < 2) return 0;
    size_t dbfLen = std::min<size_t>(size - 2, size_t(data[0]) | size_t(data[1]) << 8);
    const char* bytes = reinterpret_cast<const char*>(data) + 2;
    writeFile(dir / "F.DBF", bytes, dbfLen);
    writeFile(dir / "F.FPT", bytes + dbfLen, size - 2 - dbfLen);
    try {
        xbase::Table t(dir.string(), "F.DBF");
        t.setReadOnly(true);
        t.open();
        for (int pass = 0; pass < 2; ++pass) {
            for (t.first(); !t.eof(); t.next())
                for (int f = 0; f < t.fieldCount(); ++f) t.value(f).toString();
            t.recordCount();
            try {
                t.setFilter(pass == 0 ? "!deleted()" : ".not. .f.");
            } catch (const xbase::XbaseError&) {
            }
        }
    } catch (const ds::DatasetError&) {
    }
    return 0;
}
