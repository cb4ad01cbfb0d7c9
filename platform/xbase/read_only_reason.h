#pragma once
// Why a table that is open for reading only cannot be changed, with its folder
// and what to do, as in
//   HOTELS.DBF in the folder /data/demo/ cannot be changed: this user may not
//   write the file. Ask for write access to that file.

#include <filesystem>
#include <string>
#include <string_view>

namespace xbase {

// `openedReadOnly`: the program asked for a read-only open. `writeRefusal`:
// why the system refused the open for writing, when it did.
std::string readOnlyReason(const std::filesystem::path& dbf, bool openedReadOnly, std::string_view writeRefusal);

}  // namespace xbase
