// Expression compiling and evaluation of arbitrary text on a fixed record.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/xbase/expression.h"
#include "platform/xbase/fuzz/fuzz_layout.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const xbase::DbfHeader& h = xbase::fuzzing::layout();
    // The record is built once and reused on every run. It fills fields 0, 2 and 3 with a text, a
    // date and a number, which must match those fields' types in the fuzz layout.
    static const std::string record = [&] {
        std::string r = xbase::blankRecord(h);
        xbase::encodeField(h.fields[0], r.data(), core::Value("H1"), h);
        xbase::encodeField(h.fields[2], r.data(), core::Value(core::Date::fromYmd(2024, 3, 5)), h);
        xbase::encodeField(h.fields[3], r.data(), core::Value(12), h);
        return r;
    }();
    // Copied into a string so the compiler gets the exact input bytes, embedded zeros included.
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        xbase::Expression e = xbase::Expression::compile(text, h);
        e.evaluate(record.data());
        std::string key;
        e.key(record.data(), key);
        // test is only called when the expression's type is Logical.
        if (e.type() == xbase::ExprType::Logical) e.test(record.data());
    } catch (const xbase::XbaseError&) {
    }
    return 0;
}
