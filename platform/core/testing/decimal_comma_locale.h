#pragma once
// A locale that writes numbers with a decimal comma (de_DE.UTF-8), for tests
// that what the system writes and reads does not change with the desktop's.

#include <locale>
#include <string>

namespace core::testing {

// The locale's name, for setlocale or a child's LANG. The system's own when it
// has one; else built once from the C library's locale sources (Debian's
// "locales" package, which scripts/install-deps installs) into a folder of the
// build, which LOCPATH then names for this process and its children. Throws,
// saying what to install, when neither works: a test of the locale never
// passes without it.
std::string decimalCommaLocale();

// The process's C and C++ locales set to `name` while alive, as a library or
// a desktop could set them; then both as they were.
class ProcessLocale {
public:
    explicit ProcessLocale(const std::string& name);
    ~ProcessLocale();
    ProcessLocale(const ProcessLocale&) = delete;
    ProcessLocale& operator=(const ProcessLocale&) = delete;

private:
    std::string previousC_;
    std::locale previousCpp_;
};

}  // namespace core::testing
