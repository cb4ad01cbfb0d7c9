#pragma once
// Reads a package back on a second thread as soon as its writer closes it.
// The library closes its file before it frees the cells it held, which takes
// about as long as the check; the check runs meanwhile. Its answer counts only
// when nothing changed the file after the check began: else, and where the
// system cannot watch the file, the file is checked again once the writer is
// done.

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

#include "platform/workbook/package_check.h"

namespace wb {

class EarlyPackageCheck {
public:
    // Starts watching `file`, which its writer has not yet closed.
    explicit EarlyPackageCheck(std::filesystem::path file);
    // For tests: `afterEarlyCheck` is called on the watching thread once the
    // file was checked as its writer closed it; the thread then looks at
    // nothing more until result() stops it, so a change made meanwhile is
    // still unread when result() decides.
    EarlyPackageCheck(std::filesystem::path file, std::function<void()> afterEarlyCheck);
    EarlyPackageCheck(const EarlyPackageCheck&) = delete;
    EarlyPackageCheck& operator=(const EarlyPackageCheck&) = delete;
    ~EarlyPackageCheck();

    // Once the writer is done with the file: what packageDefect says of it as it is now.
    std::optional<PackageDefect> result();

private:
    void watch();
    bool changedSinceLastLook();  // reads the queued events without waiting
    void stop();
    void waitForStop();

    std::filesystem::path file_;
    std::function<void()> afterEarlyCheck_;
    int events_ = -1, done_ = -1;
    std::thread thread_;
    bool checked_ = false;  // answer_ is of the file as it stood when last closed
    std::optional<PackageDefect> answer_;
};

}  // namespace wb
