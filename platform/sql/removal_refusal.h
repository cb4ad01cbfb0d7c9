#pragma once
// Why a table's file could not be removed from its folder, naming who may:
// in a sticky folder only the file's owner and the folder's; elsewhere those
// who may write the folder.

#include <filesystem>
#include <string>

namespace sql {

// "the folder of database 'X' is sticky, so only the user \"amy\", who owns
// its file T2.va1, or the user \"root\", who owns the folder, may remove that
// file: ask one of them …", or for a folder this user may not write, who may;
// `database` names the database ("database 'X'"); `err` is the removal's error.
std::string tableRemovalRefusal(const std::filesystem::path& file, const std::string& database, int err);

}  // namespace sql
