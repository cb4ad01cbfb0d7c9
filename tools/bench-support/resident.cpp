#include "tools/bench-support/resident.h"

#include <fstream>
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
        if (key == std::string(which) + ":" && status >> kb) return kb * 1024;
        status.ignore(4096, '\n');
    }
    return 0;
}

void resetPeak(pid_t process) { std::ofstream(procFile(process, "clear_refs")) << "5"; }

}  // namespace bench
