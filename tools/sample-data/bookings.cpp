// Group bookings and everything that hangs off them: the nightly room blocks,
// catering by day, the change log, the authorised-rooms calendar and lost
// business; and the tracking table SALES with group actuals and transient stays.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "tools/sample-data/context.h"
#include "tools/sample-data/reference_data.h"

namespace sample {

namespace {

using schema::BookingStatus;

// Rounds to whole cents by scaling to cents and rounding; for example, 3 rooms at 119.999 give
// 359.997, which becomes 35999.7, rounds to 36000 and returns 360.00.
double cents(double v) { return std::round(v * 100) / 100; }

// Occupancy split of a night's rooms: singles, doubles, triples, quads.
struct Split {
    // Room counts per occupancy for one night, in the order the daily and calendar writers expect:
    // single, double, triple, quad.
    int sing, multi, trip, quad;
};
// Triples take a tenth, quads a twentieth and singles four tenths, all rounded down; doubles get
// the remainder, so the four parts always add back to `rooms` and doubles never go negative. For
// example, 37 rooms give trip 3, quad 1, sing 14 and multi 19; 0 rooms give all zeros.
Split split(int rooms) {
    const int trip = rooms / 10;
    const int quad = rooms / 20;
    const int sing = rooms * 4 / 10;
    return {sing, rooms - sing - trip - quad, trip, quad};
}

}  // namespace

// The nights (and catering days) of a booking arriving on b.arrival for `stay`
// nights; `index` picks the one night stored without figures.
void fillNights(const Context& ctx, Booking& b, Rng& rng, int stay, int index, bool awkward) {
    // One rate per booking, shared by every night, so the revenue of each night is its room count
    // times the same rate.
    const double rate = rng.money(119, 259);
    // Inner nights get the full peak, while the first and last nights get 60 to 95 percent of it;
    // with a peak of 40 and a draw of 75, an edge night has 30 rooms. A one-night stay is never
    // "middle", so it always takes the reduced share.
    const int peak = rng.between(10, 80);
    for (int n = 0; n < stay; ++n) {
        Night night;
        night.day = b.arrival.addDays(n);
        const bool middle = n > 0 && n + 1 < stay;
        night.rooms = std::max(1, peak * (middle ? 100 : rng.between(60, 95)) / 100);
        // Wash is 80 to 100 percent of the block and at least one room.
        night.wash = std::max(1, night.rooms * rng.between(80, 100) / 100);
        // Pickup is drawn only for past nights of a definite, uncancelled booking with no daily
        // status override, and it can run up to 5 percent over the wash. Other nights keep the
        // Night default.
        if (night.day < ctx.today && b.status == BookingStatus::Definite && !b.cancelled && b.dailyStatus.empty())
            night.pickup = night.wash * rng.between(85, 105) / 100;
        night.rate = rate;
        // Only awkward bookings at index 3 get this flag, and only on their first night.
        night.nullValues = awkward && index == 3 && n == 0;  // a night whose figures were never filled in
        b.nights.push_back(night);
    }
    // Half of the bookings get catering, with one day per night on the same dates as the nights.
    if (rng.chance(0.5)) {
        for (const Night& night : b.nights) {
            Catering c;
            c.day = night.day;
            // Food and beverage scale with that night's rooms, while rent, AV and other are flat
            // amounts that are often zero.
            c.food = cents(night.rooms * rng.money(15, 45));
            c.beverage = cents(night.rooms * rng.money(5, 20));
            c.rent = rng.chance(0.5) ? rng.money(250, 1500) : 0.0;
            c.av = rng.chance(0.4) ? rng.money(100, 800) : 0.0;
            c.other = rng.chance(0.2) ? rng.money(20, 300) : 0.0;
            // Unlike pickup, catering actuals ignore the daily status override; they need only a
            // past day on a definite, uncancelled booking.
            c.actual = c.day < ctx.today && b.status == BookingStatus::Definite && !b.cancelled;
            b.catering.push_back(c);
        }
    }
}

// Zero-pads to at least six digits, so 42 becomes "000042"; longer numbers, such as the
// seven-digit ones of later hotels, are printed in full.
std::string eventNumber(int number) {
    char no[16];
    std::snprintf(no, sizeof no, "%06d", number);
    return no;
}

// How a booking went into the log, from a stream of its own so the draws of
// the others stay as they were. One whose booking day would still lie ahead
// was booked over the days its lead allows before today, not all of them
// today; half of the definite bookings were definite from the day they were
// booked, so their new business carries its rooms and revenue.
void settleBookingDay(const Context& ctx, Booking& b, Date wanted, int lead) {
    // A stream keyed by the event number keeps these draws from advancing the caller's generator,
    // so the bookings drawn after this one come out the same.
    Rng rng = ctx.rng("booked:" + b.eventNo);
    // The lead-based booking day lies in the future, so the day is redrawn within the last `lead`
    // days, with today included.
    if (wanted > ctx.today) {
        b.bookDate = ctx.day(-rng.below(lead));
        // Counts the days from the booking day to today inclusive, so the definite and cancel days
        // drawn below never fall after today. A booking day 10 days back gives `known` = 11.
        const int known = ctx.today - b.bookDate + 1;
        if (b.status == BookingStatus::Definite) b.defDate = b.bookDate.addDays(rng.below(known));
        if (b.cancelled) b.canDate = b.bookDate.addDays(rng.below(known));
    }
    // This runs in both branches, so it can overwrite the definite day that drawBooking chose.
    // When it fires, the new-business log rows are written with the booking already definite, and
    // no separate "D" row follows.
    if (b.status == BookingStatus::Definite && rng.chance(0.5)) b.defDate = b.bookDate;
}

namespace {

// A share of the groups book under a three-character segment (the report
// forms' segment edits take three characters), each from its own stream.
void giveShortSegments(const Context& ctx, Hotel& h) {
    // Thirty percent of the bookings have their drawn segment replaced. Because this runs after
    // planExtraBookings in planBookings, extra bookings are included too.
    for (Booking& b : h.bookings) {
        Rng rng = ctx.rng("segment:" + b.eventNo);
        if (rng.chance(0.3)) b.segment = rng.pick(shortGroupSegments()).code;
    }
}

}  // namespace

// A booking arriving between today + firstDay and today + lastDay, of at most
// maxStay nights, in every status with the usual lead times.
Booking drawBooking(const Context& ctx, const Hotel& h, Rng& rng, int eventNo, int firstDay, int lastDay,
                    int maxStay, int index, bool awkward) {
    const auto groupSegments = ctx.segmentCodes(schema::SegmentType::Group);
    Booking b;
    b.eventNo = eventNumber(eventNo);
    b.locCode = h.info.code;
    // Expects at least one account; the index is kept so that later writers can reach the
    // account's file code and contacts.
    b.account = rng.below(static_cast<int>(ctx.accounts.size()));
    const Account& a = ctx.accounts[static_cast<size_t>(b.account)];
    // Awkward bookings at index 17, 58, 99 and so on carry a name with a period and an apostrophe.
    // An account with an empty name is booked as a walk-in.
    b.name = (awkward && index % 41 == 17 ? std::string("St. Mary's")
              : a.name.empty()            ? std::string("Walk-in")
                                          : a.name) +
             " " + rng.pick(names::kGroupEvent);
    b.salesId = a.salesId;
    if (rng.chance(0.2)) b.salesId2 = rng.pick(ctx.people).id;
    b.segment = rng.pick(groupSegments);
    b.origin = rng.pick(origins()).code;
    b.arrival = ctx.day(rng.between(firstDay, lastDay));
    // `maxStay` carries the remaining room-night budget from planHotelBookings, so the last
    // booking is cut short to land exactly on the budget; a remaining budget of 2 caps a drawn
    // 4-night stay at 2.
    const int stay = std::min(rng.between(1, 5), maxStay);
    b.departure = b.arrival.addDays(stay);
    const int lead = rng.between(14, 420);
    // Arrival minus lead can lie ahead of today. The booking day is clamped to today here, and
    // settleBookingDay spreads such bookings back over their lead.
    const Date wanted = b.arrival.addDays(-lead);
    b.bookDate = std::min(ctx.today, wanted);
    // Past arrivals are 85 percent definite, 10 percent tentative and 5 percent prospect; future
    // arrivals are 45, 35 and 20 percent.
    const int r = rng.below(100);
    if (b.arrival < ctx.today)
        b.status = r < 85 ? BookingStatus::Definite : r < 95 ? BookingStatus::Tentative : BookingStatus::Prospect;
    else
        b.status = r < 45 ? BookingStatus::Definite : r < 80 ? BookingStatus::Tentative : BookingStatus::Prospect;
    // The definite and cancel days are drawn between the booking day and the earlier of today and
    // arrival. The booking day is never after either, so the span is at least one day.
    const Date lastChange = std::min(ctx.today, b.arrival);
    if (b.status == BookingStatus::Definite)
        b.defDate = b.bookDate.addDays(rng.below(std::max(1, lastChange - b.bookDate + 1)));
    b.cancelled = rng.chance(0.08);
    if (b.cancelled) b.canDate = b.bookDate.addDays(rng.below(std::max(1, lastChange - b.bookDate + 1)));
    b.bookTypeC = rng.chance(0.08);
    b.groupTypeC = rng.chance(0.1);
    b.rebooked = rng.chance(0.1);
    // Must follow the status and cancel draws, because pickup and catering actuals depend on them.
    fillNights(ctx, b, rng, stay, index, awkward);
    // Runs last because it may replace the booking, definite and cancel days set above.
    settleBookingDay(ctx, b, wanted, lead);
    return b;
}

namespace {

void planHotelBookings(Context& ctx, Hotel& h) {
    Rng rng = ctx.rng("bookings:" + h.info.code);
    int nights = 0;
    // Keeps drawing until the hotel's room-night budget is met. Event numbers start 500000 apart
    // per hotel number, so hotels stay distinct while each draws fewer than 500000 bookings.
    for (int i = 0; nights < ctx.scale.roomNights; ++i) {
        Booking b = drawBooking(ctx, h, rng, 100001 + h.number * 500000 + i, -365, 540,
                                ctx.scale.roomNights - nights, i, true);
        nights += static_cast<int>(b.nights.size());
        h.bookings.push_back(std::move(b));
    }
    // Taken before planExtraBookings appends its bookings. Later writers use this count to tell
    // planned bookings from extra ones.
    h.plannedBookings = h.bookings.size();
}

// Sums of a booking's nights and catering, either whole or for one month. Nights flagged without
// figures are skipped, and each night's revenue is rounded to cents before it is added.
struct Totals {
    int rooms = 0, wash = 0, pickup = 0;
    double gross = 0, net = 0, actual = 0;
    double food = 0, beverage = 0, rent = 0, av = 0, other = 0;
    double actFood = 0, actBeverage = 0, actRent = 0;
    void add(const Night& n) {
        if (n.nullValues) return;
        rooms += n.rooms;
        wash += n.wash;
        pickup += n.pickup;
        gross += cents(n.rooms * n.rate);
        net += cents(n.wash * n.rate);
        actual += cents(n.pickup * n.rate);
    }
    // Only food, beverage and rent have actual counterparts, and these count only for catering
    // days marked actual.
    void add(const Catering& c) {
        food += c.food;
        beverage += c.beverage;
        rent += c.rent;
        av += c.av;
        other += c.other;
        if (c.actual) {
            actFood += c.food;
            actBeverage += c.beverage;
            actRent += c.rent;
        }
    }
};

// Year times 100 plus month gives keys that sort in date order; writeChangeLog recovers the month
// with `% 100` and the year with `/ 100`.
int monthKey(Date d) { return d.year() * 100 + d.month(); }

// An ordered map yields one Totals per stay month, in date order, covering both nights and
// catering days.
std::map<int, Totals> totalsByMonth(const Booking& b) {
    std::map<int, Totals> months;
    for (const Night& n : b.nights) months[monthKey(n.day)].add(n);
    for (const Catering& c : b.catering) months[monthKey(c.day)].add(c);
    return months;
}

// The counter `i` counts only the rows emitted for each hotel, so skipped bookings without a group
// do not shift the special rows below. Each account needs at least one contact.
void writeGroups(Context& ctx) {
    TableOut out(ctx, "GROUPS");
    for (const Hotel& h : ctx.hotels) {
        int i = 0;
        for (const Booking& b : h.bookings) {
            if (b.withoutGroup) continue;
            const Account& a = ctx.accounts[static_cast<size_t>(b.account)];
            const Contact& c = a.contacts.front();
            Totals t;
            for (const Night& n : b.nights) t.add(n);
            for (const Catering& k : b.catering) t.add(k);
            out.set("EVENT_NO", b.eventNo);
            out.set("LOCCODE", b.locCode);
            out.set("FILE_CODE", a.fileCode);
            out.set("ACCT_NAME", a.name);
            out.set("BOOK_NAME", b.name);
            out.set("CON1_FIRST", c.first);
            out.set("CON1_LAST", c.last);
            out.set("CON1_PHONE", c.phone);
            out.set("EMAIL", c.email);
            out.set("ADDR1", a.addr1);
            out.set("CITY", a.city);
            out.set("STATE", a.state);
            out.set("ZIP", a.zip);
            out.set("SALES_ID", b.salesId);
            out.set("SALES_ID2", b.salesId2);
            out.set("STATUS", std::string(schema::code(b.status)));
            out.set("CANCEL", b.cancelled ? "Y" : "N");
            if (b.cancelled) {
                out.set("CAN_CODE", "CXL");
                out.set("CAN_DATE", b.canDate);
            }
            out.set("SEGMENT", b.segment);
            out.set("ORIGIN", b.origin);
            out.set("BOOK_TYPE", b.bookTypeC ? "C" : "G");
            out.set("GRP_TYPE", b.groupTypeC ? "C" : "G");
            // The fifth emitted row of every hotel is written without a booking date.
            out.set("BOOK_DATE", i == 4 ? Value() : Value(b.bookDate));  // one booking without its date
            out.set("DEFDATE", b.defDate);
            out.set("ARR_DATE", b.arrival);
            out.set("DEP_DATE", b.departure);
            out.set("RM_BLOCK", t.rooms);
            out.set("EST_RM_REV", cents(t.gross));
            out.set("WASH_RMS", t.wash);
            out.set("NET_RM_REV", cents(t.net));
            out.set("PICK_UP", t.pickup);
            // Average actual rate per picked-up room; 20 rooms with 3000.00 actual give 150.00.
            // Zero pickup writes 0 instead of dividing by zero.
            out.set("PICK_ADR", t.pickup ? cents(t.actual / t.pickup) : 0.0);
            out.set("ACT_RM_REV", cents(t.actual));
            out.set("TOT_FD_REV", cents(t.food));
            out.set("TOT_BV_REV", cents(t.beverage));
            out.set("TOT_RMRENT", cents(t.rent));
            out.set("TOT_AVRENT", cents(t.av));
            out.set("ACT_FD_REV", cents(t.actFood));
            out.set("ACT_BV_REV", cents(t.actBeverage));
            out.set("ACT_RMRENT", cents(t.actRent));
            // Marked complete only when the booking arrived before today.
            out.set("BEO_COMPLETE", b.arrival < ctx.today ? "Y" : "N");
            if (h.number == 0 && i == 0) {  // AUTOID 0 with an empty key: the GUID fill leaves it
                out.set("AUTOID", int64_t{0});
                out.set("SGUID", std::string());
            }
            if (h.number == 0 && i == 1) out.set("SGUID", std::string("   "));
            out.emit();
            ++i;
        }
    }
}

// Column positions are looked up once, and every night's row is then set by index.
void writeDailyRooms(Context& ctx) {
    TableOut out(ctx, "DAILYRM");
    const int cLoc = out.at("LOCCODE"), cDay = out.at("TRANS_DATE"), cEvent = out.at("EVENT_NO"),
              cFile = out.at("FILE_CODE"), cStatus = out.at("STATUS"), cCancel = out.at("CANCEL"),
              cSid = out.at("SALES_ID"), cSeg = out.at("SEGMENT"), cRooms = out.at("ROOMS"),
              cGross = out.at("EST_RM_REV"), cWash = out.at("WASH_RMS"), cNet = out.at("NET_RM_REV"),
              cPick = out.at("PICK_UP"), cAct = out.at("ACT_RM_REV"), cSing = out.at("SING");
    // Each array lists its columns in Split order, so setSplit can fill them from positions 0 to
    // 3.
    const int occupancy[] = {cSing, out.at("MULTI"), out.at("TRIP"), out.at("QUAD")};
    const int net[] = {out.at("N_SING"), out.at("N_MULTI"), out.at("N_TRIP"), out.at("N_QUAD")};
    const int pick[] = {out.at("PICK_SG"), out.at("PICK_DB"), out.at("PICK_TR"), out.at("PICK_QD")};
    auto setSplit = [&](const int* cols, int rooms) {
        const Split s = split(rooms);
        out.set(cols[0], s.sing);
        out.set(cols[1], s.multi);
        out.set(cols[2], s.trip);
        out.set(cols[3], s.quad);
    };
    for (const Hotel& h : ctx.hotels) {
        for (const Booking& b : h.bookings) {
            const Account& a = ctx.accounts[static_cast<size_t>(b.account)];
            // A daily status override changes only the status written on the daily rows; the other
            // tables keep the booking's status code.
            const std::string status = b.dailyStatus.empty() ? std::string(schema::code(b.status)) : b.dailyStatus;
            for (const Night& n : b.nights) {
                out.set(cLoc, b.locCode);
                out.set(cDay, n.day);
                out.set(cEvent, b.eventNo);
                out.set(cFile, a.fileCode);
                out.set(cStatus, status);
                out.set(cCancel, b.cancelled ? "Y" : "N");
                out.set(cSid, b.salesId);
                out.set(cSeg, b.segment);
                // A night flagged without figures still gets a row with its key columns, but none
                // of its room or revenue columns are set.
                if (!n.nullValues) {
                    out.set(cRooms, n.rooms);
                    out.set(cGross, cents(n.rooms * n.rate));
                    out.set(cWash, n.wash);
                    out.set(cNet, cents(n.wash * n.rate));
                    out.set(cPick, n.pickup);
                    out.set(cAct, cents(n.pickup * n.rate));
                    setSplit(occupancy, n.rooms);
                    setSplit(net, n.wash);
                    setSplit(pick, n.pickup);
                }
                out.emit();
            }
        }
    }
}

// One row per catering day. The actual columns repeat the forecast amounts on days marked actual
// and hold 0 otherwise.
void writeDailyCatering(Context& ctx) {
    TableOut out(ctx, "DAILYFB");
    for (const Hotel& h : ctx.hotels) {
        for (const Booking& b : h.bookings) {
            for (const Catering& c : b.catering) {
                out.set("LOCCODE", b.locCode);
                out.set("DATE", c.day);
                out.set("EVENT_NO", b.eventNo);
                out.set("STATUS", std::string(schema::code(b.status)));
                out.set("CANCEL", b.cancelled ? "Y" : "N");
                out.set("BOOK_TYPE", b.bookTypeC ? "C" : "G");
                out.set("FOOD_REV", c.food);
                out.set("BEV_REV", c.beverage);
                out.set("RENT_REV", c.rent);
                out.set("AV_REV", c.av);
                out.set("OTHER_REV", c.other);
                out.set("AFOOD_REV", c.actual ? c.food : 0.0);
                out.set("ABEV_REV", c.actual ? c.beverage : 0.0);
                out.set("ARENT_REV", c.actual ? c.rent : 0.0);
                out.emit();
            }
        }
    }
}

// New business when booked ("R" for re-booked business), a status change when
// it turned definite, and the reversal when it was cancelled; one row per stay month.
void writeChangeLog(Context& ctx) {
    TableOut out(ctx, "CHG_LOG");
    // Writes one log row. The month key is split into a two-digit MONTH and a YEAR, and every
    // amount is multiplied by `sign`, so -1 turns a row into a reversal.
    auto emit = [&](const Booking& b, Date when, const char* kind, BookingStatus status, bool cancel, int month,
                    const Totals& t, double sign) {
        char mm[16];
        std::snprintf(mm, sizeof mm, "%02d", month % 100);
        out.set("LOCCODE", b.locCode);
        out.set("TRANS_DATE", when);
        out.set("TRANS_ID", kind);
        out.set("STATUS", std::string(schema::code(status)));
        out.set("CANCEL", cancel ? "Y" : "N");
        out.set("MONTH", std::string(mm));
        out.set("YEAR", std::to_string(month / 100));
        out.set("RM_BLOCK", static_cast<int>(sign * t.rooms));
        out.set("WASH_RMS", static_cast<int>(sign * t.wash));
        out.set("EST_RM_REV", cents(sign * t.gross));
        out.set("NET_RM_REV", cents(sign * t.net));
        out.set("FOOD_REV", cents(sign * t.food));
        out.set("BEV_REV", cents(sign * t.beverage));
        out.set("RM_RENT", cents(sign * t.rent));
        out.set("AV_RENT", cents(sign * t.av));
        out.set("OTH_REV", cents(sign * t.other));
        out.set("SALES_ID", b.salesId);
        out.set("SALES_ID2", b.salesId2);
        out.emit();
    };
    // All zeros, so the "D" rows record only the move to definite and carry no amounts.
    const Totals none;
    for (const Hotel& h : ctx.hotels) {
        for (const Booking& b : h.bookings) {
            const auto months = totalsByMonth(b);
            for (const auto& [month, t] : months)
                emit(b, b.bookDate, b.rebooked ? "R" : "N", b.statusAt(b.bookDate), false, month, t, 1);
            // Written only when the booking turned definite after the day it was booked. Bookings
            // that were definite from their booking day get no "D" rows.
            if (b.status == BookingStatus::Definite && b.defDate > b.bookDate)
                for (const auto& [month, t] : months) emit(b, b.defDate, "D", BookingStatus::Definite, false, month, none, 1);
            if (b.cancelled)
                for (const auto& [month, t] : months) emit(b, b.canDate, "C", b.statusAt(b.canDate), true, month, t, -1);
        }
    }
}

// The calendar holds every night from a year back to eighteen months ahead,
// with the counters the authorised-rooms rebuild would give it.
void writeAuthorisedRooms(Context& ctx) {
    // A single stream serves every hotel, so each base count depends on the order of the hotels.
    Rng rng = ctx.rng("auth_tot");
    // Prospect bookings are counted only when this misc2 flag is set. Cancelled bookings are never
    // counted.
    const bool countProspects = schema::codes::misc2Flag(ctx.db.misc2, schema::codes::kMisc2CountProspects);
    const Date first = ctx.day(-365);
    // Covers offsets -365 to +539, which is 905 nights. Booking nights that run past the last day,
    // because stays can extend beyond the latest arrival, fall outside and are skipped.
    const int days = 365 + 540;
    TableOut out(ctx, "AUTH_TOT");
    for (const Hotel& h : ctx.hotels) {
        struct Day {
            int book = 0, sg = 0, db = 0, net = 0, pick = 0, pickSg = 0, pickDb = 0;
        };
        std::vector<Day> cal(static_cast<size_t>(days));
        for (const Booking& b : h.bookings) {
            if (b.cancelled || (b.status == BookingStatus::Prospect && !countProspects)) continue;
            for (const Night& n : b.nights) {
                const int k = n.day - first;
                if (k < 0 || k >= days || n.nullValues) continue;
                Day& d = cal[static_cast<size_t>(k)];
                // Each count is split and summed back, which gives the count again because doubles
                // take the remainder. The "db" counters take doubles, triples and quads together.
                const Split g = split(n.rooms), w = split(n.wash), p = split(n.pickup);
                d.book += g.sing + g.multi + g.trip + g.quad;
                d.sg += g.sing;
                d.db += g.multi + g.trip + g.quad;
                d.net += w.sing + w.multi + w.trip + w.quad;
                d.pick += p.sing + p.multi + p.trip + p.quad;
                d.pickSg += p.sing;
                d.pickDb += p.multi + p.trip + p.quad;
            }
        }
        // One base per hotel; nights with a dayOfWeek of 5 or more get 20 rooms on top.
        const int base = rng.between(60, 150);
        for (int k = 0; k < days; ++k) {
            const Date night = first.addDays(k);
            const Day& d = cal[static_cast<size_t>(k)];
            out.set("LOCCODE", h.info.code);
            out.set("BLK_DATE", night);
            out.set("AUTH_RMS", base + (night.dayOfWeek() >= 5 ? 20 : 0));
            out.set("BOOK_RMS", d.book);
            out.set("BOOK_SG", d.sg);
            out.set("BOOK_DB", d.db);
            out.set("NET_RMS", d.net);
            out.set("PICK_RMS", d.pick);
            out.set("PICK_SG", d.pickSg);
            out.set("PICK_DB", d.pickDb);
            out.emit();
        }
    }
}

// Lost inquiries; a few codes carry stray blanks, which the lost-business check trims.
void writeLostBusiness(Context& ctx) {
    Rng rng = ctx.rng("lostbus");
    const auto& codes = lostCodes();
    TableOut out(ctx, "LOSTBUS");
    for (const Hotel& h : ctx.hotels) {
        // At least three lost inquiries per hotel, otherwise one for every eight planned bookings;
        // 200 planned bookings give 25.
        const int count = std::max(3, static_cast<int>(h.plannedBookings) / 8);
        for (int i = 0; i < count; ++i) {
            const Account& a = ctx.accounts[static_cast<size_t>(rng.below(static_cast<int>(ctx.accounts.size())))];
            const Contact& c = a.contacts.front();
            // Lost within the last 700 days, for an arrival 20 to 300 days after the loss.
            const Date lostOn = ctx.day(-rng.below(700));
            const Date arrival = lostOn.addDays(rng.between(20, 300));
            const int nights = rng.between(1, 4);
            const int rooms = rng.between(10, 120);
            const double adr = rng.money(119, 249);
            out.set("LOCCODE", h.info.code);
            out.set("LOCN", "MAIN");
            out.set("FILE_CODE", a.fileCode);
            // Every fourth row (i = 0, 4, 8 and so on) is tied to a planned booking, cycling
            // through them by index.
            if (i % 4 == 0 && !h.bookings.empty())
                out.set("EVENT_NO", h.bookings[static_cast<size_t>(i) % h.plannedBookings].eventNo);
            out.set("DATE", lostOn);
            out.set("ARR_DATE", arrival);
            out.set("DEP_DATE", arrival.addDays(nights));
            out.set("ACCT_NAME", a.name);
            // Address, city and phone are cut to 30, 20 and 15 characters.
            out.set("ADDR1", a.addr1.substr(0, 30));
            out.set("CITY", a.city.substr(0, 20));
            out.set("STATE", a.state);
            out.set("ZIP", a.zip);
            out.set("C_SAL", c.sal);
            out.set("C_FIRST", c.first);
            out.set("C_LAST", c.last);
            out.set("C_TITLE", c.title);
            out.set("PHONE", c.phone.substr(0, 15));
            out.set("SALES_ID", a.salesId);
            out.set("ROOMS", rooms);
            out.set("ADR", adr);
            out.set("RM_REV", cents(rooms * adr));
            out.set("FOOD_REV", rng.money(0, 8000));
            out.set("BEV_REV", rng.money(0, 3000));
            out.set("RM_RENT", rng.money(0, 2000));
            const std::string code = rng.pick(codes).code;
            // The second row's lost code and the third row's trace code get a leading blank.
            out.set("LOST_CODE", i == 1 ? " " + code : code);
            out.set("TRACE", lostOn.addDays(90));
            out.set("TRACE_CODE", i == 2 ? std::string(" FU") : std::string("FU"));
            out.set("CALL_TYPE", "TEL");
            out.set("EMAIL", c.email);
            out.set("COUNTRY", "USA");
            out.emit();
        }
    }
}

}  // namespace

// Each hotel is planned before its extra bookings, so plannedBookings counts only the planned
// ones. Short segments come last, so they can reach the extra bookings as well.
void planBookings(Context& ctx) {
    for (Hotel& h : ctx.hotels) {
        planHotelBookings(ctx, h);
        planExtraBookings(ctx, h);
        giveShortSegments(ctx, h);
    }
}

void writeBookingTables(Context& ctx) {
    writeGroups(ctx);
    writeDailyRooms(ctx);
    writeDailyCatering(ctx);
    writeChangeLog(ctx);
    writeAuthorisedRooms(ctx);
    writeLostBusiness(ctx);
}

// Transient stays day by day over two years, and the picked-up nights of the
// definite bookings as group actuals, credited to the accounts' numbers.
void writeTracking(Context& ctx) {
    // Indexes of the accounts that have a corporate number. Only these accounts receive transient
    // stays.
    std::vector<int> withNumber;
    for (size_t i = 0; i < ctx.accounts.size(); ++i)
        if (!ctx.accounts[i].corpNo.empty()) withNumber.push_back(static_cast<int>(i));
    const Date first = ctx.day(-730);
    const Date yearStart = ctx.yearStart();
    TableOut out(ctx, "SALES");
    const int cLoc = out.at("LOCCODE"), cCorp = out.at("CORP_NO"), cDate = out.at("DATE"), cRooms = out.at("ROOMS"),
              cRev = out.at("RMREV"), cRate = out.at("RATE"), cSid = out.at("SALES_ID"), cSeg = out.at("SEGMENT"),
              cType = out.at("SEG_TYPE");
    // Emits one row and credits it to the account. The latest day wins the "last booking" fields,
    // and on a tie the row recorded later replaces the earlier one; rooms and revenue count toward
    // year to date only from the year start.
    auto record = [&](const Hotel& h, Account& a, const std::string& corpNo, Date day, int rooms, double rate,
                      const std::string& sid, const std::string& segment, schema::SegmentType type) {
        const double revenue = cents(rooms * rate);
        out.set(cLoc, h.info.code);
        out.set(cCorp, corpNo);
        out.set(cDate, day);
        out.set(cRooms, rooms);
        out.set(cRev, revenue);
        out.set(cRate, rate);
        out.set(cSid, sid);
        out.set(cSeg, segment);
        out.set(cType, std::string(schema::code(type)));
        out.emit();
        if (a.lastBook.isNull() || a.lastBook <= day) {
            a.lastBook = day;
            a.lastRooms = rooms;
            a.lastRevenue = revenue;
        }
        if (day >= yearStart) {
            a.ytdRooms += rooms;
            a.ytdRevenue = cents(a.ytdRevenue + revenue);
        }
    };
    for (const Hotel& h : ctx.hotels) {
        Rng rng = ctx.rng("sales:" + h.info.code);
        // Picked-up nights are bucketed by day within the 730-day window, so group and transient
        // rows come out in date order.
        std::vector<std::vector<std::pair<const Booking*, const Night*>>> groupNights(730);
        int groupRows = 0;
        for (size_t i = 0; i < h.bookings.size(); ++i)
            for (const Night& n : h.bookings[i].nights) {
                const int k = n.day - first;
                if (n.pickup > 0 && k >= 0 && k < 730 && !n.nullValues) {
                    groupNights[static_cast<size_t>(k)].push_back({&h.bookings[i], &n});
                    // Only nights of planned bookings reduce the transient target, so extra
                    // bookings add group rows without displacing transient ones.
                    groupRows += i < h.plannedBookings;  // the transient share follows the planned spread
                }
            }
        // The transient row target is the tracking scale minus the planned group rows, never below
        // zero.
        const int transient = std::max(0, ctx.scale.tracking - groupRows);
        int made = 0;
        for (int k = 0; k < 730; ++k) {
            const Date day = first.addDays(k);
            for (auto [b, n] : groupNights[static_cast<size_t>(k)]) {
                Account& a = ctx.accounts[static_cast<size_t>(b->account)];
                record(h, a, a.corpNo, day, n->pickup, n->rate, b->salesId, b->segment, schema::SegmentType::Group);
            }
            // The cumulative target by day k is transient·(k+1)/730, minus what is already made,
            // so the rows spread evenly and total exactly `transient` on the last day. With 1000,
            // days 0, 1 and 2 get 1, 1 and 2 rows. The 64-bit product keeps transient·730 from
            // overflowing.
            const int stays = static_cast<int>(static_cast<int64_t>(transient) * (k + 1) / 730) - made;
            for (int r = 0; r < stays && !withNumber.empty(); ++r, ++made) {
                const int pick = withNumber[static_cast<size_t>(rng.below(static_cast<int>(withNumber.size())))];
                Account& a = ctx.accounts[static_cast<size_t>(pick)];
                // Accounts with a second number book 30 percent of their stays under it.
                const std::string& corp = !a.corpNo2.empty() && rng.chance(0.3) ? a.corpNo2 : a.corpNo;
                record(h, a, corp, day, rng.between(1, 12), rng.money(89, 229), a.salesId, a.segment,
                       ctx.segmentType(a.segment));
            }
        }
    }

    // Stays the tracking reports single out: the second hotel of a database
    // books accounts under their CORP_NO2, the shared key-account number, and
    // stays already keyed for the weeks ahead.
    for (const Hotel& h : ctx.hotels) {
        Rng rng = ctx.rng("sales-extra:" + h.info.code);
        auto stay = [&](Account& a, const std::string& corp, Date day) {
            record(h, a, corp, day, rng.between(2, 20), rng.money(99, 219), a.salesId, a.segment,
                   ctx.segmentType(a.segment));
        };
        // Only hotel number 1 gets these rows: four stays for each account with a second number,
        // on days from a year before the year start up to today.
        if (h.number == 1)
            for (Account& a : ctx.accounts)
                if (!a.corpNo2.empty())
                    for (int k = 0; k < 4; ++k) stay(a, a.corpNo2, yearStart.addDays(rng.between(-365, ctx.today - yearStart)));
        // Each hotel books six stays for the first shared key account, so that list must not be
        // empty.
        Account& key = ctx.sharedKeyAccounts.front();
        for (int k = 0; k < 6; ++k) stay(key, key.corpNo, yearStart.addDays(rng.between(-365, ctx.today - yearStart)));
        // Three stays 3 to 60 days ahead of today, cycling through the numbered accounts if there
        // are fewer than three. They also move the last-booking fields and year-to-date totals of
        // those accounts.
        for (int k = 0; k < 3 && !withNumber.empty(); ++k) {
            Account& a = ctx.accounts[static_cast<size_t>(withNumber[static_cast<size_t>(k) % withNumber.size()])];
            stay(a, a.corpNo, ctx.day(rng.between(3, 60)));
        }
    }
}

}  // namespace sample
