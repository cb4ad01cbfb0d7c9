#pragma once
// Gives a file an access list as setfacl would, through the system's own
// attribute, so a test needs no tool of the system's for it; and tells what
// real users may open a file for, as the system grants it.

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace core::testing {

// Sets the access list `entries` on `file`, written as setfacl takes it
// ("u::rw-,u:1:rw-,g::r--,g:4:rw-,m::rw-,o::---", ids as numbers): the
// file's bits then show its owner's, mask's and others' entries. False
// where this file system keeps no access lists.
bool giveAccessList(const std::filesystem::path& file, const std::string& entries);
// The same for the default list of the folder `folder`, which files made in it take.
bool giveDefaultList(const std::filesystem::path& folder, const std::string& entries);

// What the user "nobody" (of his group alone, 65534) and the user "daemon"
// (of his, 1) may open `file` for, each by real opens as him: "nobody r-,
// daemon rw". Nullopt where they cannot be played (only the superuser can).
std::optional<std::string> whoOpens(const std::filesystem::path& file);

// A table whose access list lets in whom its bits alone would not, each of
// root's: of the group of "nobody" (65534) and 0640, with a list giving
// "daemon", outside that group, write (its bits then show 0660, so every
// member seems to write it); of root's own group (0) and 0600, with a list
// giving "nobody" read. In a folder of nobody's group both may search
// (2771). `opens`: whoOpens() of such a file.
struct ListedTable {
    const char* what;
    gid_t group;
    mode_t mode;
    const char* list;
    const char* opens;
    // Gives `folder` its modes and group, and each of `files` this table's
    // group, modes and list; false where this user or file system cannot.
    bool give(const std::filesystem::path& folder, const std::vector<std::filesystem::path>& files) const;
};
const std::vector<ListedTable>& listedTables();

}  // namespace core::testing
