#pragma once
// The per-hotel connection step every multi-hotel report and tool runs at the
// top of its hotel loop: find the hotel's entry, copy its connection into the
// session globals, point the middleware client or the xBase tables at the
// hotel, and learn whether its database holds several hotels.
//
//   reports::HotelSession session;                 // one per form session
//   for (const auto& code : unit.SelectedLocCodes) {
//       auto hotel = reports::ConnectToHotel(unit, session, "CallStats5", code, {&query});
//       if (!hotel.process) continue;
//       if (hotel.sqlPath) { query.setQuery(...); query.open(); ... }
//       else { xbase::Table t(unit.HotelDataPath, "SALECALL.DBF"); ... }
//   }

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sql/client_query.h"
#include "platform/sql/tcp_transport.h"
#include "reports/frame/connect/database_name.h"
#include "reports/frame/connect/routine_options.h"
#include "reports/frame/unit_state.h"

namespace reports {

// The middleware side of one form session: the connection pool starts on the
// in-process transport and moves to TCP at the first "Remote" hotel for good.
class HotelSession {
public:
    HotelSession();
    ~HotelSession();
    HotelSession(const HotelSession&) = delete;
    HotelSession& operator=(const HotelSession&) = delete;

    sql::ClientConnectionPool& pool() { return pool_; }
    bool onTcp() const { return onTcp_; }
    const sql::TcpSettings& tcp() const { return tcp_; }
    // The multi-hotel probe's query ("Select * From Hotels2 Order by LOCCODE").
    sql::ClientQuery& qHotels2() { return qHotels2_; }

    // Points the pool at the hotel: TCP once a "Remote" hotel was seen, else the
    // in-process service over the hotel's database folder on this machine.
    void pointAt(const THotelEntry& entry);
    // The database the pool points at, by what it is: hotels whose rows reach
    // one folder (one on this machine and one "Remote" to a server serving
    // it, two spellings of a folder, host or name) share one database. Asked
    // of the service once per hotel pointed at; a connection that cannot be
    // made throws sql::NotSent (asked again: the row's spelling of it).
    const DatabaseName& database();
    // The same, never throwing: a connection that cannot be made gives the row's spelling.
    const DatabaseName& databaseOrSpelling();
    // The database of a hotel the routine has not reached yet, reached over the
    // query server when `overTcp`, asked over a connection of its own (a short
    // wait); never throws. A row that cannot be connected to is named by its
    // spelling; one on this machine whose folder does not exist, as missing.
    DatabaseName databaseOf(const THotelEntry& entry, bool overTcp) const;

private:
    sql::ClientConnectionPool pool_;
    sql::TcpSettings tcp_;  // the form's design values until a hotel sets them
    bool onTcp_ = false;
    std::string spelled_;       // the database as the pointed-at row spells it
    std::string databaseName_;  // the name the requests carry
    std::optional<DatabaseName> database_;
    sql::ClientQuery qHotels2_;
};

// Why the routine reads nothing of a hotel.
enum class Unread {
    None,              // it reads the hotel
    UnknownCode,       // no hotel-list entry has the code (the report gives it no row)
    MarkerMissing,     // a hotel not "VA1" lacks the routine's marker table
    DialectNotRead,    // the routine reads no hotel of this dialect (an xBase hotel of a
                       // routine that reads SQL only, a third dialect where only "ADS" is read)
    ConnectionFailed,  // the port, the server or the HOTELS2 probe failed: see `error`
};

// What the step found for one selected code.
struct HotelStep {
    // false: the routine skips the hotel (unknown code, missing marker, a
    // dialect a VA1-only tool skips, failed connection). An xBase hotel of a
    // routine that reads no xBase tables passes, with `unread` DialectNotRead.
    bool process = false;
    bool sqlPath = false;    // read through the middleware
    bool xbasePath = false;  // read the xBase tables in unit.HotelDataPath
    Unread unread = Unread::UnknownCode;
    std::string error;       // the failure, naming the hotel, when ConnectionFailed
    std::string errorStatement;  // the statement its database refused, for the details; "" when none
    std::string folder;      // the folder read on this machine (xBase tables or the database); "" over a server
    std::string code, name, region, sortOrder;
};

// Runs the step for `routine` (its options from routineOptions) and `code`.
// `queries` get the session's pool and the hotel's database name. A code with no
// entry in the hotel list is skipped with a notice naming it; a port that is not
// a number, an unreachable server, a missing HOTELS2, a hotel folder that
// cannot be read or a database folder on this machine that is missing or
// cannot be read (before anything is sent there) throws a ds::DatasetError
// naming the hotel. `argument` is the routine's text argument (the code-table list's table).
HotelStep ConnectToHotel(UnitState& unit, HotelSession& session, const std::string& routine,
                         const std::string& code, const std::vector<sql::ClientQuery*>& queries = {},
                         const std::string& argument = {});

// The same step for reports that go on past a hotel they cannot reach: a failed
// connection gives Unread::ConnectionFailed with the message instead of throwing.
HotelStep TryConnectToHotel(UnitState& unit, HotelSession& session, const std::string& routine,
                            const std::string& code, const std::vector<sql::ClientQuery*>& queries = {},
                            const std::string& argument = {});

// "" -> 0; a decimal whole number -> its value; anything else throws std::invalid_argument.
int PortFromText(const std::string& text);

// The database folder on this machine of a hotel entry that is not "Remote":
// its alias path (stored Windows paths mapped through the settings), else the
// database name under the local database folder.
std::string LocalDatabaseFolder(const THotelEntry& entry);

}  // namespace reports
