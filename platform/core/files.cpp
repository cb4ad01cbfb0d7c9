#include "platform/core/files.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/core/disk_room.h"
#include "platform/core/file_in_the_way.h"
#include "platform/core/shared_files.h"
#include "platform/core/staging.h"
#include "platform/core/text.h"
#include "platform/core/write_failure.h"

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

FolderUnreadable::FolderUnreadable(std::string folder, std::string reason)
    : std::runtime_error("Cannot read the folder '" + folder + "': " + reason + ". " + kAskForReadAccess + "."),
      folder_(std::move(folder)),
      reason_(std::move(reason)) {}

std::optional<fs::path> findOptionalNoCase(const fs::path& folder, std::string_view name) {
    if (auto found = findNoCase(folder, name)) return found;
    if (auto why = folderReadError(folder); !why.empty())
        throw FolderUnreadable(folder.empty() ? std::string(".") : folder.string(), why);
    return std::nullopt;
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

namespace {

fs::path folderOf(const fs::path& file) { return file.parent_path().empty() ? fs::path(".") : file.parent_path(); }

std::runtime_error cannotSave(std::string_view what, const fs::path& target, int err) {
    // Another user's file in a sticky folder: only its owner or the folder's may replace it.
    if (err == EPERM)
        if (const auto refused = stickyFolderRefusal(target))
            return std::runtime_error("Cannot save " + std::string(what) + " " + target.filename().string() +
                                      " in the folder " + folderOf(target).string() + ": " + *refused + ".");
    return std::runtime_error(cannotSaveMessage(what, target, WriteFailure::fromErrno(err)));
}

}  // namespace

namespace {

// How FileReplacement gives its file modes: a replaced file keeps its mode
// and, where allowed, its group (a folder shared by a group must stay
// writable by the others), never those of what a link at the name leads to;
// a file holding what `holds` holds is never wider than it. Empty: a new
// file no one shares, as the umask gives it.
StagedFile::GiveModes replacementModes(const fs::path& target, NewFileModes modes, const fs::path& holds) {
    const auto old = FileGrant::of(target);
    const bool replacing = old && S_ISREG(old->status().st_mode);
    if (!holds.empty() && replacing) {
        const FolderFileModes own = fileModesOf(*old);
        return [held = narrowest(own, heldFileModes(holds, own))](int fd) { giveFolderModes(fd, held); };
    }
    if (!holds.empty()) return [beside = besideFileModes(holds)](int fd) { giveFolderModes(fd, beside); };
    if (replacing) return [old = *old](int fd) { takeModesOf(fd, old); };
    if (modes == NewFileModes::Folder)
        return [folder = folderFileModes(folderOf(target))](int fd) { giveFolderModes(fd, folder); };
    return {};
}

}  // namespace

FileReplacement::FileReplacement(const fs::path& target, std::string_view what, NewFileModes modes,
                                 const fs::path& holds)
    : staged_(target, replacementModes(target, modes, holds)), what_(what) {
    if (staged_.error()) throw cannotSave(what_, target, staged_.error());
}

// What a failed write says; the passing file goes with the object.
std::runtime_error FileReplacement::abandon(int err) { return cannotSave(what_, staged_.target(), err); }

FileReplacement::FileReplacement(const fs::path& target, std::string_view bytes, std::string_view what,
                                 NewFileModes modes, const fs::path& holds)
    : FileReplacement(target, what, modes, holds) {
    const size_t fits = static_cast<size_t>(roomFor(staged_.passing(), bytes.size()));
    if (const int err = staged_.write(bytes.substr(0, fits))) throw abandon(err);
    if (fits < bytes.size()) throw abandon(ENOSPC);
    // The file on disk before it takes the target's name: after a power cut
    // the target holds the old contents or the new, whole.
    if (const int err = staged_.flushBytes()) throw abandon(err);
}

FileReplacement::FileReplacement(const fs::path& target, ContentsOf contents, std::string_view what,
                                 NewFileModes modes, const fs::path& holds)
    : FileReplacement(target, what, modes, holds) {
    struct stat st {};
    if (::fstat(contents.fd, &st) != 0) throw abandon(errno);
    const std::uint64_t size = static_cast<std::uint64_t>(st.st_size);
    if (roomFor(staged_.passing(), size) < size) throw abandon(ENOSPC);
    const CopiedBytes copied = copyBytes(contents.fd, staged_.fd());
    if (copied.error != 0) throw abandon(copied.error);
    if (const int err = staged_.flushBytes()) throw abandon(err);
}

FileReplacement::FileReplacement(FileReplacement&& other) noexcept = default;
FileReplacement::~FileReplacement() = default;

void FileReplacement::commit() {
    if (const int err = staged_.rename(Placing::Replacing)) throw cannotSave(what_, staged_.target(), err);
}

int FileReplacement::flushName() noexcept { return staged_.flushName(); }

namespace {

template <typename Contents>
int replaceWhole(const fs::path& target, Contents contents, std::string_view what, NewFileModes modes,
                 const fs::path& holds) {
    FileReplacement replacement(target, contents, what, modes, holds);
    replacement.commit();
    // In place from here on: a flush that fails is the caller's to tell with the save.
    return replacement.flushName();
}

}  // namespace

int writeFileAtomically(const fs::path& target, std::string_view bytes, std::string_view what, NewFileModes modes,
                        const fs::path& holds) {
    return replaceWhole(target, bytes, what, modes, holds);
}

int writeFileAtomically(const fs::path& target, ContentsOf contents, std::string_view what, NewFileModes modes,
                        const fs::path& holds) {
    return replaceWhole(target, contents, what, modes, holds);
}

std::string readFile(const fs::path& path, struct stat* seen) {
    // Never waiting on a pipe, nor taking a folder's size for a file's.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("Cannot open " + path.string() + ": " + systemReason(errno));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const bool folder = S_ISDIR(st.st_mode);
        ::close(fd);
        throw std::runtime_error("Cannot read " + path.string() + ": it is " +
                                 (folder ? "a folder" : "no plain file (a pipe, socket or device)"));
    }
    if (seen) *seen = st;
    std::string data;
    const int err = readAll(fd, data);
    ::close(fd);
    if (err != 0) throw std::runtime_error("Cannot read " + path.string() + ": " + systemReason(err));
    return data;
}

