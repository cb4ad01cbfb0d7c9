#pragma once
// Under a file-size limit (ulimit -f) the system ends a process that writes
// past it, without a word. Each program calls this early in main so such a
// write fails instead (EFBIG) and the save that made it says why.

namespace core {

void failWritesPastFileSizeLimit();

}  // namespace core
