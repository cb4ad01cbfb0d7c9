#include "platform/sql/post_protocol.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <sstream>

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/sql/posts_folder.h"

namespace sql::post {
namespace fs = std::filesystem;

fs::path cutMark(const fs::path& folder) { return folder / kPostsFolder / "commit.cut"; }

bool cutSeen(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0;
}

int makeCutMark(const fs::path& folder, mode_t mode) {
    const int fd = ::open(cutMark(folder).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, mode & 0666);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

int removeCutMark(const fs::path& folder) {
    if (::unlink(cutMark(folder).c_str()) != 0 && errno != ENOENT) return errno;
    return 0;
}

std::vector<size_t> lockOrder(const std::vector<TablePost>& posts) {
    std::vector<size_t> order(posts.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return core::toLower(posts[a].table) < core::toLower(posts[b].table); });
    return order;
}

std::string posterNote(const std::vector<TablePost>& posts) {
    std::string note = std::to_string(::getpid()) + " " + std::to_string(::geteuid()) + "\n";
    for (const auto& p : posts) note += p.table + "\n";
    return note;
}

std::optional<std::string> posterWaiting(const fs::path& folder, const std::string& table) {
    std::error_code ec;
    fs::directory_iterator it(folder / kPostsFolder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".lock") continue;
        std::string note;
        try {
            note = core::readFile(it->path());
        } catch (const std::exception&) {
            continue;
        }
        std::istringstream lines(note);
        long pid = 0;
        uid_t uid = 0;
        if (!(lines >> pid >> uid)) continue;
        for (std::string line; std::getline(lines, line);)
            if (core::equalsNoCase(line, table)) return "process " + std::to_string(pid) + " of " + userName(uid);
    }
    return std::nullopt;
}

std::string userName(uid_t uid) {
    passwd entry{};
    passwd* found = nullptr;
    std::vector<char> text(16384);
    if (::getpwuid_r(uid, &entry, text.data(), text.size(), &found) == 0 && found)
        return "the user \"" + std::string(found->pw_name) + "\"";
    return "the user with id " + std::to_string(uid);
}

}  // namespace sql::post
