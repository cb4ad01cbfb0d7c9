/*
 * Turns a desktop entry id into the command line its entry starts and, for the LibreOffice suite's
 * start programs, into one that opens a file as a new, untitled document. desktopEntryCommand
 * tries the folders from applicationFolders in order and takes the first regular file named by the
 * id. It reads the Exec value of that file's [Desktop Entry] group through execOf and splits it
 * with execWords. newDocumentCommand appends "-n" and the file only when the first word names a
 * LibreOffice program. readToEnd serves both reading the entry here and reading a pipe elsewhere.
 */
#include "platform/workbook/desktop_hand_over_program.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>

namespace wb {
namespace {

namespace fs = std::filesystem;

std::vector<fs::path> applicationFolders() {
    std::vector<fs::path> out;
    const char* home = std::getenv("HOME");
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    // The user's folder goes first, and desktopEntryCommand stops at the first match, so an entry
    // there shadows a system entry of the same id.
    if (dataHome && *dataHome) out.push_back(fs::path(dataHome) / "applications");
    else if (home && *home) out.push_back(fs::path(home) / ".local/share/applications");
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    std::string list = dirs && *dirs ? dirs : "/usr/local/share:/usr/share";
    // The loop runs while start equals the size so that the last piece is taken, since a missing
    // ':' yields npos, clamped to the size; "/a::/b" gives "/a" and "/b", the empty piece skipped
    // by end > start.
    for (size_t start = 0; start <= list.size();) {
        const size_t end = std::min(list.find(':', start), list.size());
        if (end > start) out.push_back(fs::path(list.substr(start, end - start)) / "applications");
        start = end + 1;
    }
    return out;
}

std::string trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r") - b + 1);
}

// The Exec value of the [Desktop Entry] group; empty when there is none.
std::string execOf(const fs::path& entry) {
    // Close-on-exec: another hand-over may be starting a program meanwhile.
    const int fd = ::open(entry.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::istringstream in(readToEnd(fd));
    ::close(fd);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec", 0) != 0) continue;
        const size_t eq = line.find('=');
        // The key must be exactly "Exec" with blanks allowed before '=': "Exec = x" gives "x",
        // while "ExecX=y" leaves "X" between them and is skipped.
        if (eq != std::string::npos && trimmed(line.substr(4, eq - 4)).empty()) return trimmed(line.substr(eq + 1));
    }
    return {};
}

// "%%" is no field code but an escaped percent sign, kept here and reduced to "%" in execWords.
bool isFieldCode(const std::string& word) { return word.size() == 2 && word[0] == '%' && word[1] != '%'; }

// The LibreOffice suite's start programs, also versioned ("libreoffice24.8").
bool isLibreOffice(const std::string& program) {
    const std::string name = fs::path(program).filename().string();
    return name.rfind("libreoffice", 0) == 0 || name == "soffice" || name == "localc";
}

}  // namespace

std::string readToEnd(int fd) {
    std::string text;
    char buf[4096];
    // A read of 0 is the end; any error but an interruption stops the loop and returns what
    // arrived so far.
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        text.append(buf, size_t(n));
    }
    return text;
}

std::vector<std::string> execWords(const std::string& exec) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    for (size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"') quoted = false;
            else if (c == '\\' && i + 1 < exec.size()) word += exec[++i];
            else word += c;
        } else if (c == '"') {
            // Setting inWord lets "" make an empty word, and a quote in the middle of a word
            // continues it: a"b c"d gives the one word "ab cd".
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    std::vector<std::string> out;
    for (auto& w : words) {
        if (isFieldCode(w)) continue;
        // Each "%%" loses one '%', and stepping past the kept one means "%%%%" becomes "%%", not
        // "%".
        for (size_t p = 0; (p = w.find("%%", p)) != std::string::npos; ++p) w.erase(p, 1);
        out.push_back(std::move(w));
    }
    return out;
}

std::vector<std::string> desktopEntryCommand(const std::string& desktopId) {
    // Refusing '/' keeps folder / desktopId a file directly inside one of the folders.
    if (desktopId.empty() || desktopId.find('/') != std::string::npos) return {};
    for (const fs::path& folder : applicationFolders()) {
        const fs::path entry = folder / desktopId;
        std::error_code ec;
        // The first regular file wins even without an Exec line, giving an empty command rather
        // than a look in later folders.
        if (!fs::is_regular_file(entry, ec)) continue;
        return execWords(execOf(entry));
    }
    return {};
}

std::optional<std::vector<std::string>> newDocumentCommand(const std::string& desktopId, const fs::path& file) {
    std::vector<std::string> command = desktopEntryCommand(desktopId);
    // An empty command (entry not found, or no Exec) gives nullopt, and the caller then starts the
    // plain opener.
    if (command.empty() || !isLibreOffice(command[0])) return std::nullopt;
    command.push_back("-n");
    command.push_back(file.string());
    return command;
}

}  // namespace wb
