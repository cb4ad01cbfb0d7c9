#pragma once
// Reading the values of stored rows: one tag byte per value and its payload
// (varints zigzagged, doubles as 8 bytes, texts with their length). Inline,
// so a record set's field read compiles down to a few loads.

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/core/value.h"
#include "platform/dataset/dataset.h"

namespace sql::row_bytes {

using core::Value;
using core::ValueView;

inline int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Reads values from a byte run; `checked` guards every step against a short or
// malformed run (bytes from a peer), otherwise the bytes are our own.
template <bool checked>
struct Reader {
    const char* p;
    const char* end;

    [[noreturn]] static void bad() { throw ds::DatasetError("Malformed record data received"); }
    // A peer's date the program cannot hold (whose serial number would not even fit its type).
    [[noreturn]] static void outOfRange(int64_t days) {
        throw ds::DatasetError("A date received lies outside the years 1 to 9999 (day " + std::to_string(days) +
                               " counted from 1970-01-01)");
    }

    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if constexpr (checked) {
                if (p >= end) bad();
            }
            auto b = static_cast<unsigned char>(*p++);
            v |= uint64_t(b & 0x7f) << shift;
            if (!(b & 0x80)) return v;
        }
        bad();
    }

    void need(uint64_t n) {
        if constexpr (checked) {
            if (static_cast<uint64_t>(end - p) < n) bad();
        }
    }

    // Steps over one value, checking it as value() would.
    void skip() {
        need(1);
        char tag = *p++;
        switch (tag) {
            case 0: case 1: case 2: return;
            case 3: varint(); return;
            case 4: need(8); p += 8; return;
            case 5: {
                uint64_t n = varint();
                need(n);
                p += n;
                return;
            }
            case 6:
            case 7: --p; view(); return;
            default: bad();
        }
    }

    // Texts are views of the bytes read.
    ValueView view() {
        need(1);
        char tag = *p++;
        switch (tag) {
            case 0: return {};
            case 1: return false;
            case 2: return true;
            case 3: return unzigzag(varint());
            case 4: {
                need(8);
                double d;
                std::memcpy(&d, p, 8);
                p += 8;
                return d;
            }
            case 5: {
                uint64_t n = varint();
                need(n);
                std::string_view s(p, n);
                p += n;
                return s;
            }
            case 6: {
                auto days = unzigzag(varint());
                if constexpr (checked) {
                    if (!core::Date::inRange(days)) outOfRange(days);
                }
                return core::Date::fromDays(static_cast<int32_t>(days));
            }
            case 7: {
                auto days = unzigzag(varint());
                auto ms = varint();
                if constexpr (checked) {
                    if (!core::Date::inRange(days)) outOfRange(days);
                    if (ms >= 86'400'000) bad();
                }
                return core::DateTime{core::Date::fromDays(static_cast<int32_t>(days)), static_cast<int32_t>(ms)};
            }
            default: bad();
        }
    }

    Value value() { return view().toValue(); }
};

}  // namespace sql::row_bytes
