#pragma once
// A process's resident size as the kernel counts it, now (VmRSS) or at its
// peak (VmHWM), and the peak counted afresh from the present size: what a
// benchmark reports as the memory a way took; and the pages it was given
// afresh as it touched them.

#include <sys/types.h>

#include <cstdint>

namespace bench {

// In bytes; `process` 0 is this one. 0 when it cannot be read.
int64_t residentBytes(const char* which, pid_t process = 0);
// Starts counting `process`'s peak afresh from its present size (0: this one).
void resetPeak(pid_t process = 0);
// What the kernel counts of `process` (0: this one) since it started: the
// pages it gave it afresh as it touched them (its minor page faults) and its
// processor time; zeros when they cannot be read.
struct ProcessCounts {
    int64_t pageFaults = 0;
    double processorSeconds = 0;
};
ProcessCounts processCounts(pid_t process = 0);

}  // namespace bench