int readAll(int fd, std::string& into) {
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        if (n == 0) return 0;
        into.append(buffer, static_cast<size_t>(n));
    }
}

namespace {

// Flushes the whole file system holding `path`: through `fd` when given (a
// file on it), else through the nearest folder above `path` on it that can be
// opened, else by flushing every file system.
int flushFileSystemOf(const fs::path& path, int fd) noexcept {
    if (fd >= 0) return ::syncfs(fd) == 0 ? 0 : errno;
    struct stat held {};
    if (::stat(path.c_str(), &held) != 0) return errno;
    std::error_code ec;
    const fs::path whole = fs::absolute(path, ec);
    for (fs::path above = whole.parent_path(); !ec && !above.empty(); above = above.parent_path()) {
        struct stat st {};
        if (::stat(above.c_str(), &st) != 0 || st.st_dev != held.st_dev) break;
        if (const int dir = ::open(above.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            const int err = ::syncfs(dir) == 0 ? 0 : errno;
            ::close(dir);
            return err;
        }
        if (above == above.root_path()) break;
    }
    ::sync();
    return 0;
}

}  // namespace

int flushToDisk(const fs::path& path, int onSameFileSystem) noexcept {
    const fs::path named = path.empty() ? fs::path(".") : path;
    const int fd = ::open(named.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);  // never waiting on a pipe
    // A folder the user may write but not list (0333, a drop box at 1733)
    // cannot be opened to flush its entries: its whole file system is flushed.
    if (fd < 0) return errno == EACCES ? flushFileSystemOf(named, onSameFileSystem) : errno;
    const int err = flushFolder(fd);
    ::close(fd);
    return err;
}

std::string notFlushed(const std::string& what, int error, const std::string& afterPowerCut) {
    return ", but " + what + " could not be flushed to the disk (" + systemReason(error) + "): after a power cut " +
           afterPowerCut;
}

void syncToDisk(const fs::path& path) {
    if (const int err = flushToDisk(path))
        throw std::runtime_error("Cannot flush " + path.string() + " to disk: " + std::generic_category().message(err));
}

void syncTreeToDisk(const fs::path& folder) {
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) {
        const fs::file_status status = entry.symlink_status();
        if (fs::is_directory(status)) syncTreeToDisk(entry.path());
        else if (fs::is_regular_file(status)) syncToDisk(entry.path());
    }
    syncToDisk(folder);
}

}  // namespace core
