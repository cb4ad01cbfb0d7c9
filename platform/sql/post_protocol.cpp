#include "platform/sql/post_protocol.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <sstream>

#include "platform/core/text.h"
#include "platform/sql/posts_folder.h"

namespace sql::post {
namespace fs = std::filesystem;

constexpr const char* kCutMark = "commit.cut";

fs::path cutMark(const fs::path& folder) { return folder / kPostsFolder / kCutMark; }

bool cutSeen(const std::string& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0;
}

int makeCutMark(int dir, const SharedModes& modes) { return makeSharedFile(dir, kCutMark, modes); }

int removeCutMark(int dir) {
    if (::unlinkat(dir, kCutMark, 0) != 0 && errno != ENOENT) return errno;
    return 0;
}

std::vector<size_t> lockOrder(const std::vector<std::string>& tables) {
    std::vector<size_t> order(tables.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return core::toLower(tables[a]) < core::toLower(tables[b]); });
    return order;
}

std::string posterNote(const std::vector<std::string>& tables) {
    std::string note = std::to_string(::getpid()) + " " + std::to_string(::geteuid()) + "\n";
    for (const auto& t : tables) note += t + "\n";
    return note;
}

std::optional<std::string> posterWaiting(const fs::path& folder, const std::string& table) {
    const int dir = openPostsFolder(folder);
    if (dir < 0) return std::nullopt;
    std::optional<std::string> poster;
    std::error_code ec;
    fs::directory_iterator it(folder / kPostsFolder, ec);
    for (; !poster && !ec && it != fs::directory_iterator(); it.increment(ec)) {
        if (it->path().extension() != ".lock") continue;
        std::istringstream lines(readPlainFile(dir, it->path().filename().string()));
        long pid = 0;
        uid_t uid = 0;
        if (!(lines >> pid >> uid)) continue;
        for (std::string line; !poster && std::getline(lines, line);)
            if (core::equalsNoCase(line, table)) poster = "process " + std::to_string(pid) + " of " + userName(uid);
    }
    ::close(dir);
    return poster;
}

}  // namespace sql::post
