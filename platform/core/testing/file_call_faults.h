#pragma once
// File calls as the system makes them go wrong or slow. A library preloaded
// into a run of the test binary makes the system's read calls of a chosen
// file fail (as a bad drive's do) or hold a while, its flushes fail, and its closes and changes
// of modes hold, so whatever sits between (a database engine) meets them as it
// does in the field, never what a seam of the program's own would return.

#include <cerrno>
#include <chrono>
#include <string>

namespace core::testing {

// True where this process runs with that library. Elsewhere runs the test
// binary again for the current test alone with it, waits for it, fails the
// current test where that run failed, and gives false: the calling test
// returns, its work done by the other process.
//     if (!core::testing::withFileCallFaults()) return;
bool withFileCallFaults();

// From now on the `nth` read call (1: the next) of a file whose path ends
// with `pathEnd` fails with `error`; those before and after it go through.
void failRead(const std::string& pathEnd, long nth, int error = EIO);
// The next read call of such a file goes through after `hold`, as a read of a
// drive that retries holds its thread.
void holdRead(const std::string& pathEnd, std::chrono::milliseconds hold);
// The `nth` flush (fsync or fdatasync; 1: the next) of a file or folder whose path ends
// with `pathEnd` fails with `error`, as a drive that cannot write it fails it.
void failFlush(const std::string& pathEnd, long nth, int error = EIO);
// Every flush of a folder whose path holds `pathPart`, until disarmed, fails
// with `error`, as a file system that cannot flush folders (EINVAL) or a
// drive that cannot write them (EIO) fails it.
void failFolderFlushes(const std::string& pathPart, int error = EIO);
// Every close of a descriptor of such a file, until disarmed, lets it go
// only after `hold`, as a close that flushes to a slow drive does.
void holdCloses(const std::string& pathEnd, std::chrono::milliseconds hold);
// Every change of the modes (fchmod) of a file whose path holds `pathPart`,
// until disarmed, is made only after `hold`, as a file system that waits for
// its journal's commit holds it (a new file's modes are set that way).
void holdModeChanges(const std::string& pathPart, std::chrono::milliseconds hold);
// What these armed is dropped: every call goes through.
void disarmFileCalls();

}  // namespace core::testing
