#pragma once
// A test that measures its process (its peak resident size) runs in a process
// of its own: in a process that ran other tests first, the heap holds free
// holes they left, and the work under test would fill them and keep them
// resident after it frees them, counting what earlier tests freed as its own.

#include <sys/types.h>

#include <string>
#include <vector>

namespace core::testing {

// A run of this test binary: its process, how it ended (as waitpid gives
// it) and what it wrote to its output and error output.
struct TestBinaryRun {
    pid_t pid = -1;
    int status = 0;
    std::string output;
};

// Becomes this test binary run with `arguments` and this process's
// environment, `settings` in place of what it has of those names (as
// runTestBinary runs it); ends the process with 127 where it cannot.
[[noreturn]] void execTestBinary(const std::vector<std::string>& arguments, const std::vector<std::string>& settings);

// Runs this test binary with `arguments` and this process's environment,
// `settings` ("NAME=value") in place of what it has of those names, and waits
// for its end.
TestBinaryRun runTestBinary(const std::vector<std::string>& arguments, const std::vector<std::string>& settings);
TestBinaryRun runTestBinary(const std::vector<std::string>& arguments, const std::string& setting = {});

// The settings that preload `library` into a run of this test binary, before
// any this process preloads; a sanitizer's runtime, which asks to come first,
// is told not to mind (the library only passes calls on to it).
std::vector<std::string> preloading(const std::string& library);

// Runs this test binary for the current test alone, with `settings` beside
// those that make it the process's test (aloneInProcess), waits for it, and
// fails the current test with its output when it failed.
void runCurrentTestAlone(const std::vector<std::string>& settings = {});

// Whether the current test runs alone in its process: the test binary was
// asked for this test only (as ctest asks), or this is the process
// inProcessOfItsOwn started for it.
bool aloneInProcess();

// True where the current test runs alone in its process, and it goes on.
// Elsewhere runs the test binary again for this test alone, waits for it,
// fails the current test with its output when it failed, and gives false:
// the calling test returns, its work done by the other process.
//     if (!core::testing::inProcessOfItsOwn()) return;
bool inProcessOfItsOwn();

}  // namespace core::testing
