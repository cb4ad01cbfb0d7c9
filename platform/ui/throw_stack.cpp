#include "platform/ui/throw_stack.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <typeinfo>

namespace ui {
namespace {

constexpr int kMaxFrames = 48;
constexpr int kRemembered = 8;

struct ThrowRecord {
    const void* object = nullptr;
    int frames = 0;
    std::array<void*, kMaxFrames> addresses{};
};

// A small ring per thread: the throw that ends up uncaught is normally the
// latest one, but destructors may throw and catch others during unwinding.
struct ThrowRing {
    std::array<ThrowRecord, kRemembered> records;
    int next = 0;
    int used = 0;
};
thread_local ThrowRing ring;

std::vector<std::string> symbolize(void* const* addresses, int frames) {
    std::vector<std::string> lines;
    if (frames <= 0) return lines;
    char** symbols = backtrace_symbols(addresses, frames);
    for (int i = 0; i < frames; ++i) {
        std::string line = symbols ? symbols[i] : "?";
        // "module(mangled+0x1f) [0x...]": show the function readably.
        auto open = line.find('(');
        auto plus = line.find('+', open == std::string::npos ? 0 : open);
        if (open != std::string::npos && plus != std::string::npos && plus > open + 1) {
            std::string mangled = line.substr(open + 1, plus - open - 1);
            int status = 0;
            char* readable = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
            if (status == 0 && readable) line.replace(open + 1, plus - open - 1, readable);
            std::free(readable);
        }
        lines.push_back(std::move(line));
    }
    std::free(symbols);
    return lines;
}

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

}  // namespace

std::vector<std::string> throwSiteStack(const void* thrownObject) {
    if (ring.used == 0) return {};
    const ThrowRecord* found = nullptr;
    for (int i = 0; i < ring.used && thrownObject; ++i)
        if (ring.records[size_t(i)].object == thrownObject) found = &ring.records[size_t(i)];
    if (!found) found = &ring.records[size_t((ring.next + kRemembered - 1) % kRemembered)];
    // Frame 0 is the recording hook itself.
    return symbolize(found->addresses.data() + 1, found->frames - 1);
}

std::vector<std::string> currentStack() {
    std::array<void*, kMaxFrames> addresses{};
    int frames = backtrace(addresses.data(), kMaxFrames);
    return symbolize(addresses.data() + 1, frames - 1);
}

}  // namespace ui

// Every C++ throw goes through __cxa_throw; this one records the stack (raw
// addresses only, so throwing stays cheap) and hands over to the runtime's.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void* object, std::type_info* type, void (*destroy)(void*)) {
    static const auto real = reinterpret_cast<ui::CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    auto& r = ui::ring.records[size_t(ui::ring.next)];
    r.object = object;
    r.frames = backtrace(r.addresses.data(), ui::kMaxFrames);
    ui::ring.next = (ui::ring.next + 1) % ui::kRemembered;
    if (ui::ring.used < ui::kRemembered) ++ui::ring.used;
    if (!real) std::abort();
    real(object, type, destroy);
    __builtin_unreachable();
}
}  // namespace __cxxabiv1
