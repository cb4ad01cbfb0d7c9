#pragma once
// A process killed where the system would kill it: at one of its file steps
// (an open, write, flush, rename, removal or close of a file), counted by the
// preloaded killat.c over every thread, never at a point of the program's own
// choosing. A test walks a piece of work through every step this way.

#include <memory>
#include <string>
#include <vector>

#include "platform/core/testing/child_process.h"
#include "platform/core/testing/own_process.h"

namespace core::testing {

// Runs this test binary with `arguments` and `settings` (as runTestBinary),
// killed (SIGKILL) before its `step`-th file step (counted from 1) on a path
// holding `match`; it ends on its own where it makes fewer.
TestBinaryRun runKilledAtStep(const std::vector<std::string>& arguments, const std::string& match, int step,
                              std::vector<std::string> settings = {});

// Whether that run was killed at its step, rather than ending on its own.
bool killedAtStep(const TestBinaryRun& run);

// Starts this test binary with `arguments` and `settings`, its output
// dropped, and waits until it is stopped (SIGSTOP, as a debugger or a
// suspended terminal stops it) before its `step`-th file step on a path
// holding `match`, holding whatever it holds there. Killed when the object
// goes. Throws ChildFailed where it ends first.
std::unique_ptr<ChildProcess> startStoppedAtStep(const std::vector<std::string>& arguments, const std::string& match,
                                                 int step, std::vector<std::string> settings = {});

}  // namespace core::testing
