#pragma once
// File-name helpers: the stored data spells one file in several letter cases
// ("SALECALL.DBF", "salecall.dbf"), so lookups ignore case.

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "platform/core/staging.h"

namespace core {

// The entry of `folder` whose name equals `name` ignoring ASCII case (an exact
// match wins); nullopt when there is none or the folder cannot be read.
std::optional<std::filesystem::path> findNoCase(const std::filesystem::path& folder,
                                                std::string_view name);
bool existsNoCase(const std::filesystem::path& folder, std::string_view name);
// Why `folder` cannot be listed (no permission, an I/O error): a lookup above
// cannot tell such a folder from one without the file. Empty when it can be
// listed or does not exist.
std::string folderReadError(const std::filesystem::path& folder);
// What a message about a folder that cannot be listed asks the user to do.
inline constexpr const char* kAskForReadAccess = "Ask for read access to the folder";
// A folder that cannot be listed where a file may be absent: "Cannot read the
// folder 'F': reason. Ask for read access to the folder.", both parts kept for
// messages naming more.
class FolderUnreadable : public std::runtime_error {
public:
    FolderUnreadable(std::string folder, std::string reason);
    const std::string& folder() const { return folder_; }
    const std::string& reason() const { return reason_; }

private:
    std::string folder_, reason_;
};
// The one rule for a file that may be absent, looked up as findNoCase does:
// nullopt only when `folder` can be listed and holds no such entry (or does not
// exist). A folder that cannot be listed proves nothing: throws FolderUnreadable.
std::optional<std::filesystem::path> findOptionalNoCase(const std::filesystem::path& folder,
                                                        std::string_view name);
// The found path, or folder/name as given when nothing matches (for creating).
std::filesystem::path resolveNoCase(const std::filesystem::path& folder, std::string_view name);

// Folder texts keep their trailing separator: "a/b/" + "X.DBF" -> "a/b/X.DBF";
// a folder without one gets "/" added; an empty folder gives the name alone.
std::string joinPath(std::string_view folder, std::string_view name);
// Adds a trailing "/" unless the text already ends with "/" or "\".
std::string withTrailingSeparator(std::string_view folder);

// The modes of a file written where none was: as the umask gives them, or
// (for a folder a group may share) the folder's group and its read and write
// bits, as folderFileModes() (shared_files.h) gives them. A replaced file
// keeps its own either way.
enum class NewFileModes { Umask, Folder };

// Writes `bytes` to `target` through a temporary file in the same folder and a
// rename, so a reader never sees a half-written file. Throws std::runtime_error
// worded by cannotSaveMessage, `what` naming the file's kind ("the contact export"),
// where the file did not take its name. Once it has, the file is saved: the
// answer is 0, or the system's error number where the folder's names could
// not be flushed (a power cut may still undo the rename), for the caller to
// tell it saved in notFlushed()'s words, never as a failure.
// `holds`, where given, is the file whose contents `target` holds (a table,
// for its index): the file written is never wider than it, its group and bits
// (heldFileModes(), shared_files.h) within the folder's where it is new, and
// within the replaced file's own where it replaces one. A file given modes so
// is made with the owner's bits alone (staging.h) and given them through its
// descriptor: no one they shut out opens it meanwhile and reads it as it grows.
[[nodiscard]] int writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                                       std::string_view what = "the file", NewFileModes modes = NewFileModes::Umask,
                                       const std::filesystem::path& holds = {});
// The contents of the open file `fd`, read from where it stands, a bounded
// chunk at a time: what writeFileAtomically() and FileReplacement write
// where the new contents are another file's (a table put back from its copy).
struct ContentsOf {
    int fd;
};
[[nodiscard]] int writeFileAtomically(const std::filesystem::path& target, ContentsOf contents,
                                       std::string_view what = "the file", NewFileModes modes = NewFileModes::Umask,
                                       const std::filesystem::path& holds = {});
// The same in two steps, for a change that spans files: the new contents are
// written whole and flushed under a passing name beside `target` first (the
// room they need is then taken), and commit() renames them over it. Dropped,
// the passing file removed, when the object goes uncommitted.
class FileReplacement {
public:
    // Throws std::runtime_error as writeFileAtomically does, leaving nothing behind.
    FileReplacement(const std::filesystem::path& target, std::string_view bytes, std::string_view what = "the file",
                    NewFileModes modes = NewFileModes::Umask, const std::filesystem::path& holds = {});
    FileReplacement(const std::filesystem::path& target, ContentsOf contents, std::string_view what = "the file",
                    NewFileModes modes = NewFileModes::Umask, const std::filesystem::path& holds = {});
    FileReplacement(FileReplacement&& other) noexcept;
    FileReplacement& operator=(FileReplacement&&) = delete;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement();

    // Renames the new file over the target; throws (the target then as it was)
    // when the rename fails.
    void commit();
    // Flushes the folder's names once committed, so the rename outlasts a
    // power cut: 0, or the system's error number (the file saved all the same).
    [[nodiscard]] int flushName() noexcept;

private:
    FileReplacement(const std::filesystem::path& target, std::string_view what, NewFileModes modes,
                    const std::filesystem::path& holds);
    std::runtime_error abandon(int err);

    StagedFile staged_;
    std::string what_;
};

// The whole of a plain file; throws std::runtime_error naming it (a folder, a
// pipe or a device is refused, never waited on). `seen`: the file as read.
std::string readFile(const std::filesystem::path& path, struct stat* seen = nullptr);
// Appends what is left to read of the open file `fd` to `into`: 0, or the
// system's error number where a read failed.
int readAll(int fd, std::string& into);
// Flushes a file's contents, or a folder's entries (files made, renamed or
// removed in it), to disk, so they survive a power cut. A folder the user may
// write but not list (0333, a drop box at 1733) cannot be opened for that: the
// whole file system holding it is flushed instead. Throws std::runtime_error
// naming the path.
void syncToDisk(const std::filesystem::path& path);
// The same for every file and folder under `folder`, and `folder` itself:
// each folder after what it holds. Links are left as they are (their folder's
// flush keeps them).
void syncTreeToDisk(const std::filesystem::path& folder);
// The same, answering the system's error number (0 once flushed) for callers
// that word the failure themselves. `onSameFileSystem`, when given, is a
// descriptor on the path's file system (the file just renamed into the
// folder), through which that file system is flushed.
int flushToDisk(const std::filesystem::path& path, int onSameFileSystem = -1) noexcept;
// ", but <what> could not be flushed to the disk (<the system's reason for
// `error`>): after a power cut <afterPowerCut>", said of a change made whose
// flush then failed: it is made, and told so with what a power cut may do.
std::string notFlushed(const std::string& what, int error, const std::string& afterPowerCut);

}  // namespace core
