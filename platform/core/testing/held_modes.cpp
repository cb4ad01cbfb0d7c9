/*
 * Sets up tables kept narrower than their folders, and checks that files made beside a table let
 * no one read or write more than the table does. NarrowTable names a set-up and applies its group
 * and modes with chown and chmod. narrowTables gives the four set-ups. widerThan compares the read
 * and write bits of a made file's group and others with the held file's. readableWhereModesHold
 * tries to open each file in a child run as the user whom modes stop.
 */
#include "platform/core/testing/held_modes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/core/testing/child_process.h"

namespace fs = std::filesystem;

namespace core::testing {

namespace {

std::string shown(const fs::path& file, const struct stat& st) {
    char modes[16];
    // 07777 keeps the permission bits with setuid, setgid and sticky, dropping the file type;
    // 02770 prints as "2770".
    std::snprintf(modes, sizeof modes, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return file.filename().string() + " (" + modes + ", group " + std::to_string(st.st_gid) + ")";
}

}  // namespace

std::string NarrowTable::name() const {
    char text[32];
    // For example {02775, 0, 0660} gives "2775-0-0660".
    std::snprintf(text, sizeof text, "%04o-%u-%04o", static_cast<unsigned>(folder), static_cast<unsigned>(group),
                  static_cast<unsigned>(table));
    return text;
}

bool NarrowTable::give(const fs::path& at, const std::vector<fs::path>& files) const {
    // The owner stays the effective user and only the group changes; each failed chown or chmod
    // gives false.
    if (::chown(at.c_str(), ::geteuid(), group) != 0 || ::chmod(at.c_str(), folder) != 0) return false;
    for (const auto& file : files)
        if (::chown(file.c_str(), ::geteuid(), group) != 0 || ::chmod(file.c_str(), table) != 0) return false;
    return true;
}

const std::vector<NarrowTable>& narrowTables() {
    constexpr gid_t kNobodys = 65534;
    static const std::vector<NarrowTable> tables = {
        {02770, kNobodys, 0660, true},
        {02770, kNobodys, 0600, false},
        {02775, 0, 0660, false},
        {02775, 0, 0600, false},
    };
    return tables;
}

std::string widerThan(const fs::path& file, const fs::path& held) {
    struct stat made {}, kept {};
    if (::lstat(file.c_str(), &made) != 0) return file.filename().string() + " is missing";
    if (::lstat(held.c_str(), &kept) != 0) return held.filename().string() + " is missing";
    // Readers and writers other than the owner: the group's bits and the others'.
    const mode_t group = (made.st_mode >> 3) & 06, others = made.st_mode & 06;
    // Sharing the held file's group, the made file's group members are held's members, so held's
    // group bits bound them; in another group they are others to held. Example: made 0640 in group
    // 5, held 0600 in group 7: group 04, allowed 0, so wider.
    const mode_t allowed = made.st_gid == kept.st_gid ? (kept.st_mode >> 3) & 06 : kept.st_mode & 06;
    // The others' bits are bound by held's others' bits in either case.
    if ((group & ~allowed) == 0 && (others & ~kept.st_mode & 06) == 0) return "";
    return shown(file, made) + " is wider than " + shown(held, kept);
}

std::optional<std::string> readableWhereModesHold(const std::vector<fs::path>& files) {
    return whereModesHold([&] {
        std::string readable;
        for (const auto& file : files) {
            // O_NOFOLLOW refuses a symbolic link and O_NONBLOCK keeps a FIFO's open from waiting;
            // opening succeeding is the whole test, nothing is read.
            const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0) continue;
            ::close(fd);
            readable += file.filename().string() + "; ";
        }
        return readable;
    });
}

}  // namespace core::testing
