#pragma once
// Internal to the generator: the plan shared by the table writers of one
// database (people, accounts, bookings) and the row emitter.

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "reports/frame/schema/codes.h"
#include "tools/sample-data/generator.h"
#include "tools/sample-data/random.h"

namespace sample {

using core::Date;
using core::Value;

struct SalesPerson {
    std::string id, first, last, title, email;
};

struct Segment {
    std::string code, name;
    schema::SegmentType type;
};

struct Contact {
    std::string sal, first, last, title, phone, email;
    bool doNotEmail = false;
    Date added;
};

struct Account {
    std::string fileCode, corpNo, corpNo2, name, salesId, segment;
    std::string addr1, city, state, zip, phone;
    Date added, modified;
    std::vector<Contact> contacts;
    // statistics gathered while the other tables are made
    Date lastCall, nextTrace, lastBook;
    int lastRooms = 0;
    double lastRevenue = 0;
    int ytdRooms = 0;
    double ytdRevenue = 0;
};

// One night of a booking's room block.
struct Night {
    Date day;
    int rooms = 0;   // gross
    int wash = 0;    // net
    int pickup = 0;  // actual
    double rate = 0;
    bool nullValues = false;  // stored with null room and revenue columns
};

// One day of a booking's catering.
struct Catering {
    Date day;
    double food = 0, beverage = 0, rent = 0, av = 0, other = 0;
    bool actual = false;  // the day is past: actuals equal the booked figures
};

struct Booking {
    std::string eventNo, locCode, salesId, salesId2, segment, origin, name;
    int account = 0;
    schema::BookingStatus status = schema::BookingStatus::Definite;
    bool cancelled = false;
    bool bookTypeC = false, groupTypeC = false, rebooked = false;
    std::string dailyStatus;    // DAILYRM STATUS when it is not the booking's own ("X")
    bool withoutGroup = false;  // its nights have no GROUPS row
    Date bookDate, defDate, canDate, arrival, departure;
    std::vector<Night> nights;
    std::vector<Catering> catering;

    // What the booking looked like at the end of a day: not yet booked,
    // cancelled, or on the books with the status it had then.
    bool bookedBy(Date d) const { return !bookDate.isNull() && bookDate <= d; }
    bool cancelledBy(Date d) const { return cancelled && canDate <= d; }
    schema::BookingStatus statusAt(Date d) const;
};

struct Hotel {
    HotelInfo info;
    int number = 0;  // 0 or 1 within the database
    std::vector<Booking> bookings;  // the planned ones first, then the extra cases
    size_t plannedBookings = 0;
};

struct Context {
    const DatabasePlan& db;
    Scale scale;
    uint64_t seed;
    Date today;
    TableSink& sink;
    bool tableOpen = false;  // one table at a time goes to the sink

    std::vector<SalesPerson> people;
    std::vector<Segment> segments;
    std::vector<Account> accounts;
    std::vector<Account> sharedKeyAccounts;  // two ACCOUNT rows with one CORP_NO, after the others
    std::vector<Hotel> hotels;

    Rng rng(std::string_view purpose) const { return Rng(seed, static_cast<uint64_t>(db.index), purpose); }
    std::vector<std::string> segmentCodes(schema::SegmentType type) const;
    // The type of a segment code (transient for a code not in the list).
    schema::SegmentType segmentType(const std::string& code) const;
    // A date `days` after today (negative: before).
    Date day(int days) const { return today.addDays(days); }
    Date yearStart(int yearOffset = 0) const { return Date::fromYmd(today.year() + yearOffset, 1, 1); }
};

// Emits the rows of one table: values by column name, keys filled in.
// AUTOID counts up unless set; SGUID gets a GUID unless set.
class TableOut {
public:
    TableOut(Context& ctx, std::string_view table);
    ~TableOut();
    TableOut(const TableOut&) = delete;
    TableOut& operator=(const TableOut&) = delete;

    int at(std::string_view column) const;  // throws for an unknown column
    void set(int index, Value v) { row_[static_cast<size_t>(index)] = std::move(v); }
    void set(std::string_view column, Value v) { set(at(column), std::move(v)); }
    void emit();

private:
    Context& ctx_;
    const schema::Table& table_;
    Rng guids_;
    std::unordered_map<std::string, int> index_;
    std::vector<Value> row_;
    int autoId_ = -1;
    int sguid_ = -1;
    int64_t nextId_ = 1;
};

// The table groups, in the order generateDatabase runs them.
void writeReferenceTables(Context& ctx);  // people, codes, goals, users, settings
void planAccounts(Context& ctx);
void writeContactsCallsTraces(Context& ctx);
void planBookings(Context& ctx);
// Bookings beyond the planned spread: last year's history from 1 January, one
// sure actual a month, and the awkward cases (status "X", cancellations across
// period ends, nights without a group).
void planExtraBookings(Context& ctx, Hotel& h);
// Helpers of the booking planners.
Booking drawBooking(const Context& ctx, const Hotel& h, Rng& rng, int eventNo, int firstDay, int lastDay,
                    int maxStay, int index, bool awkward);
void fillNights(const Context& ctx, Booking& b, Rng& rng, int stay, int index, bool awkward);
// The booking day of a booking drawn to be booked on `wanted` with `lead` days
// before it arrives, and whether it was definite from that day.
void settleBookingDay(const Context& ctx, Booking& b, Date wanted, int lead);
std::string eventNumber(int number);
void writeBookingTables(Context& ctx);    // groups, nights, catering, change log, calendar, lost business
void writeTracking(Context& ctx);         // SALES
void writeAccounts(Context& ctx);         // ACCOUNT with its statistics, agreements
void writePlanningTables(Context& ctx);   // budgets, goals, calendars, forecast
void writeSnapshots(Context& ctx);        // PACERMS, PACERMS2, PACEFB

// Name lists for realistic texts.
namespace names {
extern const std::vector<std::string> kFirst;
extern const std::vector<std::string> kLast;
extern const std::vector<std::string> kCompanyStem;
extern const std::vector<std::string> kCompanyKind;
extern const std::vector<std::string> kStreet;
extern const std::vector<std::string> kTitle;
extern const std::vector<std::string> kGroupEvent;
}  // namespace names

}  // namespace sample
