/*
 * Finds or builds the locale de_DE.UTF-8 once per process, and sets the process's locales to a
 * name for the length of a scope. decimalCommaLocale first tries the system's own locale. Failing
 * that, it builds the locale with localedef into the build's folder, under a file lock, moving a
 * finished ".part" folder into place. It then names that folder in LOCPATH and checks that the
 * locale now loads. Any failure throws, saying what to install. ProcessLocale saves the C and C++
 * global locales, sets both, and puts both back when it goes.
 */
#include "platform/core/testing/decimal_comma_locale.h"

#include <fcntl.h>
#include <langinfo.h>
#include <locale.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <filesystem>
#include <stdexcept>
#include <string_view>

#include "platform/core/files.h"
#include "platform/core/text.h"

extern char** environ;

namespace core::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kName = "de_DE.UTF-8";

// Loads the locale apart with newlocale, so the process's own locale is untouched, and asks its
// radix character; a locale that does not load counts as lacking the comma.
bool writesDecimalComma(const char* name) {
    const locale_t l = ::newlocale(LC_ALL_MASK, name, locale_t{});
    if (!l) return false;
    const bool comma = std::string_view(::nl_langinfo_l(RADIXCHAR, l)) == ",";
    ::freelocale(l);
    return comma;
}

[[noreturn]] void cannotBuild(const std::string& why) {
    throw std::runtime_error("The tests need the locale " + std::string(kName) +
                             ", which this system lacks and which cannot be built (" + why +
                             "): install Debian's \"locales\" package (scripts/install-deps).");
}

// Runs localedef, its output into `log`; its exit status, or -1 when it could not start.
int localedef(const fs::path& into, const fs::path& log) {
    // The child's standard output opens onto the log, truncated each run, and standard error is
    // duplicated onto it, so both end in the one file read back on failure.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::string target = into.string();
    // posix_spawnp takes non-const char pointers, hence writable arrays; the last argument is the
    // folder to write into.
    char program[] = "localedef", input[] = "-i", source[] = "de_DE", charmapFlag[] = "-f", charmap[] = "UTF-8";
    char* argv[] = {program, input, source, charmapFlag, charmap, target.data(), nullptr};
    pid_t pid = -1;
    const int err = ::posix_spawnp(&pid, program, &actions, nullptr, argv, environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (err != 0) return -1;
    int status = 0;
    // A signal that interrupts waitpid does not end the wait; it is retried.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A localedef killed by a signal gives -1, like one that never started.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Builds the locale into `folder` unless it is there. Test processes running
// at once take turns on a lock; the locale's folder appears whole, by a rename.
void buildInto(const fs::path& folder) {
    fs::create_directories(folder);
    // O_CLOEXEC keeps the lock's descriptor out of localedef and any other child.
    const int lock = ::open((folder / ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) cannotBuild("cannot lock " + (folder / ".lock").string());
    // Closing the descriptor on every way out, return or throw, drops the flock.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    const fs::path target = folder / kName;
    // Checked under the lock: a process that waited while another built finds the locale whole and
    // returns.
    if (fs::exists(target / "LC_NUMERIC")) return;
    const fs::path part = folder / (std::string(kName) + ".part"), log = folder / "localedef.log";
    // Clears a part left by a build that died midway.
    fs::remove_all(part);
    // Exit status 1: warnings, the locale written all the same.
    const int status = localedef(part, log);
    // An exit status of 0 or 1 alone does not prove LC_NUMERIC was written, so the file is checked
    // too.
    if (status < 0 || status > 1 || !fs::exists(part / "LC_NUMERIC")) {
        std::string said;
        try {
            // The log may be missing or unreadable; that error is swallowed so the message still
            // reaches cannotBuild.
            said = core::trimmed(core::readFile(log));
        } catch (const std::exception&) {
        }
        cannotBuild(status < 0 ? "localedef did not start" : "localedef: " + said);
    }
    // A target left without LC_NUMERIC is removed first, since rename will not replace a folder
    // that is not empty.
    fs::remove_all(target);
    fs::rename(part, target);
}

}  // namespace

std::string decimalCommaLocale() {
    // A function-local static: built once even with threads, and a throw leaves it unset, so the
    // next call tries again.
    static const std::string name = [] {
        if (writesDecimalComma(kName)) return std::string(kName);
        const fs::path folder = CORE_TESTING_LOCALES;
        buildInto(folder);
        ::setenv("LOCPATH", folder.c_str(), 1);
        if (!writesDecimalComma(kName)) cannotBuild("the built locale does not load from " + folder.string());
        return std::string(kName);
    }();
    return name;
}

// The string setlocale returns is copied at once, since a later setlocale call may overwrite it.
ProcessLocale::ProcessLocale(const std::string& name)
    : previousC_(std::setlocale(LC_ALL, nullptr)), previousCpp_(std::locale()) {
    std::locale::global(std::locale(name));  // sets the C library's locale too
}

ProcessLocale::~ProcessLocale() {
    // C++ first, then C: restoring a named C++ global also sets the C locale, so the C locale is
    // set last to end exactly as it was.
    std::locale::global(previousCpp_);
    std::setlocale(LC_ALL, previousC_.c_str());
}

}  // namespace core::testing
