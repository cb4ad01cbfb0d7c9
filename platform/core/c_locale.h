#pragma once
// Numbers the system writes or reads (files, statements, index keys, the texts
// of xBase expressions, the wire) take the C library's "C" form, 1234.5,
// whatever locale the desktop sets; what the windows show may follow it.

#include <locale.h>

namespace core {

// Qt's application object sets the C library's locale from the environment
// (LANG, LC_ALL, ...) when it is made: call right after, so printf-style
// formatting and strtod, the program's and its libraries', keep the point.
void keepCNumbers();

// While alive, the calling thread uses the C library's "C" locale, whatever the
// process's locale is or becomes: for a library that formats numbers through
// the C library (the workbook library's writer).
class CLocaleOnThisThread {
public:
    CLocaleOnThisThread();
    ~CLocaleOnThisThread();
    CLocaleOnThisThread(const CLocaleOnThisThread&) = delete;
    CLocaleOnThisThread& operator=(const CLocaleOnThisThread&) = delete;

private:
    locale_t previous_;
};

}  // namespace core
