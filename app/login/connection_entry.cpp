/*
 * Moves one catalogue row between the data set and the session. currentEntry reads the columns by
 * name into a TConnectionEntry, and applyToCurrentConnection copies that entry into the MyGlobals
 * connection fields before a login opens USERS.
 */
#include "app/login/connection_entry.h"

#include "session/my_globals.h"

namespace login {

TConnectionEntry currentEntry(ds::Dataset& catalogue) {
    TConnectionEntry e;
    // A closed or empty catalogue yields the default entry, so a press on an empty list still goes
    // on with empty strings and port 0.
    if (!catalogue.active() || catalogue.isEmpty()) return e;
    auto text = [&](const char* column) { return catalogue.fieldByName(column).asString(); };
    e.database = text("DATABASE");
    e.aliasName = text("ALIASNAME");
    e.connectionType = text("CONNECTIONTYPE");
    e.ip = text("IP");
    e.port = static_cast<int>(catalogue.fieldByName("PORT").asInteger());
    e.comment = text("COMMENT");
    e.aliasPath = text("ALIASPATH");
    e.transport = text("TRANSPORT");
    e.proxy = text("proxy");
    e.localDatabase = text("localdatabase");
    return e;
}

void applyToCurrentConnection(const TConnectionEntry& e) {
    MyGlobals::HotelAliasPath = e.aliasPath;
    MyGlobals::HotelAliasName = e.aliasName;
    MyGlobals::ServerIP = e.ip;
    MyGlobals::ServerPort = e.port;
    MyGlobals::TransportFormat = e.transport;
    MyGlobals::ProxyURL = e.proxy;
    MyGlobals::ConnectionDatabase = e.database;
    MyGlobals::LocalDatabase = e.localDatabase;
    MyGlobals::InProcessFolder.clear();  // the login's local database serves it
    MyGlobals::ConnectionType = e.connectionType;
}

}  // namespace login
