#pragma once
// A small hotel database with the tables and columns the reports' statements
// name, written through the public API.

#include <filesystem>

namespace sql::testing {

// Fills `folder` with SALECALL, TRACES, GROUPS, DAILYFB, DAILYRM, SGBUD,
// PACERMS, USERS, CONTACTS, ACCOUNT, HOTELS2 and LOGPATHCR.
void writeHotelDatabase(const std::filesystem::path& folder);

}  // namespace sql::testing
