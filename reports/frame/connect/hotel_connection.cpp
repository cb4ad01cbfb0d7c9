/*
 * Runs the per-hotel connection step that fills a HotelStep for one selected code. runStep copies
 * the hotel-list entry into the MyGlobals connection fields, then chooses the SQL or xBase path
 * from the routine's DialectKind and the entry's dialect. It checks the marker table, then either
 * points the HotelSession pool at TCP or the in-process service and probes HOTELS2, or opens
 * HOTELS2.DBF. Failures inside the step are thrown as ConnectionFailure; TryConnectToHotel turns
 * them into Unread::ConnectionFailed, and ConnectToHotel rethrows them as sql::SqlError or
 * ds::DatasetError. HotelSession caches the database identity until the next pointAt.
 */
#include "reports/frame/connect/hotel_connection.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "session/my_globals.h"
#include "session/settings.h"
#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"
#include "platform/sql/errors.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/screen.h"

namespace reports {
namespace {

// connectSql opens this on the session's own query; two or more rows mark a database that holds
// several hotels.
const char* kProbeStatement = "Select * From Hotels2 Order by LOCCODE";

}  // namespace

// Blank or all-space text gives 0; "8080" gives 8080, while "-1" and "70000" fail the range check
// and throw. The message quotes the untrimmed text.
int PortFromText(const std::string& text) {
    std::string t = core::trimmed(text);
    if (t.empty()) return 0;
    int64_t v;
    if (!core::parseInt(t, v) || v < 0 || v > 65535)
        throw std::invalid_argument("'" + text + "' is not a valid port number");
    return static_cast<int>(v);
}

// A non-blank alias path wins outright; otherwise the database name is joined under the mapped
// local database root from the settings.
std::string LocalDatabaseFolder(const THotelEntry& entry) {
    const std::string& alias = entry[kHotelAliasPath];
    if (!core::trimmed(alias).empty()) return session::mapStoredPath(alias);
    std::string root = session::settings().localDatabase;
    return core::joinPath(session::mapStoredPath(root), entry[kHotelDatabase]);
}

// pool_ is declared before qHotels2_, so the pool already exists when the probe query is wired to
// it here.
HotelSession::HotelSession() { qHotels2_.setConnectionPool(&pool_); }
HotelSession::~HotelSession() = default;

namespace {

// The row's spelling of its database: the server and name, or the folder on this machine.
std::string spelledDatabase(const THotelEntry& entry, bool overTcp) {
    // An unparsable port is kept as typed, so the row still has a spelling; " 0443" becomes "443".
    if (overTcp) {
        std::string port = entry[kHotelPort];
        try {
            port = std::to_string(PortFromText(port));
        } catch (const std::invalid_argument&) {
        }
        return "tcp:" + entry[kHotelIp] + ":" + port + "/" + entry[kHotelDatabase];
    }
    // "…/db/" normalises to a path with an empty filename, so parent_path drops the trailing
    // separator and both spellings compare equal.
    std::filesystem::path local = std::filesystem::path(LocalDatabaseFolder(entry)).lexically_normal();
    if (!local.has_filename()) local = local.parent_path();  // "db/" and "db" are one folder
    return "local:" + local.string();
}

// Any failure to ask the service, of any exception type, falls back to the row's spelling,
// carrying the failure's text.
DatabaseName askedOrSpelled(sql::ClientConnectionPool& pool, const std::string& name, const std::string& spelled) {
    try {
        return DatabaseName::told(sql::databaseIdentity(&pool, name));
    } catch (const std::exception& e) {
        return DatabaseName::spelled(spelled, e.what());
    }
}

// Whether the folder a row names on this machine does not exist (nor anything in its place).
bool folderMissing(const std::string& folder) {
    // The second test also counts a symlink whose target is gone as missing; other errors, such as
    // a refused stat, do not count as missing.
    std::error_code ec;
    return std::filesystem::symlink_status(folder, ec).type() == std::filesystem::file_type::not_found ||
           std::filesystem::status(folder, ec).type() == std::filesystem::file_type::not_found;
}

}  // namespace

// Only the first call after pointAt can throw NotSent; that call caches the spelling first, so
// later calls return it without asking again. Any other failure is cached as the spelling and not
// thrown.
const DatabaseName& HotelSession::database() {
    if (database_) return *database_;
    try {
        database_ = DatabaseName::told(sql::databaseIdentity(&pool_, databaseName_));
    } catch (const sql::NotSent& e) {
        // Asked once: the connection cannot be made, nor could any request of the hotel's go.
        database_ = DatabaseName::spelled(spelled_, e.what());
        throw;
    } catch (const std::exception& e) {
        database_ = DatabaseName::spelled(spelled_, e.what());
    }
    return *database_;
}

// This relies on database() having stored the spelling in database_ before rethrowing NotSent.
const DatabaseName& HotelSession::databaseOrSpelling() {
    try {
        return database();
    } catch (const sql::NotSent&) {
        return *database_;  // the report's own request meets the failure and says it
    }
}

// Uses a throwaway pool with short timeouts, so the session's pool and its cached database stay
// untouched. A bad port throws inside the try and becomes the spelling with its reason.
DatabaseName HotelSession::databaseOf(const THotelEntry& entry, bool overTcp) const {
    const std::string spelled = spelledDatabase(entry, overTcp);
    std::shared_ptr<sql::ClientTransport> transport;
    try {
        if (overTcp) {
            sql::TcpSettings tcp;
            tcp.host = entry[kHotelIp];
            tcp.port = static_cast<uint16_t>(PortFromText(entry[kHotelPort]));
            tcp.streamFormat = entry[kHotelTransport];
            tcp.secret = session::remoteSecret();
            tcp.secretHint = session::remoteSecretHint();
            // Only for the words of a run that stopped: no long wait for a server that is not there.
            tcp.connectTimeout = 5;
            tcp.requestTimeout = 10;
            tcp.maxRetries = 1;
            if (core::trimmed(tcp.host).empty())
                return DatabaseName::spelled(spelled, "its \"Remote\" connection has no address in the hotel list");
            transport = std::make_shared<sql::TcpTransport>(tcp);
        } else {
            const std::string folder = LocalDatabaseFolder(entry);
            if (folderMissing(folder)) return DatabaseName::missing(spelled);
            transport = std::make_shared<sql::LocalTransport>(
                std::make_shared<sql::QueryService>(sql::fixedFolder(folder)));
        }
    } catch (const std::exception& e) {
        return DatabaseName::spelled(spelled, e.what());
    }
    sql::ClientConnectionPool pool(transport);
    return askedOrSpelled(pool, entry[kHotelDatabase], spelled);
}

// Reads the MyGlobals values that copyConnection wrote, so it must run after it. onTcp_ is only
// ever set, never cleared: after one "Remote" hotel, later local hotels also go over TCP. Clearing
// database_ makes database() ask again for this hotel.
void HotelSession::pointAt(const THotelEntry& entry) {
    tcp_.host = MyGlobals::ServerIP;
    tcp_.port = static_cast<uint16_t>(MyGlobals::ServerPort);
    tcp_.streamFormat = MyGlobals::TransportFormat;
    tcp_.params.clear();
    if (!MyGlobals::ProxyURL.empty()) tcp_.params.push_back("KBMMWHTTPPOSTURL=" + MyGlobals::ProxyURL);
    if (MyGlobals::ConnectionType == "Remote") onTcp_ = true;
    spelled_ = spelledDatabase(entry, onTcp_);
    databaseName_ = entry[kHotelDatabase];
    database_.reset();
    if (onTcp_) {
        tcp_.secret = session::remoteSecret();
        tcp_.secretHint = session::remoteSecretHint();
        pool_.setTransport(std::make_shared<sql::TcpTransport>(tcp_));
        return;
    }
    auto service = std::make_shared<sql::QueryService>(sql::fixedFolder(LocalDatabaseFolder(entry)));
    pool_.setTransport(std::make_shared<sql::LocalTransport>(service));
}

namespace {

// Thrown inside the step for a failure that Unread::ConnectionFailed reports.
struct ConnectionFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
    // Keeps the refused statement; the string-only constructor leaves it empty, which makes
    // ConnectToHotel throw DatasetError instead of SqlError.
    explicit ConnectionFailure(const HotelFailure& f) : std::runtime_error(f.text), statement(f.statement) {}
    std::string statement;  // a refused statement, for the message's details
};

// The port is parsed before any global is written, so a bad port leaves the previous hotel's
// globals whole.
void copyConnection(const THotelEntry& entry, const HotelStep& step) {
    int port;
    try {
        port = PortFromText(entry[kHotelPort]);
    } catch (const std::invalid_argument& e) {
        throw ConnectionFailure(std::string(e.what()) + " for " + hotelLabel(step.code, step.name));
    }
    MyGlobals::DataDialect = entry.dialect();
    MyGlobals::HotelAliasPath = entry[kHotelAliasPath];
    MyGlobals::HotelAliasName = entry[kHotelAliasName];
    MyGlobals::ConnectionType = entry[kHotelConnectionType];
    MyGlobals::ServerIP = entry[kHotelIp];
    MyGlobals::ServerPort = port;
    MyGlobals::TransportFormat = entry[kHotelTransport];
    MyGlobals::ConnectionDatabase = entry[kHotelDatabase];
    MyGlobals::ProxyURL.clear();
    MyGlobals::InProcessFolder = LocalDatabaseFolder(entry);
}

// The connection a hotel is read over, for a message whose reason follows:
// the database's folder is named unless the reason names it.
std::string connectionLabel(const HotelSession& session, std::string_view reason) {
    // A local folder is shown in parentheses only when the reason does not already name it.
    if (!session.onTcp())
        return namesFolder(reason, MyGlobals::InProcessFolder)
                   ? "its database on this machine"
                   : "its database on this machine (" + MyGlobals::InProcessFolder + ")";
    return "its \"Remote\" connection to " + session.tcp().host + ":" + std::to_string(session.tcp().port);
}

// A database folder on this machine that is missing or cannot be read is
// what is wrong, before any statement goes there: told so, naming it.
void folderReadable(const HotelStep& step, Untick untick) {
    // A missing folder is reported before an unreadable one; the untick advice appears only when
    // the caller offers it.
    const std::string& folder = MyGlobals::InProcessFolder;
    const std::string hotel = hotelLabel(step.code, step.name);
    if (folderMissing(folder))
        throw ConnectionFailure("Cannot reach " + hotel + ": its database folder " + folder +
                                " does not exist. Correct the hotel's entry in the hotel list, or put the folder back" +
                                (untick == Untick::Offer ? ", or untick the hotel and run the report again." : "."));
    if (const std::string why = core::folderReadError(folder); !why.empty())
        throw ConnectionFailure(describeHotelFailure("Cannot read the database folder " + folder + " of " + hotel,
                                                     folder, std::runtime_error(why), kReportStatementRefused, {},
                                                     HotelAccess::Read, untick));
}

void connectSql(UnitState& unit, HotelSession& session, const THotelEntry& entry, const HotelStep& step,
                const std::vector<sql::ClientQuery*>& queries, bool probe) {
    // TCP applies when the session is already on TCP, matching pointAt's sticky onTcp_, or when
    // this entry is "Remote". Only the local case checks the folder before anything is sent.
    const bool tcp = session.onTcp() || MyGlobals::ConnectionType == "Remote";
    if (tcp && core::trimmed(MyGlobals::ServerIP).empty())
        throw ConnectionFailure("Cannot reach " + hotelLabel(step.code, step.name) +
                                ": its \"Remote\" connection has no address in the hotel list.");
    if (!tcp) folderReadable(step, probe ? Untick::Offer : Untick::CallerSays);
    session.pointAt(entry);
    // Every passed query is moved to the session pool and given this hotel's database name, even
    // when no probe follows.
    for (sql::ClientQuery* q : queries) {
        q->setConnectionPool(&session.pool());
        q->setRequestDatabase(MyGlobals::ConnectionDatabase);
    }
    session.qHotels2().setRequestDatabase(MyGlobals::ConnectionDatabase);
    if (!probe) return;
    auto& q = session.qHotels2();
    q.close();
    q.setQuery(kProbeStatement);
    q.setTableName("HOTELS2");
    try {
        q.open();
    } catch (const std::exception& e) {
        throw ConnectionFailure(describeHotelFailure(
            "Cannot read HOTELS2 of " + hotelLabel(step.code, step.name) + " over " + connectionLabel(session, e.what()),
            session.onTcp() ? std::string() : MyGlobals::InProcessFolder, e));
    }
    // Three Hotels2 rows give true; a single row gives false.
    unit.MultiProperty = q.recordCount() >= 2;
}

// The xBase counterpart of the HOTELS2 probe, reading HOTELS2.DBF in the hotel's data folder.
void probeXbase(UnitState& unit, const HotelStep& step) {
    try {
        xbase::Table hotels2(unit.HotelDataPath, "HOTELS2.DBF");
        hotels2.open();
        unit.MultiProperty = hotels2.recordCount() >= 2;
    } catch (const std::exception& e) {
        throw ConnectionFailure(
            describeHotelFailure("Cannot read HOTELS2.DBF of " + hotelLabel(step.code, step.name), unit.HotelDataPath, e));
    }
}

// Fills `step` as it goes, so a failure still leaves the hotel's identity in it.
void runStep(UnitState& unit, HotelSession& session, const std::string& routine, const std::string& code,
             const std::vector<sql::ClientQuery*>& queries, const std::string& argument, HotelStep& step) {
    // Identity fields are filled before any check that can throw, so a failure message still names
    // the hotel. Routines that read xBase only skip copyConnection, and the globals keep the
    // previous hotel's values.
    const RoutineOptions& opts = routineOptions(routine);
    const THotelEntry* entry = unit.findHotel(code);
    if (!entry) {
        screen().message("Hotel " + code + " is not in the hotel list and is skipped.");
        return;
    }
    step.code = entry->code();
    step.name = entry->name();
    step.region = entry->region();
    step.sortOrder = entry->sortOrder();
    unit.HotelDataPath = session::mapStoredPath(entry->dataPath());
    if (opts.kind != DialectKind::XbaseOnly) copyConnection(*entry, step);

    const std::string& dialect = entry->dialect();
    const bool va1 = dialect == kDialectVa1;
    // With Both, an "ADS" entry takes the xBase path. With BothAdsExact, a third dialect takes
    // neither path and ends as DialectNotRead, unless its marker is missing first.
    switch (opts.kind) {
        case DialectKind::Middleware: step.sqlPath = true; break;
        case DialectKind::Both: step.sqlPath = va1; step.xbasePath = !va1; break;
        case DialectKind::BothAdsExact: step.sqlPath = va1; step.xbasePath = dialect == kDialectAds; break;
        case DialectKind::XbaseOnly: step.xbasePath = true; break;
        case DialectKind::Va1Only: step.sqlPath = va1; break;
        // Each hotel is read from its own database: never through another hotel's connection.
        case DialectKind::RepointVa1: step.sqlPath = va1; step.xbasePath = !va1; break;
    }
    // Va1Only returns before the marker test with process still false; other routines reach
    // DialectNotRead further down with process true.
    if (opts.kind == DialectKind::Va1Only && !va1) {
        step.unread = Unread::DialectNotRead;
        return;
    }

    // A hotel not "VA1" is read only when it has the routine's marker table,
    // whatever its dialect (also one the routine does not read).
    const bool markerTested = opts.kind == DialectKind::XbaseOnly || (!va1 && opts.kind != DialectKind::Middleware);
    // A marker of "*" means the routine's argument table: the argument "CODES" looks for
    // "CODES.DBF", matched without regard to case.
    if (markerTested && !opts.marker.empty()) {
        std::string marker = opts.marker == "*" ? argument + ".DBF" : opts.marker;
        std::optional<std::filesystem::path> found;
        try {
            found = core::findOptionalNoCase(unit.HotelDataPath, marker);
        } catch (const core::FolderUnreadable& e) {
            // Only a table that is truly absent skips the hotel.
            throw ConnectionFailure(describeHotelFailure(
                "Cannot read the folder '" + unit.HotelDataPath + "' of " + hotelLabel(step.code, step.name),
                unit.HotelDataPath, std::runtime_error(e.reason())));
        }
        if (!found) {
            step.unread = Unread::MarkerMissing;
            return;
        }
    }

    const bool probes = opts.multiProperty == MultiPropertyUse::ProbeAndFilter ||
                        opts.multiProperty == MultiPropertyUse::ProbeUnread;
    // TestedOnly keeps whatever MultiProperty already holds; every other use starts from false,
    // and only a probe can set it true.
    if (opts.multiProperty != MultiPropertyUse::TestedOnly) unit.MultiProperty = false;

    if (step.sqlPath) connectSql(unit, session, *entry, step, queries, probes);
    else if (step.xbasePath && probes && opts.readsXbase) probeXbase(unit, step);
    step.folder = step.sqlPath ? (session.onTcp() ? std::string() : MyGlobals::InProcessFolder) : unit.HotelDataPath;

    // A hotel on neither path still passes with process true and DialectNotRead, so the caller can
    // list it as unread.
    const bool read = step.sqlPath || (step.xbasePath && opts.readsXbase);
    step.unread = read ? Unread::None : Unread::DialectNotRead;
    step.process = true;
}

}  // namespace

