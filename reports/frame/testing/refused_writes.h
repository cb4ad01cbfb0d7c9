#pragma once
// A trigger in a table file of an SQL database folder, as another program may
// have put one there: every `event` ("UPDATE", "INSERT") on the table is
// refused with "injected failure" until allowWrites takes it away.

#include <filesystem>
#include <string>

namespace reports::testing {

void refuseWrites(const std::filesystem::path& database, const std::string& table,
                  const std::string& event = "UPDATE");
void allowWrites(const std::filesystem::path& database, const std::string& table,
                 const std::string& event = "UPDATE");

}  // namespace reports::testing
