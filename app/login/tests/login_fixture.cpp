/*
 * Builds the real tables for the login tests: USERS from the schema's SQL field list, and the
 * LOGPATHCR catalogue from the local schema, each created and filled through sql::Database in a
 * given folder. writeUsers drops columns as UsersLayout asks, skips AutoInc columns, and fills
 * every other column of each UserRow through userValue, which picks the value by upper-cased
 * column name. Each test first calls application() for the one process-wide QApplication. Server
 * starts a query server on a free port in its constructor and stops it in its destructor, and
 * Folder hands out subfolders of a QTemporaryDir.
 */
#include "app/login/tests/login_fixture.h"

#include "session/my_globals.h"
#include "platform/core/c_locale.h"
#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "reports/frame/schema/local_tables.h"
#include "reports/frame/schema/schema.h"

namespace logintest {

namespace {

// Every Boolean column except these three names counts as a rights column; VIEWONLY_USER and
// VIEW_THEIR_DATA_ONLY fall through in userValue and are written as an empty Value.
bool isRightsColumn(const ds::FieldDef& f) {
    return f.type == ds::FieldType::Boolean && !core::equalsNoCase(f.name, "ADMIN") &&
           !core::equalsNoCase(f.name, "VIEWONLY_USER") && !core::equalsNoCase(f.name, "VIEW_THEIR_DATA_ONLY");
}

// Matches the upper-cased column name. For SGUID, a guid of "" gets a new one from MyGlobals, "-"
// writes an empty string, and any other text is written as it stands. An unknown column gets a
// default Value.
core::Value userValue(const UserRow& r, const ds::FieldDef& f) {
    const std::string n = core::toUpper(f.name);
    if (n == "SGUID") {
        if (r.guid == "-") return core::Value("");
        return r.guid.empty() ? core::Value(MyGlobals::NewGuidString()) : core::Value(r.guid);
    }
    if (n == "USERLOGON") return r.logon;
    if (n == "PASSWORD") return r.password;
    if (n == "FIRSTNAME") return r.first;
    if (n == "LASTNAME") return r.last;
    if (n == "SID") return r.sid;
    if (n == "NAME") return r.name;
    if (n == "ADMIN") return r.admin ? core::Value(*r.admin) : core::Value();
    if (isRightsColumn(f)) return r.rights ? core::Value(true) : core::Value();
    return {};
}

}  // namespace

// argc and argv are static because Qt keeps references to them for as long as the QApplication
// lives. The lambda runs only on the first call, so every later test reuses the same instance.
QApplication& application() {
    static int argc = 1;
    static char name[] = "login_tests";
    static char* argv[] = {name, nullptr};
    // Never destroyed: at exit Qt's own statics may already be gone.
    static QApplication* app = [] {
        auto* made = new QApplication(argc, argv);
        core::keepCNumbers();  // as the program does
        return made;
    }();
    return *app;
}

void writeUsers(const std::filesystem::path& folder, const std::vector<UserRow>& rows, UsersLayout layout) {
    std::vector<ds::FieldDef> defs;
    // A layout.without that is empty leaves every column in, unless a column has an empty name.
    for (const auto& f : schema::table("USERS").fieldDefs(schema::Dialect::Sql)) {
        if (!layout.withAdmin && core::equalsNoCase(f.name, "ADMIN")) continue;
        if (core::equalsNoCase(f.name, layout.without)) continue;
        defs.push_back(f);
    }
    sql::Database db(folder);
    db.createTable("USERS", defs);
    std::vector<std::string> names;
    // These pointers point into defs, which stays unchanged from here on, so they remain valid
    // while the rows are written.
    std::vector<const ds::FieldDef*> written;
    for (const auto& f : defs)
        if (f.type != ds::FieldType::AutoInc) {
            names.push_back(f.name);
            written.push_back(&f);
        }
    auto ins = db.inserter("USERS", names);
    for (const auto& r : rows) {
        std::vector<core::Value> values;
        // The values follow the order of written, which matches names, so each value lands in its
        // own column.
        for (const ds::FieldDef* f : written) values.push_back(userValue(r, *f));
        ins.add(values);
    }
    ins.commit();
}

void writeCatalogue(const std::filesystem::path& folder, const std::vector<CatalogueRow>& rows, bool withIndex) {
    const schema::Table& t = schema::local::logPathCr();
    std::vector<ds::FieldDef> defs = t.fieldDefs(schema::Dialect::Sql);
    sql::Database db(folder);
    db.createTable("LOGPATHCR", defs);
    // Tests pass withIndex so they can build the catalogue either with or without its ALIASNAME
    // index.
    if (withIndex) db.createIndex("LOGPATHCR", "ALIASNAME", {"ALIASNAME"});
    auto ins = db.inserter("LOGPATHCR", {"DATABASE", "ALIASNAME", "CONNECTIONTYPE", "IP", "PORT", "TRANSPORT",
                                         "LOCALDATABASE"});
    for (const auto& r : rows)
        ins.add({r.database, r.aliasName, r.connectionType, r.ip, r.port, r.transport, r.localDatabase});
    ins.commit();
}

Server::Server(const std::filesystem::path& root, const std::string& address, const std::string& secret) {
    sql::QueryServerOptions options;
    options.root = root;
    options.address = address;
    options.secret = secret;
    // Port 0 lets the system pick a free port, and port() reads back the one actually bound.
    options.port = 0;
    server_ = std::make_unique<sql::QueryServer>(options);
    server_->start();
}

Server::~Server() { server_->stop(); }

int Server::port() const { return server_->port(); }

std::filesystem::path Folder::sub(const std::string& name) const {
    std::filesystem::path p = path() / name;
    // create_directories raises no error when the folder is already there, so calling sub twice
    // with one name is harmless.
    std::filesystem::create_directories(p);
    return p;
}

}  // namespace logintest
