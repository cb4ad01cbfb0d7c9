/*
 * Opens USERS through the middleware in two ways. The login's query runs on the source's own
 * channel, which is rebound to the current connection at each press. The user window gets a
 * separate query on a ChannelQuery of its own.
 */
#include "app/login/client_users_source.h"

#include "app/login/local_data_module.h"
#include "platform/sql/errors.h"
#include "session/my_globals.h"

namespace login {

// query_ is bound to the pool of channel_, which is declared before it and so exists when query_
// is built.
ClientUsersSource::ClientUsersSource() : query_(&channel_.pool()) {}

namespace {

// The channel stays on TCP once a "Remote" row was tried (query_channel.h).
constexpr const char* kRestartForThisComputer =
    "Once a row that goes to a query server was tried, every row of this list goes there until the program ends, "
    "rows on this computer too: to log in on this computer, close the program, start it again and pick its row "
    "first.";

}  // namespace

ds::Dataset& ClientUsersSource::openUsers() {
    const bool wasOnTcp = channel_.onTcp();
    try {
        channel_.followCurrentConnection();
        query_.setRequestDatabase(MyGlobals::ConnectionDatabase);
        // Created here, after the channel follows the current connection, so the module's folder
        // comes from the LocalDatabase that the press just applied.
        LocalDataModule::instance();
        query_.close();
        query_.setQuery(kLoginUsersStatement);
        query_.open();
    } catch (const std::exception& e) {
        // An in-process failure on a channel that was never on TCP is rethrown as it is. Any TCP
        // case gets the restart advice appended.
        if (!channel_.onTcp() && !wasOnTcp) throw;
        throw sql::SqlError(std::string(e.what()) + "\n\n" + kRestartForThisComputer, sql::statementOf(e));
    }
    return query_;
}

// Each call builds a fresh ChannelQuery, so the user window never shares the login dialog's
// channel or its open query.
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
