#pragma once
// Limits every file this process writes (a server's scratch files on a full
// disk) while it lives; a write past it fails instead of ending the process.

#include <sys/resource.h>

#include "platform/core/file_size_signal.h"

namespace sql::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        core::failWritesPastFileSizeLimit();
        ::getrlimit(RLIMIT_FSIZE, &before_);
        rlimit now = before_;
        now.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &now);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &before_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit before_{};
};

}  // namespace sql::testing
