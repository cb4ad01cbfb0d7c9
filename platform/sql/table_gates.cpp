#include "platform/sql/table_gates.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/core/text.h"
#include "platform/sql/database_lock.h"

namespace sql {
namespace {

// The gate's file name: a hash (64-bit FNV-1a, the same in every build) of
// the lower-case name keeps any table name to a plain name no other file of
// ".posts" has.
std::string gateName(const std::string& table) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : core::toLower(table)) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "gate-%016llx", static_cast<unsigned long long>(hash));
    return name;
}

}  // namespace

std::optional<std::string> passTableGates(int postsFolder, const std::vector<std::string>& tables,
                                          std::chrono::steady_clock::time_point until) {
    if (postsFolder < 0) return std::nullopt;
    for (const auto& table : tables) {
        // Most tables never had a writer wait for them: no file, no gate.
        const int fd = openPlainFile(postsFolder, gateName(table), O_RDONLY);
        if (fd < 0) continue;
        const int err = lockWithin(fd, LOCK_SH, until);
        ::close(fd);
        if (err == EWOULDBLOCK) return table;
    }
    return std::nullopt;
}

TableGates::TableGates(std::filesystem::path databaseFolder, std::vector<std::string> tables)
    : folder_(std::move(databaseFolder)), tables_(std::move(tables)) {}

TableGates::~TableGates() {
    for (const int fd : fds_)
        if (fd >= 0) ::close(fd);
}

void TableGates::close() {
    if (fds_.empty()) {
        fds_.assign(tables_.size(), -1);
        held_.assign(tables_.size(), false);
        const SharedModes modes = sharedModes(folder_);
        const int posts = makePostsFolder(folder_, modes) == 0 ? openPostsFolder(folder_) : -1;
        if (posts < 0) return;
        for (size_t i = 0; i < tables_.size(); ++i) {
            int& fd = fds_[i];
            fd = openOrMakePlainFile(posts, gateName(tables_[i]), modes);
            if (fd >= 0) shareOwnFile(fd, modes.file, modes.group);
            else if (errno != ELOOP) fd = openPlainFile(posts, gateName(tables_[i]), O_RDONLY);  // another user's
        }
        ::close(posts);
    }
    for (size_t i = 0; i < fds_.size(); ++i)
        if (fds_[i] >= 0 && !held_[i]) held_[i] = ::flock(fds_[i], LOCK_EX | LOCK_NB) == 0;
}

}  // namespace sql
