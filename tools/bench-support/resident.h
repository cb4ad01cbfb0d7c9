#pragma once
// A process's resident size as the kernel counts it, now (VmRSS) or at its
// peak (VmHWM), and the peak counted afresh from the present size: what a
// benchmark reports as the memory a way took.

#include <sys/types.h>

#include <cstdint>

namespace bench {

// In bytes; `process` 0 is this one. 0 when it cannot be read.
int64_t residentBytes(const char* which, pid_t process = 0);
// Starts counting `process`'s peak afresh from its present size (0: this one).
void resetPeak(pid_t process = 0);

}  // namespace bench
