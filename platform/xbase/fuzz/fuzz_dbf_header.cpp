// Header and record decoding of arbitrary bytes taken as a DBF file.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xbase/dbf_format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        // The real length is passed so the parser can check the header's claims against it.
        xbase::DbfHeader h = xbase::parseHeader(bytes, size, "fuzz.dbf");
        for (uint32_t r = 0; r < h.recordCount && r < 64; ++r) {
            // The record's address comes from the parsed header lengths, for at most 64 records;
            // every field is decoded, memo fields have their block read, and then the header is
            // serialized back.
            const char* rec = bytes.data() + h.headerLength + size_t(r) * h.recordLength;
            for (const auto& f : h.fields) {
                xbase::decodeField(f, rec, h);
                if (f.isMemo()) xbase::memoBlock(f, rec);
            }
        }
        xbase::serializeHeader(h);
    } catch (const xbase::XbaseError&) {
    }
    return 0;
}
