#include "platform/core/c_locale.h"

#include <clocale>

namespace core {

void keepCNumbers() { std::setlocale(LC_NUMERIC, "C"); }

namespace {

// Made once and kept: threads may be using it until the process ends.
locale_t cLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    return c;
}

}  // namespace

// Should the "C" locale not be made (no memory), uselocale(0) changes nothing.
CLocaleOnThisThread::CLocaleOnThisThread() : previous_(::uselocale(cLocale())) {}
CLocaleOnThisThread::~CLocaleOnThisThread() { ::uselocale(previous_); }

}  // namespace core
