// Bookings beyond the planned spread, each from its own random stream so the
// planned ones stay as they are: last year's history back to 1 January, one
// sure actual in every month of last year, and the awkward cases the pace
// reports must get right.

#include <algorithm>

#include "tools/sample-data/context.h"
#include "tools/sample-data/reference_data.h"

namespace sample {

namespace {

using schema::BookingStatus;

// Arrivals of the planned bookings run from a year back to 540 days ahead.
constexpr int kPlannedFirstDay = -365;
constexpr int kPlannedSpanDays = 365 + 540 + 1;

// Event numbers: planned 100001.., history 400001.., sure actuals 460001..,
// awkward cases 470001..; the second hotel of a database adds 500000.
constexpr int kHistoryEvents = 400001;
constexpr int kMonthlyEvents = 460001;
constexpr int kAwkwardEvents = 470001;

// A definite booking of `stay` nights booked `lead` days before it arrives.
Booking definite(const Context& ctx, const Hotel& h, Rng& rng, int eventNo, Date arrival, int lead) {
    Booking b;
    b.eventNo = eventNumber(eventNo + h.number * 500000);
    b.locCode = h.info.code;
    b.account = rng.below(static_cast<int>(ctx.accounts.size()));
    const Account& a = ctx.accounts[static_cast<size_t>(b.account)];
    b.name = a.name.empty() ? "Walk-in" : a.name;
    b.name.append(" ").append(rng.pick(names::kGroupEvent));
    b.salesId = a.salesId;
    b.segment = rng.pick(ctx.segmentCodes(schema::SegmentType::Group));
    b.origin = rng.pick(origins()).code;
    b.arrival = arrival;
    b.bookDate = std::min(ctx.today, arrival.addDays(-lead));
    b.status = BookingStatus::Definite;
    b.defDate = b.bookDate.addDays((std::min(ctx.today, arrival) - b.bookDate) / 3);
    return b;
}

void addStay(const Context& ctx, Hotel& h, Rng& rng, Booking b, int stay) {
    b.departure = b.arrival.addDays(stay);
    fillNights(ctx, b, rng, stay, 0, false);
    h.bookings.push_back(std::move(b));
}

// As many room nights a day as the planned bookings have, from 1 January of
// last year to where the planned arrivals start.
void planHistory(const Context& ctx, Hotel& h) {
    Rng rng = ctx.rng("history:" + h.info.code);
    const int firstDay = ctx.yearStart(-1) - ctx.today;
    const int lastDay = kPlannedFirstDay - 1;
    if (firstDay > lastDay) return;
    const int target = static_cast<int>(static_cast<int64_t>(ctx.scale.roomNights) * (lastDay - firstDay + 1) /
                                        kPlannedSpanDays);
    int nights = 0;
    for (int i = 0; nights < target; ++i) {
        Booking b = drawBooking(ctx, h, rng, kHistoryEvents + h.number * 500000 + i, firstDay, lastDay,
                                target - nights, i, false);
        nights += static_cast<int>(b.nights.size());
        h.bookings.push_back(std::move(b));
    }
}

// A definite, picked-up stay in the middle of every month of last year.
void planMonthlyActuals(const Context& ctx, Hotel& h) {
    Rng rng = ctx.rng("monthly-actuals:" + h.info.code);
    const int year = ctx.today.year() - 1;
    for (int m = 1; m <= 12; ++m) {
        Booking b = definite(ctx, h, rng, kMonthlyEvents + m, Date::fromYmd(year, m, 12), 90);
        settleBookingDay(ctx, b, b.bookDate, 90);
        addStay(ctx, h, rng, std::move(b), 2);
    }
}

// Eight nights from the 26th cross both a month's end and a period ending on
// the 27th: cancelled early, cancelled late, and status "X"; then two stays
// whose nights have no GROUPS row.
void planAwkward(const Context& ctx, Hotel& h) {
    Rng rng = ctx.rng("awkward:" + h.info.code);
    const Date thisMonth = Date::fromYmd(ctx.today.year(), ctx.today.month(), 1);
    const Date months[] = {Date::fromYmd(ctx.today.year() - 1, 6, 1), Date::fromYmd(ctx.today.year() - 1, 12, 1),
                           thisMonth.addMonths(2)};
    int k = kAwkwardEvents;
    for (const Date& month : months) {
        const Date arrival = Date::fromYmd(month.year(), month.month(), 26);
        for (int kind = 0; kind < 3; ++kind) {
            Booking b = definite(ctx, h, rng, k++, arrival, 150);
            const int known = std::min(ctx.today, arrival) - b.bookDate;
            if (kind < 2) {
                b.cancelled = true;
                b.canDate = b.bookDate.addDays(kind == 0 ? std::min(5, known) : known * 2 / 3);
            } else {
                b.dailyStatus.push_back('X');  // a status the readers do not know
            }
            addStay(ctx, h, rng, std::move(b), 8);
        }
    }
    for (const Date& arrival : {Date::fromYmd(ctx.today.year() - 1, 3, 15), ctx.day(40)}) {
        Booking b = definite(ctx, h, rng, k++, arrival, 60);
        b.withoutGroup = true;
        addStay(ctx, h, rng, std::move(b), 3);
    }
}

}  // namespace

void planExtraBookings(Context& ctx, Hotel& h) {
    planHistory(ctx, h);
    planMonthlyActuals(ctx, h);
    planAwkward(ctx, h);
}

}  // namespace sample
