#include "app/login/client_users_source.h"

#include "app/login/local_data_module.h"
#include "session/my_globals.h"

namespace login {

ClientUsersSource::ClientUsersSource() : query_(&channel_.pool()) {}

ds::Dataset& ClientUsersSource::openUsers() {
    channel_.followCurrentConnection();
    query_.setRequestDatabase(MyGlobals::ConnectionDatabase);
    LocalDataModule::instance();
    query_.close();
    query_.setQuery(kLoginUsersStatement);
    query_.open();
    return query_;
}

std::unique_ptr<ds::Dataset> openUsersForEditing(const std::string& statement) {
    auto query = std::make_unique<ChannelQuery>();
    query->channel().followCurrentConnection();
    query->setRequestDatabase(MyGlobals::ConnectionDatabase);
    query->setQuery(statement);
    query->setTableName("USERS");
    query->setKeyFields("SGUID");
    query->setAutoResolveOnChange(true);
    query->open();
    return query;
}

}  // namespace login
