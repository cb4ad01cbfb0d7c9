#pragma once
// The program's settings: one INI file, "corporate-reporting.ini", in the program
// folder (the folder the program runs in). A missing file or key means the
// default. Readers need only this header and Qt Core.
//
// The stored data and the forms spell local folders as Windows paths
// ("C:\ORVR\DATA\H001\"); [PathMap] says where such a path lives here. Write the
// Windows prefix with forward slashes (a backslash must be doubled in the file):
//
//   [PathMap]
//   size=1
//   1/from=C:/ORVR/
//   1/to=/home/me/ORVR/
//
// A relative target ("../data/") is taken from the settings file's folder, so
// a program folder and its data copied or moved together keep finding each other.
//
// Settings a later feature needs go here as a member with its default, one key
// each, read in settings.cpp.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace session {

inline constexpr const char* kSettingsFileName = "corporate-reporting.ini";

struct PathMapping {
    std::string from;  // Windows prefix, compared ignoring case and slash direction
    std::string to;    // local folder
};

struct Settings {
    // [PathMap]: default "C:\ORVR\" -> ~/ORVR/. Targets as read; loadSettings
    // makes a relative one absolute.
    std::vector<PathMapping> pathMappings;

    // [Folders]. Defaults are the Windows texts the forms use, mapped.
    std::string contactExportFile;  // "C:\ORVR\ContactExport.csv"
    std::string documentFolder;     // "C:\ORVR\CONTRACT\": start of the document file dialog
    std::string dataFolderChoice;   // the data-folder chooser's initial text, "C:\ORVR\"
    std::string localDatabase;      // in-process query service when the catalogue row names none
    std::string masterAccountFolder;  // folder of mastacct.DBF; empty: the data folder

    // [Login]. The service password is kept as its SHA-256 (hex) of the upper-case
    // text; empty turns the service password off.
    std::string servicePasswordSha256;
    std::string serviceSalesId;  // the sales id a service-password login gets

    // [Remote] SecretFile: the file whose first line is the query server's shared
    // secret, sent with every request over TCP; a relative path is taken from the
    // settings file's folder. Empty: no secret is sent.
    std::string remoteSecretFile;
};

// At most this many [PathMap] entries are read, whatever the file's size= says.
inline constexpr int kMaxPathMappings = 1000;

// The defaults (home folder taken from $HOME).
Settings defaultSettings();
// Reads the file; keys it lacks keep their defaults. A missing file gives the
// defaults; anything but a plain file there (a pipe, a folder) throws
// std::runtime_error naming it, never waited on.
Settings loadSettings(const std::filesystem::path& iniFile);

// The settings in force: defaults until useSettings() is called (start-up loads
// the file; tests install their own).
const Settings& settings();
void useSettings(Settings s);

// A stored Windows path as a local one: the longest matching [PathMap] prefix is
// replaced and the rest's backslashes become "/". A path no mapping matches is
// returned unchanged. "~/" at the start of a mapping target is the home folder.
std::string mapStoredPath(std::string_view storedPath, const Settings& s = settings());

// Whether the typed password (already upper case) is the service password.
bool isServicePassword(std::string_view typedPassword, const Settings& s = settings());
std::string sha256Hex(std::string_view text);

// The shared secret named by [Remote] SecretFile ("" when none is set); only a
// connection over TCP needs it. Throws std::runtime_error naming the file, the
// setting, why it cannot be read (permission denied, no such file) and what to
// do, or that it holds no secret.
std::string remoteSecret(const Settings& s = settings());
// What to do when a server refuses the secret: where it is set.
std::string remoteSecretHint(const Settings& s = settings());

}  // namespace session
