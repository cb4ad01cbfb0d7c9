#pragma once
// A temporary folder that stands in for the system's while it lives, so the
// workbook folder an Application makes for its run lands there.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/workbook/application.h"

namespace wb::fixtures {

class TempRoot {
public:
    explicit TempRoot(const std::string& name)
        : root_(std::filesystem::temp_directory_path() / (name + "-" + std::to_string(::getpid()))) {
        if (const char* t = std::getenv("TMPDIR")) previous_ = t;
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        ::setenv("TMPDIR", root_.c_str(), 1);
    }
    ~TempRoot() {
        if (previous_.empty()) ::unsetenv("TMPDIR");
        else ::setenv("TMPDIR", previous_.c_str(), 1);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    TempRoot(const TempRoot&) = delete;
    TempRoot& operator=(const TempRoot&) = delete;

    const std::filesystem::path& path() const { return root_; }

    // The run that made `runFolder` has ended and the program starts again:
    // what its clean-up answers as kept.
    std::vector<std::filesystem::path> nextStart(const std::filesystem::path& runFolder) const {
        std::ofstream(runFolder / ".owner-pid") << "999999999\n";  // no such process
        return Application::removeEarlierOutputFolders(root_);
    }

private:
    std::filesystem::path root_;
    std::string previous_;
};

}  // namespace wb::fixtures
