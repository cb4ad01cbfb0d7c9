#pragma once
// Words for the user from layers that have no screen of their own: a file
// found beside a table and passed by, say, while the table is opened as it
// stands. The program hands them to its screen (setNoticeSink); until it
// does, they go to standard error.

#include <filesystem>
#include <functional>
#include <string>

namespace core {

using NoticeSink = std::function<void(const std::string& text)>;
// Installs `sink` and gives back the one it replaces (empty: standard error).
NoticeSink setNoticeSink(NoticeSink sink);
// Tells the user `text`, from any thread.
void tellUser(const std::string& text);
// Tells `text`, said of the file `file` found and passed by, once a process
// for each such file (by its name and identity): an open made again and again
// (a report over many hotels) says it once, and a file put there anew again.
void tellUserOnce(const std::filesystem::path& file, const std::string& text);

}  // namespace core
