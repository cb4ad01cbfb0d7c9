/*
 * Keeps the single in-process query service in a function-local slot. instance() builds it on
 * first use from the folder that localDatabaseFolder() gives, and discard() empties the slot so
 * the next call builds it afresh.
 */
#include "app/login/local_data_module.h"

#include "session/my_globals.h"
#include "session/settings.h"

namespace login {

namespace {
std::unique_ptr<LocalDataModule>& slot() {
    static std::unique_ptr<LocalDataModule> module;
    return module;
}
}  // namespace

std::filesystem::path localDatabaseFolder() {
    // The current connection's LocalDatabase wins, and an empty one falls back to the settings'
    // localDatabase. Either is then mapped through the stored-path settings.
    const std::string& stored = MyGlobals::LocalDatabase.empty() ? session::settings().localDatabase
                                                                  : MyGlobals::LocalDatabase;
    return session::mapStoredPath(stored);
}

LocalDataModule::LocalDataModule(std::filesystem::path folder)
    : folder_(std::move(folder)) {
    sql::ServiceOptions options;
    options.inventory = true;  // the server lists its services, as the query server does
    service_ = std::make_shared<sql::QueryService>(sql::fixedFolder(folder_), options);
}

LocalDataModule& LocalDataModule::instance() {
    if (!slot()) slot().reset(new LocalDataModule(localDatabaseFolder()));
    return *slot();
}

bool LocalDataModule::exists() { return slot() != nullptr; }

void LocalDataModule::discard() { slot().reset(); }

}  // namespace login
