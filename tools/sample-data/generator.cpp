/*
 * Builds the rows of one database. generateDatabase wraps the plan in a Context, adds one Hotel
 * per HotelInfo numbered by its position, then runs the planners and table writers in a fixed
 * order, because later writers read the accounts, bookings and statistics that earlier ones filled
 * in. TableOut is the route from those writers to the sink: its constructor resolves the columns
 * and marks the optional ones the plan lacks, emit fills in AUTOID and SGUID, and the destructor
 * closes the table, so only one may exist at a time.
 */
#include "tools/sample-data/generator.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/text.h"
#include "tools/sample-data/context.h"

namespace sample {

Scale Scale::fromRows(int rows) {
    Scale s;
    // Zero or negative counts become one, so every table gets rows. Accounts and traces have
    // floors: rows 1500 gives 75 accounts and 375 traces, while rows 100 gives 12 and 25.
    rows = std::max(rows, 1);
    s.calls = rows;
    s.roomNights = rows;
    s.tracking = rows;
    s.accounts = std::max(12, rows / 20);
    s.traces = std::max(8, rows / 4);
    return s;
}

// Every third database lacks GROUPS.BEO_COMPLETE (older version), every fourth
// SYSTEM.EXCLUDECON, every fifth USERS.ADMIN; every sixth has accounting periods
// that start on the 28th; every fourth (from the third) has the help-desk users;
// the flags vary as well.
DatabasePlan databaseVariation(int index) {
    DatabasePlan db;
    db.index = index;
    // Each variation is picked by remainder. Index 2 lacks BEO_COMPLETE, has the help-desk users
    // and gets misc2 "NY". Index 5 also lacks BEO_COMPLETE and has periods from the 28th.
    db.hasBeoComplete = index % 3 != 2;
    db.hasExcludeCon = index % 4 != 3;
    db.hasAdminColumn = index % 5 != 4;
    db.periodsFrom28th = index % 6 == 5;
    db.helpDeskUsers = index % 4 == 2;
    db.excludeCon = index % 2 == 1 ? "Y" : "N";
    db.misc2 = index % 3 == 0 ? "N" : (index % 3 == 1 ? "Y" : "NY");
    return db;
}

schema::BookingStatus Booking::statusAt(Date d) const {
    // A definite booking reads as tentative before its definite date, and always when that date is
    // null. With defDate 10 March it is tentative on 9 March and definite on 10 March. Other
    // statuses come back unchanged.
    if (status == schema::BookingStatus::Definite && (defDate.isNull() || defDate > d))
        return schema::BookingStatus::Tentative;
    return status;
}

std::vector<std::string> Context::segmentCodes(schema::SegmentType type) const {
    // Keeps the order of the segment list; the result is empty when no segment has the type.
    std::vector<std::string> out;
    for (const Segment& s : segments)
        if (s.type == type) out.push_back(s.code);
    return out;
}

schema::SegmentType Context::segmentType(const std::string& code) const {
    // On a duplicate code the first segment in the list wins.
    for (const Segment& s : segments)
        if (s.code == code) return s.type;
    return schema::SegmentType::Transient;
}

TableOut::TableOut(Context& ctx, std::string_view table)
    : ctx_(ctx), table_(schema::table(table)), guids_(ctx.rng(std::string("guid:") + std::string(table))) {
    TableShape shape{&table_, {}};
    for (size_t i = 0; i < table_.columns.size(); ++i) {
        const schema::Column& c = table_.columns[i];
        index_[c.name] = static_cast<int>(i);
        bool present = true;
        // Only optional columns with these three names can be marked absent. The column stays in
        // index_ and row_ either way, so writers may set it whatever the plan says.
        if (c.optional) {
            if (c.name == "BEO_COMPLETE") present = ctx.db.hasBeoComplete;
            if (c.name == "EXCLUDECON") present = ctx.db.hasExcludeCon;
            if (c.name == "ADMIN") present = ctx.db.hasAdminColumn;
        }
        shape.present.push_back(present);
    }
    if (auto it = index_.find("AUTOID"); it != index_.end()) autoId_ = it->second;
    if (auto it = index_.find("SGUID"); it != index_.end()) sguid_ = it->second;
    row_.assign(table_.columns.size(), Value());
    // This throws before beginTable. The half-built object gets no destructor call, so the table
    // already open stays open.
    if (ctx_.tableOpen) throw std::logic_error("Table " + table_.name + " started while another is open");
    ctx_.tableOpen = true;
    ctx_.sink.beginTable(shape);
}

TableOut::~TableOut() {
    // Clearing the flag lets the next TableOut start. Values set but never emitted are dropped.
    ctx_.tableOpen = false;
    ctx_.sink.endTable();
}

int TableOut::at(std::string_view column) const {
    auto it = index_.find(std::string(column));
    if (it == index_.end())
        throw std::logic_error("Table " + table_.name + " has no column " + std::string(column));
    return it->second;
}

void TableOut::emit() {
    // Only a null AUTOID takes the next count (1, 2, 3…). A value the writer set, such as 0, is
    // kept and does not advance the count.
    if (autoId_ >= 0 && row_[static_cast<size_t>(autoId_)].isNull()) row_[static_cast<size_t>(autoId_)] = nextId_++;
    if (sguid_ >= 0 && row_[static_cast<size_t>(sguid_)].isNull()) row_[static_cast<size_t>(sguid_)] = guids_.guid();
    ctx_.sink.addRow(row_);
    // Resets every value to null so nothing carries over into the next row.
    for (Value& v : row_) v = Value();
}

void generateDatabase(const DatabasePlan& db, const Scale& scale, uint64_t seed, core::Date today,
                      TableSink& sink) {
    if (db.hotels.empty()) throw std::invalid_argument("A database needs at least one hotel");
    Context ctx{db, scale, seed, today, sink, false, {}, {}, {}, {}};
    for (size_t i = 0; i < db.hotels.size(); ++i) ctx.hotels.push_back(Hotel{db.hotels[i], static_cast<int>(i), {}});
    // The order matters: accounts are planned before contacts and bookings, and writeAccounts runs
    // after the booking and tracking writers because ACCOUNT carries the statistics they gather.
    writeReferenceTables(ctx);
    planAccounts(ctx);
    writeContactsCallsTraces(ctx);
    planBookings(ctx);
    writeBookingTables(ctx);
    writeTracking(ctx);
    writeAccounts(ctx);
    writePlanningTables(ctx);
    writeSnapshots(ctx);
    sink.finish();
}

namespace names {
const std::vector<std::string> kFirst = {
    "James", "Mary", "Robert", "Linda", "Michael", "Susan", "David", "Karen", "Thomas", "Nancy", "Daniel",
    "Lisa", "Paul", "Sandra", "Mark", "Donna", "Steven", "Carol", "Kevin", "Ruth", "Brian", "Sharon",
    "George", "Laura", "Edward", "Angela", "Ronald", "Helen", "Anthony", "Brenda", "Jason", "Amy"};
// O'Neil and O'Connor put a quote into names and the texts built from them.
const std::vector<std::string> kLast = {
    "Smith", "Johnson", "Williams", "Brown", "Jones", "Garcia", "Miller", "Davis", "Wilson", "Anderson",
    "Taylor", "Thomas", "Moore", "Martin", "Jackson", "Thompson", "White", "Harris", "Clark", "Lewis",
    "Robinson", "Walker", "Young", "Allen", "King", "Wright", "Scott", "Hill", "Green", "Adams", "Baker",
    "Nelson", "O'Neil", "O'Connor"};
const std::vector<std::string> kCompanyStem = {
    "Acme", "Blue Ridge", "Summit", "Harbor", "Pioneer", "Liberty", "Cedar", "Northstar", "Granite",
    "Riverside", "Keystone", "Evergreen", "Atlas", "Beacon", "Crescent", "Frontier", "Heritage", "Lakeside",
    "Meridian", "Oakwood", "Pinnacle", "Redwood", "Sterling", "Tristate", "Union", "Valley", "Westfield"};
const std::vector<std::string> kCompanyKind = {
    "Industries", "Consulting", "Medical Group", "Insurance", "Logistics", "Software", "Engineering",
    "Foods", "Bank", "University", "Association", "Motors", "Pharmaceuticals", "Energy", "Partners"};
const std::vector<std::string> kStreet = {"Main St", "Oak Ave", "Park Blvd", "Market St", "Elm St",
                                          "Lake Dr", "Hill Rd", "Commerce Way", "Church St", "Mill Rd"};
const std::vector<std::string> kTitle = {"Travel Manager", "Office Manager", "Director of Sales",
                                         "Executive Assistant", "Meeting Planner", "Vice President",
                                         "Purchasing Agent", "HR Director"};
const std::vector<std::string> kGroupEvent = {"Annual Meeting", "Sales Conference", "Training", "Board Retreat",
                                              "Wedding Block", "Reunion", "Tournament", "Convention",
                                              "Product Launch", "Summit"};
}  // namespace names

}  // namespace sample
