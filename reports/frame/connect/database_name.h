#pragma once
// What names a hotel's database: its folder's identity on the system that
// serves it (sql::databaseIdentity); where that cannot be told (a server of
// a build before the request, a connection that cannot be made, a refused
// secret), the row's spelling of it, which two rows reaching one database may
// spell differently.

#include <string>

namespace reports {

struct DatabaseName {
    // "folder:<boot id>/<device>/<inode>" of a told identity, else the row's spelling.
    std::string key;
    bool known = false;  // told by the service, or a folder on this machine that does not exist
    // The folder's birth time, where its identity tells one: "" where the file
    // system keeps none, or the server is of a build before birth times.
    std::string birth;
    // The row's folder on this machine does not exist: no database, none another row reaches.
    bool absent = false;
    // Why the identity is not known: what the service said when asked; "" when known.
    std::string why;

    // From an identity the service told (folder_identity.h).
    static DatabaseName told(const std::string& identity);
    // A row's spelling, its identity not told for `why`.
    static DatabaseName spelled(std::string spelling, std::string why);
    // A row whose folder on this machine does not exist, by its spelling.
    static DatabaseName missing(std::string spelling);

    // Whether the two name one database: one key, and births that do not
    // differ (a folder made again on a removed one's inode has another); where
    // one of them tells no birth, the key alone, as before births were told.
    bool sameAs(const DatabaseName& other) const;
};

}  // namespace reports
