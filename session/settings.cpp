/*
 * Builds the program's Settings: defaults that map the Windows folder names the forms use onto the
 * home folder, optionally replaced by an INI file's PathMap and its Folders, Login and Remote
 * values. mapStoredPath translates a stored Windows path using the longest matching mapping
 * prefix. The same code checks a typed service password against a stored SHA-256 hex digest and
 * reads the query server's shared secret from the first line of a file the settings name.
 * loadSettings produces a value, useSettings installs it, and settings() returns the installed
 * one, which starts as the defaults.
 */
#include "session/settings.h"

#include <QCryptographicHash>
#include <QSettings>
#include <QString>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <stdexcept>

#include "platform/core/file_in_the_way.h"
#include "platform/core/shared_files.h"
#include "platform/core/text.h"

namespace session {
namespace {

// Windows texts of the folders the forms name.
constexpr const char* kOrvrFolder = "C:\\ORVR\\";
constexpr const char* kContactExport = "C:\\ORVR\\ContactExport.csv";
constexpr const char* kDocumentFolder = "C:\\ORVR\\CONTRACT\\";
constexpr const char* kServicePassword = "MARLOW52";
constexpr const char* kServiceSalesId = "SYS";

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME falls back to the current folder ".".
    return home && *home ? std::string(home) : std::string(".");
}

std::string expandHome(std::string_view path) {
    if (path == "~") return homeFolder();
    // Only "~" alone or a leading "~/" expands, and substr(1) keeps the slash, so "~/ORVR/"
    // becomes HOME + "/ORVR/".
    if (path.starts_with("~/")) return homeFolder() + std::string(path.substr(1));
    return std::string(path);
}

std::string slashed(std::string_view path) {
    std::string s(path);
    for (char& c : s)
        if (c == '\\') c = '/';
    return s;
}

std::string text(const QSettings& ini, const char* key, const std::string& fallback) {
    QVariant v = ini.value(key);
    // A key missing from the file gives the fallback; a key present with an empty value gives
    // empty text, not the fallback.
    return v.isValid() ? v.toString().toStdString() : fallback;
}

// A path the settings file names: a relative one is taken from the file's own
// folder, whatever the working folder. "~/" (expanded when the path is used)
// and empty texts stay as they are.
std::string fromSettingsFolder(const std::filesystem::path& iniFile, const std::string& path) {
    if (path.empty() || path == "~" || path.starts_with("~/") || !std::filesystem::path(path).is_relative()) return path;
    // For example, with the file at /etc/app/app.ini, "data/../db" becomes /etc/app/db.
    return (iniFile.parent_path() / path).lexically_normal().string();
}

Settings settingsWithMappings(std::vector<PathMapping> mappings) {
    Settings s;
    s.pathMappings = std::move(mappings);
    s.contactExportFile = mapStoredPath(kContactExport, s);
    s.documentFolder = mapStoredPath(kDocumentFolder, s);
    s.dataFolderChoice = mapStoredPath(kOrvrFolder, s);
    s.localDatabase = mapStoredPath("C:\\ORVR\\LOCALDB\\", s);
    // The default digest is computed from the built-in service password each time the settings are
    // built.
    s.servicePasswordSha256 = sha256Hex(kServicePassword);
    s.serviceSalesId = kServiceSalesId;
    return s;
}

Settings& current() {
    // Created from the defaults on first use; useSettings assigns over this same object.
    static Settings s = defaultSettings();
    return s;
}

}  // namespace

Settings defaultSettings() { return settingsWithMappings({{kOrvrFolder, "~/ORVR/"}}); }

