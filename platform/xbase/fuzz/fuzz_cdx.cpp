// Compound index parsing of arbitrary bytes, and writing back what parsed.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/xbase/cdx_index.h"
#include "platform/xbase/fuzz/fuzz_layout.h"

// Arbitrary bytes are parsed as a compound index. On success, each tag is probed with a
// lower-bound search, and the serialized index is parsed again, so the writer's output must read
// back. XbaseError is an expected rejection; anything else escapes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        xbase::CompoundIndex idx = xbase::CompoundIndex::parse(bytes, "fuzz.cdx", &xbase::fuzzing::layout());
        for (const auto& t : idx.tags()) t.keys.lowerBound("H1");
        xbase::CompoundIndex::parse(idx.serialize(), "again.cdx", &xbase::fuzzing::layout());
    } catch (const xbase::XbaseError&) {
    }
    return 0;
}
