// Monthly pace snapshots for the two years before this month, each taken as
// the business stood on its posting day: bookings not yet made are left out,
// a booking counts with the status it had then, and cancellations made later
// do not show yet. This month is left for the pace check to take.

#include <array>
#include <cmath>
#include <cstdio>

#include "platform/core/text.h"
#include "reports/frame/schema/positions.h"
#include "tools/sample-data/context.h"

namespace sample {

namespace {

using schema::BookingStatus;
using schema::PaceMeasure;

// Snapshots go back this many months from this month. snapshotMonths counts down, so they come out
// oldest first.
constexpr int kSnapshotMonths = 24;

// One accumulator for a single status, gross or net, and pace month.
struct Cell {
    int64_t rooms = 0;
    int64_t cents = 0;  // revenue in cents, so sums stay exact
};

// Rounds to the nearest cent. For example, 3 rooms at 99.5 give 298.5, which is 29850 cents.
int64_t toCents(double v) { return static_cast<int64_t>(std::llround(v * 100)); }
// Gives the average rate per room rounded to whole cents: 29850 cents / 3 rooms = 9950, which is
// 99.50. It returns 0 when the revenue is not positive or there are no rooms.
double rateOf(const Cell& c) {
    return c.cents > 0 && c.rooms != 0 ? std::round(static_cast<double>(c.cents) / static_cast<double>(c.rooms)) / 100
                                       : 0.0;
}

// Pace month (1-based) of a day, for a snapshot month starting at `first`; 0 outside.
int paceMonth(Date first, Date day, int months) {
    // For first = 2023-03-01 and a day in 2024-01, m = 12 + 1 - 3 + 1 = 11. A day before first, or
    // one beyond `months`, gives 0.
    const int m = (day.year() - first.year()) * 12 + day.month() - first.month() + 1;
    return day < first || m > months ? 0 : m;
}

// The status value indexes the size-3 status dimension of the pace arrays.
int statusIndex(BookingStatus s) { return static_cast<int>(s); }

// For example, 7 becomes "07".
std::string twoDigits(int month) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d", month);
    return buf;
}

struct Snapshot {
    Date first;   // first day of the snapshot month
    Date posted;  // the day it was taken
};

std::vector<Snapshot> snapshotMonths(const Context& ctx, const Hotel& h, Rng& rng) {
    std::vector<Snapshot> out;
    const Date thisMonth = Date::fromYmd(ctx.today.year(), ctx.today.month(), 1);
    for (int back = kSnapshotMonths; back >= 1; --back) {
        const Date first = thisMonth.addMonths(-back);
        // One draw is made for every month, including skipped ones, so each hotel uses the shared
        // rng the same number of times.
        const Date posted = first.addDays(rng.below(4));
        // The most recent monthsWithoutSnapshots months are dropped. With 3, back values 3, 2 and
        // 1 are skipped, leaving 21 snapshots.
        if (back > h.info.monthsWithoutSnapshots) out.push_back({first, posted});
    }
    return out;
}

// These are the key columns shared by all three tables. Every emitted row sets them again.
void setHead(TableOut& out, const Hotel& h, const Snapshot& s) {
    out.set("LOCCODE", h.info.code);
    out.set("MONTH", twoDigits(s.first.month()));
    out.set("YEAR", std::to_string(s.first.year()));
    out.set("POSTED_ON", s.posted);
}

// Rooms and revenue on the books at a snapshot, gross and net, by status and
// pace month; PACERMS2 also keeps the cancelled bookings apart.
struct RoomPace {
    // The g index is 0 for gross and 1 for net, matching kGrossNet. Month slot 0 stays unused
    // because paceMonth is 1-based.
    std::array<std::array<std::array<Cell, schema::kPaceRmsMonths + 1>, 3>, 2> rms{};  // [net][status][month]
    std::array<std::array<std::array<std::array<Cell, schema::kPaceRms2Months + 1>, 3>, 2>, 2> rms2{};  // [cancelled]...
};

RoomPace roomPace(const Context& ctx, const Hotel& h, const Snapshot& s) {
    // Group type C is excluded only when the database has the setting and it is yes.
    const bool excludeC = ctx.db.hasExcludeCon && schema::codes::isYes(ctx.db.excludeCon);
    RoomPace p;
    for (const Booking& b : h.bookings) {
        // Bookings made after the posting day are left out, as are those with a daily status.
        if (!b.bookedBy(s.posted) || !b.dailyStatus.empty()) continue;
        const bool cancelled = b.cancelledBy(s.posted);
        const int st = statusIndex(b.statusAt(s.posted));
        // PACERMS takes only bookings that are not cancelled at the posting day, and it also drops
        // group type C when excludeC is set.
        const bool inRms = !cancelled && !(excludeC && b.groupTypeC);
        for (const Night& n : b.nights) {
            if (n.nullValues) continue;
            // Months are counted up to PACERMS2's limit. PACERMS takes only those up to its own
            // limit, below.
            const int m = paceMonth(s.first, n.day, schema::kPaceRms2Months);
            if (m == 0) continue;
            // Gross uses rooms and net uses wash, both at the night's rate. Each is rounded to
            // cents once, so both tables add the same cents.
            const Cell add[2] = {{n.rooms, toCents(n.rooms * n.rate)}, {n.wash, toCents(n.wash * n.rate)}};
            for (int g = 0; g < 2; ++g) {
                Cell& c2 = p.rms2[cancelled][g][st][m];
                c2.rooms += add[g].rooms;
                c2.cents += add[g].cents;
                if (inRms && m <= schema::kPaceRmsMonths) {
                    Cell& c = p.rms[g][st][m];
                    c.rooms += add[g].rooms;
                    c.cents += add[g].cents;
                }
            }
        }
    }
    return p;
}

const char* kGrossNet[] = {"GROSS", "NET"};

template <class ColumnName>
void setCell(TableOut& out, const Cell& c, ColumnName name) {
    out.set(name(PaceMeasure::Rooms), c.rooms);
    out.set(name(PaceMeasure::Revenue), static_cast<double>(c.cents) / 100);
    out.set(name(PaceMeasure::Rate), rateOf(c));
}

void writePaceRms(Context& ctx, const std::vector<std::vector<Snapshot>>& snaps) {
    TableOut out(ctx, "PACERMS");
    for (size_t hi = 0; hi < ctx.hotels.size(); ++hi)
        for (const Snapshot& s : snaps[hi]) {
            // The pace is computed per snapshot. writePaceRms2 computes it again for the same
            // snapshot.
            const RoomPace p = roomPace(ctx, ctx.hotels[hi], s);
            for (int g = 0; g < 2; ++g) {
                setHead(out, ctx.hotels[hi], s);
                // Each snapshot gets two rows, gross then net, and each row carries every status
                // and month as columns.
                out.set("GROSS_NET", kGrossNet[g]);
                for (BookingStatus st : schema::kBookingStatuses)
                    for (int m = 1; m <= schema::kPaceRmsMonths; ++m)
                        setCell(out, p.rms[g][statusIndex(st)][m],
                                [&](PaceMeasure x) { return schema::paceRmsColumn(st, m, x); });
                out.emit();
            }
        }
}

// Twelve rows a snapshot: gross then net by status, not cancelled; then the same cancelled.
void writePaceRms2(Context& ctx, const std::vector<std::vector<Snapshot>>& snaps) {
    TableOut out(ctx, "PACERMS2");
    for (size_t hi = 0; hi < ctx.hotels.size(); ++hi)
        for (const Snapshot& s : snaps[hi]) {
            const RoomPace p = roomPace(ctx, ctx.hotels[hi], s);
            for (int cancelled = 0; cancelled < 2; ++cancelled)
                for (int g = 0; g < 2; ++g)
                    for (BookingStatus st : schema::kBookingStatuses) {
                        setHead(out, ctx.hotels[hi], s);
                        out.set("GROSS_NET", kGrossNet[g]);
                        out.set("STATUS", std::string(schema::word(st)));
                        out.set("CANCEL", cancelled ? "Y" : "N");
                        for (int m = 1; m <= schema::kPaceRms2Months; ++m)
                            setCell(out, p.rms2[cancelled][g][statusIndex(st)][m],
                                    [&](PaceMeasure x) { return schema::paceRms2Column(m, x); });
                        out.emit();
                    }
        }
}

// Per snapshot, catering from bookings that are uncancelled and have no daily status is summed in
// cents by booking type, status, pace month and kind.
void writeCatering(const Hotel& h, const std::vector<Snapshot>& snaps, TableOut& out) {
    constexpr int kKinds = schema::kCateringKinds;
    for (const Snapshot& s : snaps) {
        // [type C][status][month][kind] in cents
        std::array<std::array<std::array<std::array<int64_t, kKinds>, 25>, 3>, 2> sum{};
        for (const Booking& b : h.bookings) {
            if (!b.bookedBy(s.posted) || b.cancelledBy(s.posted) || !b.dailyStatus.empty()) continue;
            const int st = statusIndex(b.statusAt(s.posted));
            for (const Catering& c : b.catering) {
                const int m = paceMonth(s.first, c.day, schema::kPaceFbMonths);
                if (m == 0) continue;
                const double kinds[kKinds] = {c.food, c.beverage, c.rent, c.av, c.other};
                // A type-C booking goes to slot 0 and is written as REV_TYPE "C". Every other
                // booking goes to slot 1 and is written as "B".
                for (int k = 0; k < kKinds; ++k) sum[b.bookTypeC ? 0 : 1][st][m][k] += toCents(kinds[k]);
            }
        }
        for (int type = 0; type < 2; ++type)
            for (BookingStatus st : schema::kBookingStatuses) {
                setHead(out, h, s);
                out.set("STATUS", std::string(schema::code(st)));
                out.set("REV_TYPE", type == 0 ? "C" : "B");
                for (int m = 1; m <= schema::kPaceFbMonths; ++m)
                    for (int k = 0; k < kKinds; ++k)
                        out.set(schema::paceFbColumn(m, static_cast<schema::CateringRevenue>(k)),
                                core::roundHalfEven(static_cast<double>(sum[type][statusIndex(st)][m][k]) / 100));
                out.emit();
            }
    }
}

}  // namespace

void writeSnapshots(Context& ctx) {
    // Posting days for all hotels come from one rng before any table is written, so the three
    // tables share the same snapshots.
    Rng rng = ctx.rng("snapshots");
    std::vector<std::vector<Snapshot>> snaps;
    for (const Hotel& h : ctx.hotels) snaps.push_back(snapshotMonths(ctx, h, rng));
    writePaceRms(ctx, snaps);
    writePaceRms2(ctx, snaps);
    // One PACEFB table receives the rows of every hotel in turn.
    TableOut fb(ctx, "PACEFB");
    for (size_t hi = 0; hi < ctx.hotels.size(); ++hi) writeCatering(ctx.hotels[hi], snaps[hi], fb);
}

}  // namespace sample
