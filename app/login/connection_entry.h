#pragma once
// One row of the connection catalogue LOGPATHCR: which database, on which
// server, over which transport.

#include <string>

#include "platform/dataset/dataset.h"

namespace login {

struct TConnectionEntry {
    std::string database;        // DATABASE: code of the entry, the database name on the server
    std::string aliasName;       // ALIASNAME: application name, the catalogue's order
    std::string connectionType;  // CONNECTIONTYPE: "Remote" is TCP, anything else in-process
    std::string ip;              // IP
    int port = 0;                // PORT
    std::string comment;         // COMMENT
    std::string aliasPath;       // ALIASPATH
    std::string transport;       // TRANSPORT: "STANDARD" or "HTTP"
    std::string proxy;           // proxy: HTTP proxy address, empty for none
    std::string localDatabase;   // localdatabase: folder of the in-process service
};

// The current record of the catalogue; an empty entry (port 0) when the set
// has no record. Throws ds::DatasetError when a column is missing.
TConnectionEntry currentEntry(ds::Dataset& catalogue);

// Copies the entry into the current-connection globals.
void applyToCurrentConnection(const TConnectionEntry& e);

}  // namespace login
