// Memo block reading of arbitrary bytes as FPT and DBT files.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xbase/memo_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The first four input bytes form a little-endian block number, e.g. 05 01 00 00 gives 261,
    // and the rest is the memo image.
    uint32_t block = uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 | uint32_t(data[3]) << 24;
    std::string_view image(reinterpret_cast<const char*>(data) + 4, size - 4);
    for (auto kind : {xbase::MemoKind::Fpt, xbase::MemoKind::Dbt3, xbase::MemoKind::Dbt4}) {
        try {
            // Each memo kind parses the same image; only XbaseError is swallowed, so any other
            // exception or crash reaches the fuzzer.
            xbase::MemoFile::readFromImage(image, kind, block % 4096, "fuzz.fpt");
        } catch (const xbase::XbaseError&) {
        }
    }
    return 0;
}
