#pragma once
// Real tables for the login and user window tests: a USERS table laid out as
// the hotel databases hold it, and the connection catalogue LOGPATHCR, each
// written into a fresh temporary folder.

#include <QApplication>
#include <QTemporaryDir>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/value.h"
#include "platform/sql/query_server.h"

namespace logintest {

QApplication& application();

struct UserRow {
    std::string logon;
    std::string password;
    std::string first;
    std::string last;
    std::string sid;
    std::string name;
    std::optional<bool> admin;  // null when unset
    bool rights = true;         // every rights column true (else null)
    std::string guid;           // a fresh one when empty; "-" writes an empty key
};

struct UsersLayout {
    bool withAdmin = true;
    std::string without;  // a column to leave out
};

// Creates USERS in `folder` with the rows, in the given order.
void writeUsers(const std::filesystem::path& folder, const std::vector<UserRow>& rows, UsersLayout layout = {});

struct CatalogueRow {
    std::string database;
    std::string aliasName;
    std::string connectionType;
    std::string ip;
    int port = 0;
    std::string transport = "STANDARD";
    std::string localDatabase;
};

// Creates LOGPATHCR in `folder` (with its ALIASNAME index when asked).
void writeCatalogue(const std::filesystem::path& folder, const std::vector<CatalogueRow>& rows, bool withIndex);

// A query server on a loopback address (a free port) serving the database folders under `root`.
class Server {
public:
    explicit Server(const std::filesystem::path& root, const std::string& address = "127.0.0.1",
                    const std::string& secret = {});
    ~Server();
    int port() const;

private:
    std::unique_ptr<sql::QueryServer> server_;
};

// A temporary folder as a path.
class Folder {
public:
    Folder() = default;
    std::filesystem::path path() const { return dir_.path().toStdString(); }
    std::filesystem::path sub(const std::string& name) const;  // created

private:
    QTemporaryDir dir_;
};

}  // namespace logintest
