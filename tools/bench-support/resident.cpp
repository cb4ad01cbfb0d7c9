/*
 * Reads and resets a process's memory and processor counters through the Linux /proc files, either
 * for this process (id 0) or for another, such as the server child. Each reader gives zero when
 * the file or field cannot be read instead of failing.
 */
#include "tools/bench-support/resident.h"

#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

namespace bench {
namespace {

std::string procFile(pid_t process, const char* name) {
    return "/proc/" + (process == 0 ? std::string("self") : std::to_string(process)) + "/" + name;
}

}  // namespace

int64_t residentBytes(const char* which, pid_t process) {
    std::ifstream status(procFile(process, "status"));
    std::string key;
    int64_t kb = 0;
    while (status >> key) {
        // Status lines read as "VmRSS:   1234 kB": the key with its colon, then the count in
        // kibibytes; any other line is skipped to its end.
        if (key == std::string(which) + ":" && status >> kb) return kb * 1024;
        status.ignore(4096, '\n');
    }
    return 0;
}

// Writing 5 to clear_refs asks the kernel to reset the peak resident size (VmHWM) to the present
// one.
void resetPeak(pid_t process) { std::ofstream(procFile(process, "clear_refs")) << "5"; }

ProcessCounts processCounts(pid_t process) {
    // Past the name in parentheses (which may hold spaces): minflt is the
    // tenth field, utime and stime (in clock ticks) the fourteenth and fifteenth.
    std::ifstream stat(procFile(process, "stat"));
    std::string line;
    std::getline(stat, line);
    // The last closing parenthesis, since the name may itself hold one; two characters on, past ")
    // ", the third field begins.
    const size_t end = line.rfind(')');
    if (end == std::string::npos) return {};
    std::istringstream fields(line.substr(end + 2));
    std::string field;
    ProcessCounts counts;
    int64_t user = 0, system = 0;
    // Skips fields three to nine, so minflt is read next.
    for (int i = 3; i < 10 && fields >> field; ++i) {
    }
    fields >> counts.pageFaults;
    // Skips fields eleven to thirteen, so utime and stime come next.
    for (int i = 11; i < 14 && fields >> field; ++i) {
    }
    fields >> user >> system;
    counts.processorSeconds = static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
    return counts;
}

}  // namespace bench
