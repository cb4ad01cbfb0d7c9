#include "platform/sql/table_gates.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/sql/database_lock.h"
#include "platform/sql/naming_lock.h"
#include "platform/sql/post_protocol.h"

namespace sql {
namespace {

constexpr const char* kGatePrefix = "gate-";

// How long a gate may stay closed while its table stays free: its holder asks
// for the table every 20 ms at most while it waits.
constexpr std::chrono::milliseconds kIdleGate{250};

}  // namespace

// A hash (64-bit FNV-1a, the same in every build) of the lower-case name keeps
// any table name to a plain name no other file of ".posts" has.
std::string gateName(const std::string& table) {
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : core::toLower(table)) hash = (hash ^ c) * 1099511628211ull;
    char name[32];
    std::snprintf(name, sizeof name, "%s%016llx", kGatePrefix, static_cast<unsigned long long>(hash));
    return name;
}

namespace {

// Removes the gate `fd` holds exclusively, where it is still named so and is
// what gates are, an empty file of one name: a file another member moved
// under a gate's name is someone's, and stays.
void removeHeldGate(int dir, const std::string& name, int fd) {
    struct stat st {};
    if (core::stillNamed(dir, name, fd) && ::fstat(fd, &st) == 0 && st.st_size == 0 && st.st_nlink == 1)
        ::unlinkat(dir, name.c_str(), 0);
}

}  // namespace

std::optional<std::string> passTableGates(int postsFolder, const std::vector<std::string>& tables,
                                          std::chrono::steady_clock::time_point until,
                                          const std::function<bool(const std::string&)>& tableHeld) {
    using Clock = std::chrono::steady_clock;
    if (postsFolder < 0) return std::nullopt;
    for (const auto& table : tables) {
        // No writer waits for the table: no file, no gate.
        const int fd = openPlainFile(postsFolder, gateName(table), O_RDONLY);
        if (fd < 0) continue;
        std::optional<Clock::time_point> freeSince;
        // Looked at soon, then every 50 ms: a holder may be stopped from the start.
        for (auto slice = std::chrono::milliseconds(2);; slice = std::chrono::milliseconds(50)) {
            const int err = lockWithin(fd, LOCK_SH, std::min(until, Clock::now() + slice));
            if (err != EWOULDBLOCK) break;  // passed, or no locks kept here: open
            const auto now = Clock::now();
            if (now >= until) {
                ::close(fd);
                return table;
            }
            // Its holder does not take the table: stopped or gone, as the
            // system says, or it has stayed free a while.
            if (post::exclusiveHolderStopped(fd)) break;
            if (tableHeld && tableHeld(table))
                freeSince.reset();
            else if (!freeSince)
                freeSince = now;
            else if (now - *freeSince >= kIdleGate)
                break;
        }
        ::close(fd);
    }
    return std::nullopt;
}

bool isGateFile(const std::string& name) { return name.rfind(kGatePrefix, 0) == 0; }

void removeIdleGate(int postsFolder, const std::string& name) {
    const int fd = openPlainFile(postsFolder, name, O_RDONLY);
    if (fd < 0) return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) removeHeldGate(postsFolder, name, fd);
    ::close(fd);
}

TableGates::TableGates(std::filesystem::path databaseFolder, std::vector<std::string> tables)
    : folder_(std::move(databaseFolder)), tables_(std::move(tables)) {}

TableGates::~TableGates() {
    for (size_t i = 0; i < fds_.size(); ++i) {
        if (fds_[i] < 0) continue;
        // Removed under its lock: whoever locks it next finds it gone and makes it anew.
        if (held_[i]) removeHeldGate(posts_, gateName(tables_[i]), fds_[i]);
        ::close(fds_[i]);
    }
    if (posts_ >= 0) ::close(posts_);
}

void TableGates::add(const std::string& table) {
    if (std::find(tables_.begin(), tables_.end(), table) != tables_.end()) return;
    tables_.push_back(table);
    if (!opened_) return;
    fds_.push_back(-1);
    held_.push_back(false);
}

void TableGates::close() {
    if (!opened_) {
        opened_ = true;
        fds_.assign(tables_.size(), -1);
        held_.assign(tables_.size(), false);
        modes_ = sharedModes(folder_);
        posts_ = makePostsFolder(folder_, modes_) == 0 ? openPostsFolder(folder_) : -1;
    }
    heldByAnother_ = false;
    if (posts_ < 0 || holdsAll()) return;
    // Made and locked under the naming lock, so no opener takes a gate for a
    // killed waiter's in between; one made past an opener that cannot go on
    // (naming_lock.h) and taken by it when it does is made again below.
    const NamingLock making = NamingLock::forMaking(posts_, modes_);
    for (size_t i = 0; i < tables_.size(); ++i) {
        const std::string name = gateName(tables_[i]);
        // Twice at most: a gate removed by the waiter that held it is made anew.
        bool removedMeanwhile = false;
        for (int tries = 0; tries < 2 && !held_[i]; ++tries) {
            removedMeanwhile = false;
            int& fd = fds_[i];
            if (fd < 0) {
                fd = openOrMakePlainFile(posts_, name, modes_);
                if (fd >= 0) shareOwnFile(fd, modes_.file, modes_.group);
                else if (errno != ELOOP) fd = openPlainFile(posts_, name, O_RDONLY);  // another user's
                if (fd < 0) break;
            }
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
                heldByAnother_ = heldByAnother_ || errno == EWOULDBLOCK;
                break;  // another waiter holds it
            }
            // A gate is removed only by whoever holds it exclusively, so a
            // lock taken on a file that is still named holds the gate.
            held_[i] = core::stillNamed(posts_, name, fd);
            if (held_[i]) break;
            removedMeanwhile = true;
            ::close(fd);
            fd = -1;
        }
        // Held and removed by others each time: they came first, as at a gate they hold.
        heldByAnother_ = heldByAnother_ || removedMeanwhile;
    }
}

bool TableGates::holdsAll() const {
    return opened_ && posts_ >= 0 && std::all_of(held_.begin(), held_.end(), [](bool held) { return held; });
}

}  // namespace sql