namespace {

// QSettings opens the file by its name and reads it: a pipe there would hold
// the start for ever, a device read on without end.
void requirePlainFileOrNone(const std::filesystem::path& iniFile) {
    // O_NONBLOCK keeps open from waiting on a pipe with no writer; the descriptor serves only for
    // fstat and is closed straight after.
    const int fd = ::open(iniFile.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;  // missing or unreadable: QSettings gives the defaults as before
    struct stat st {};
    const bool plain = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    ::close(fd);
    if (!plain)
        throw std::runtime_error("The settings file " + iniFile.string() + " is " + core::whatStandsAt(iniFile) +
                                 ", not a plain file, so it is not read and the defaults hold. " +
                                 core::clearTheWayAdvice(iniFile, "start the program again"));
}

}  // namespace

Settings loadSettings(const std::filesystem::path& iniFile) {
    requirePlainFileOrNone(iniFile);
    QSettings ini(QString::fromStdString(iniFile.string()), QSettings::IniFormat);
    // Without a PathMap group the default mapping stays. With one, only the entries listed there
    // apply, even if that means none.
    std::vector<PathMapping> mappings = defaultSettings().pathMappings;
    if (ini.childGroups().contains("PathMap")) {
        mappings.clear();
        // A hostile size= must not spin start-up: only the entries a person would write are read.
        int n = std::clamp(ini.beginReadArray("PathMap"), 0, kMaxPathMappings);
        for (int i = 0; i < n; ++i) {
            ini.setArrayIndex(i);
            std::string from = ini.value("from").toString().toStdString();
            // An entry with an empty "from" is skipped, and a relative "to" is taken from the
            // settings file's folder.
            if (!from.empty()) mappings.push_back({from, fromSettingsFolder(iniFile, ini.value("to").toString().toStdString())});
        }
        ini.endArray();
    }
    Settings s = settingsWithMappings(std::move(mappings));
    // Each Folders value is ~-expanded as it is read, while mapping targets are expanded only
    // later, inside mapStoredPath.
    s.contactExportFile = expandHome(text(ini, "Folders/ContactExportFile", s.contactExportFile));
    s.documentFolder = expandHome(text(ini, "Folders/DocumentFolder", s.documentFolder));
    s.dataFolderChoice = expandHome(text(ini, "Folders/DataFolderChoice", s.dataFolderChoice));
    s.localDatabase = expandHome(text(ini, "Folders/LocalDatabase", s.localDatabase));
    s.masterAccountFolder = expandHome(text(ini, "Folders/MasterAccountFolder", s.masterAccountFolder));
    // The digest is lowered so an uppercase hex value in the file still matches sha256Hex's
    // lowercase output.
    s.servicePasswordSha256 = core::toLower(text(ini, "Login/ServicePasswordSha256", s.servicePasswordSha256));
    s.serviceSalesId = text(ini, "Login/ServiceSalesId", s.serviceSalesId);
    // Only the secret file path is resolved against the settings folder; the Folders paths keep
    // relative paths as written. With no key set it stays empty.
    s.remoteSecretFile = fromSettingsFolder(iniFile, expandHome(text(ini, "Remote/SecretFile", "")));
    return s;
}

const Settings& settings() { return current(); }

// Assigns over the shared object, so references already returned by settings() stay valid and show
// the new values.
void useSettings(Settings s) { current() = std::move(s); }

std::string mapStoredPath(std::string_view storedPath, const Settings& s) {
    const std::string path = slashed(storedPath);
    const PathMapping* best = nullptr;
    size_t bestLength = 0;
    for (const auto& m : s.pathMappings) {
        std::string from = slashed(m.from);
        // The longest matching prefix wins, compared without case on the slashed forms. With
        // C:/ORVR/ and C:/ORVR/CONTRACT/ mapped, C:\ORVR\CONTRACT\x.doc picks the second.
        if (from.size() > bestLength && core::startsWithNoCase(path, from)) {
            best = &m;
            bestLength = from.size();
        }
    }
    // With no match, the stored text comes back exactly as given, backslashes included.
    if (!best) return std::string(storedPath);
    std::string to = expandHome(best->to);
    std::string rest = path.substr(bestLength);
    // A slash is added only when neither side has one. C:/ORVR/a.csv mapped through C:/ORVR/ to
    // ~/ORVR/ gives HOME/ORVR/a.csv with no extra slash.
    if (!rest.empty() && !to.empty() && to.back() != '/' && rest.front() != '/') to += '/';
    return to + rest;
}

std::string sha256Hex(std::string_view text) {
    QByteArray hash = QCryptographicHash::hash(QByteArray(text.data(), qsizetype(text.size())),
                                               QCryptographicHash::Sha256);
    // Gives 64 lowercase hex characters.
    return hash.toHex().toStdString();
}

bool isServicePassword(std::string_view typedPassword, const Settings& s) {
    // An empty stored digest accepts no password at all.
    return !s.servicePasswordSha256.empty() && sha256Hex(typedPassword) == s.servicePasswordSha256;
}

namespace {

std::string secretOrigin(const Settings& s) {
    return "'" + s.remoteSecretFile + "' ([Remote] SecretFile of " + kSettingsFileName + ")";
}

// The file's first line (its start up to the first line break, or all of it);
// answers the system's error number, 0 once read.
// The first line of a plain file: 0, why it could not be read, or
// kNotPlainFile (a pipe, which is never waited on, a socket or a device).
constexpr int kNotPlainFile = -1;
// Anything other than a regular file or a folder is refused before any read; a folder opens, but
// its read fails, and that error is returned.
int readFirstLine(const std::string& path, std::string& line) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        ::close(fd);
        return kNotPlainFile;
    }
    int err = 0;
    char buffer[4096];
    // Reads in 4096-byte chunks until a newline appears or the file ends; bytes past the newline
    // may be kept, and the caller cuts them off.
    while (line.find('\n') == std::string::npos) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        // A read error other than EINTR ends the loop and is returned, even after some bytes were
        // read.
        if (n < 0) err = errno;
        if (n <= 0) break;
        line.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return err;
}

}  // namespace

std::string remoteSecretHint(const Settings& s) {
    if (s.remoteSecretFile.empty())
        return std::string("Set [Remote] SecretFile in ") + kSettingsFileName + " to a file holding the server's secret";
    return "The secret sent was read from " + secretOrigin(s) + "; it must match the server's";
}

std::string remoteSecret(const Settings& s) {
    // With no file configured, the secret is empty and no error is raised.
    if (s.remoteSecretFile.empty()) return {};
    std::string content;
    if (const int err = readFirstLine(s.remoteSecretFile, content)) {
        const std::string reason =
            err == kNotPlainFile ? "it is no plain file (a pipe, socket or device)" : core::systemReason(err);
        const std::string elsewhere = std::string("set [Remote] SecretFile in ") + kSettingsFileName;
        const std::string advice =
            err == EACCES || err == EPERM
                ? "Ask for read access to that file, or " + elsewhere + " to a file of yours that holds the server's secret."
                : "Check the file, or " + elsewhere + " to the file that holds the server's secret.";
        throw std::runtime_error("Cannot read the query server's shared secret from " + secretOrigin(s) + ": " +
                                 reason + ". " + advice);
    }
    // Only the text before the first newline counts, trimmed, so a blank first line throws even
    // when later lines hold text.
    std::string secret = core::trimmed(std::string_view(content).substr(0, content.find('\n')));
    if (secret.empty()) throw std::runtime_error("No shared secret in " + secretOrigin(s));
    return secret;
}

}  // namespace session