HotelStep TryConnectToHotel(UnitState& unit, HotelSession& session, const std::string& routine,
                            const std::string& code, const std::vector<sql::ClientQuery*>& queries,
                            const std::string& argument) {
    // An unknown code leaves the default step: process false and UnknownCode. Only
    // ConnectionFailure is caught; any other exception propagates to the caller.
    HotelStep step;
    try {
        runStep(unit, session, routine, code, queries, argument, step);
    } catch (const ConnectionFailure& e) {
        step.process = step.sqlPath = step.xbasePath = false;
        step.unread = Unread::ConnectionFailed;
        step.error = e.what();
        step.errorStatement = e.statement;
    }
    return step;
}

HotelStep ConnectToHotel(UnitState& unit, HotelSession& session, const std::string& routine,
                         const std::string& code, const std::vector<sql::ClientQuery*>& queries,
                         const std::string& argument) {
    HotelStep step = TryConnectToHotel(unit, session, routine, code, queries, argument);
    // Only ConnectionFailed throws; the other unread reasons return normally for the caller to
    // skip.
    if (step.unread == Unread::ConnectionFailed) {
        if (!step.errorStatement.empty()) throw sql::SqlError(step.error, step.errorStatement);
        throw ds::DatasetError(step.error);
    }
    return step;
}

}  // namespace reports
