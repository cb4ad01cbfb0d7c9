/*
 * Arms, from a test, the switches of the preloaded file-fault library. withFileCallFaults checks
 * whether that library's symbols are in this process and, where they are not, runs the current
 * test again alone with the library preloaded. Each arming call looks its switch up by name at
 * call time with dlsym, so the binary links without the library, and throws logic_error where the
 * library is absent. disarmFileCalls calls every switch with an empty path and a zero count or
 * hold.
 */
#include "platform/core/testing/file_call_faults.h"

#include <dlfcn.h>

#include <cstdlib>
#include <stdexcept>

#include "platform/core/testing/own_process.h"

namespace core::testing {
namespace {

// The preloaded library's switch `name`; throws where it is not loaded.
template <typename Switch>
Switch armed(const char* name) {
    // RTLD_DEFAULT searches the process's global scope, where a preloaded library's symbols
    // appear.
    const auto found = reinterpret_cast<Switch>(::dlsym(RTLD_DEFAULT, name));
    if (!found) throw std::logic_error("file calls are armed outside withFileCallFaults()");
    return found;
}

using ArmRead = void (*)(const char* pathEnd, long nth, int error, long holdMs);
using ArmFlush = void (*)(const char* pathEnd, long nth, int error);
using FailFolderFlushes = void (*)(const char* pathPart, int error);
using HoldCloses = void (*)(const char* pathEnd, long holdMs);
using HoldModeChanges = void (*)(const char* pathPart, long holdMs);

}  // namespace

bool withFileCallFaults() {
    // This one symbol stands for the whole library: found means this is the preloaded run.
    if (::dlsym(RTLD_DEFAULT, "core_testing_arm_read")) return true;
    // The other run does the test's work; false tells the caller to return at once.
    runCurrentTestAlone(preloading(CORE_TESTING_FILE_CALL_FAULTS));
    return false;
}

void failRead(const std::string& pathEnd, long nth, int error) {
    armed<ArmRead>("core_testing_arm_read")(pathEnd.c_str(), nth, error, 0);
}

void holdRead(const std::string& pathEnd, std::chrono::milliseconds hold) {
    // nth 1 with error 0: the next matching read waits `hold`, then goes through.
    armed<ArmRead>("core_testing_arm_read")(pathEnd.c_str(), 1, 0, static_cast<long>(hold.count()));
}

void failFlush(const std::string& pathEnd, long nth, int error) {
    armed<ArmFlush>("core_testing_arm_flush")(pathEnd.c_str(), nth, error);
}

void failFolderFlushes(const std::string& pathPart, int error) {
    armed<FailFolderFlushes>("core_testing_fail_folder_flushes")(pathPart.c_str(), error);
}

void holdCloses(const std::string& pathEnd, std::chrono::milliseconds hold) {
    armed<HoldCloses>("core_testing_hold_closes")(pathEnd.c_str(), static_cast<long>(hold.count()));
}

void holdModeChanges(const std::string& pathPart, std::chrono::milliseconds hold) {
    armed<HoldModeChanges>("core_testing_hold_mode_changes")(pathPart.c_str(), static_cast<long>(hold.count()));
}

void disarmFileCalls() {
    // A count, error or hold of 0 switches each one off.
    armed<ArmRead>("core_testing_arm_read")("", 0, 0, 0);
    armed<ArmFlush>("core_testing_arm_flush")("", 0, 0);
    armed<FailFolderFlushes>("core_testing_fail_folder_flushes")("", 0);
    armed<HoldCloses>("core_testing_hold_closes")("", 0);
    armed<HoldModeChanges>("core_testing_hold_mode_changes")("", 0);
}

}  // namespace core::testing
