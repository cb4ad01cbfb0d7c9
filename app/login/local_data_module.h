#pragma once
// The in-process side of the query service: "KBMMW_QUERY" over the local
// database folder, for catalogue rows whose connection type is not "Remote".
// One per run, created by the first Log In press that needs it; its folder is
// fixed then.

#include <filesystem>
#include <memory>

#include "platform/sql/query_service.h"

namespace login {

class LocalDataModule {
public:
    // The module, created on the first call from the current LocalDatabase
    // (the settings' default folder when that is empty).
    static LocalDataModule& instance();
    static bool exists();
    // Tests only: the next instance() creates a new module.
    static void discard();

    const std::filesystem::path& folder() const { return folder_; }
    std::shared_ptr<const sql::QueryService> service() const { return service_; }

private:
    explicit LocalDataModule(std::filesystem::path folder);

    std::filesystem::path folder_;
    std::shared_ptr<const sql::QueryService> service_;
};

// The folder the module would open now: LocalDatabase as a local path, or the default.
std::filesystem::path localDatabaseFolder();

}  // namespace login
