#pragma once
// Gives a file an access list as setfacl would, through the system's own
// attribute, so a test needs no tool of the system's for it.

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace core::testing {

// Sets the access list `entries` on `file`, written as setfacl takes it
// ("u::rw-,u:1:rw-,g::r--,g:4:rw-,m::rw-,o::---", ids as numbers): the
// file's bits then show its owner's, mask's and others' entries. False
// where this file system keeps no access lists.
bool giveAccessList(const std::filesystem::path& file, const std::string& entries);

}  // namespace core::testing
