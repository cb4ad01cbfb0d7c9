#include "platform/core/files.h"

#include <fstream>
#include <random>
#include <stdexcept>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/text.h"

namespace fs = std::filesystem;

namespace core {

std::optional<fs::path> findNoCase(const fs::path& folder, std::string_view name) {
    std::error_code ec;
    fs::path exact = folder / std::string(name);
    if (fs::exists(exact, ec)) return exact;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (ec) return std::nullopt;
    for (const auto& entry : it) {
        std::string n = entry.path().filename().string();
        if (equalsNoCase(n, name)) return folder / n;
    }
    return std::nullopt;
}

bool existsNoCase(const fs::path& folder, std::string_view name) { return findNoCase(folder, name).has_value(); }

std::string folderReadError(const fs::path& folder) {
    std::error_code ec;
    fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
    if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) return {};
    return ec.message();
}

fs::path resolveNoCase(const fs::path& folder, std::string_view name) {
    auto found = findNoCase(folder, name);
    return found ? *found : folder / std::string(name);
}

std::string withTrailingSeparator(std::string_view folder) {
    std::string f(folder);
    if (f.empty() || f.back() == '/' || f.back() == '\\') return f;
    return f + "/";
}

std::string joinPath(std::string_view folder, std::string_view name) {
    if (folder.empty()) return std::string(name);
    return withTrailingSeparator(folder) + std::string(name);
}

void writeFileAtomically(const fs::path& target, std::string_view bytes) {
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    std::random_device rd;
    fs::path tmp = dir / ("." + target.filename().string() + ".tmp" + std::to_string(rd()));
    // A replaced file keeps its mode and, where allowed, its group: a folder
    // shared by a group must stay writable by the others.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0)
        throw std::runtime_error("Cannot write " + target.string() + ": " +
                                 std::generic_category().message(errno));
    if (replacing) {
        if (::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
            // Not a member of the group: the file keeps ours.
        }
        if (::fchmod(fd, old.st_mode & 07777) != 0) {
            // Left as created; the write itself still goes ahead.
        }
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            ::unlink(tmp.c_str());
            throw std::runtime_error("Cannot write " + target.string() + ": " +
                                     std::generic_category().message(err));
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot write " + target.string() + ": " + std::generic_category().message(err));
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(tmp.c_str());
        throw std::runtime_error("Cannot replace " + target.string() + ": " +
                                 std::generic_category().message(err));
    }
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("Cannot open " + path.string());
    std::string data(static_cast<size_t>(in.tellg()), '\0');
    in.seekg(0);
    in.read(data.data(), static_cast<std::streamsize>(data.size()));
    if (!in) throw std::runtime_error("Cannot read " + path.string());
    return data;
}

}  // namespace core
