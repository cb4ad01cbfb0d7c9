/*
 * Turns the per-hotel lines gathered for a pace report into the lines it prints, and sums those
 * lines over the hotels. HotelPace::settle first builds the shown, last-year-shown and
 * new-business lines from the status and change-log lines, then totals and rates every line.
 * CompanyPace::add then takes each settled hotel column by column, total column included.
 * CompanyPace::settle only recomputes rates, because the company's total columns already arrive as
 * sums of the hotels' totals.
 */
#include "reports/pace/pace_figures.h"

#include <algorithm>

namespace reports::pace {

void PaceLine::add(const PaceLine& other) {
    // Only columns 1 up to the smaller width are summed, and column 0 is never touched. Any
    // columns past the smaller width are left out.
    const int w = std::min(width(), other.width());
    for (int c = 1; c <= w; ++c) add(c, other.rooms[c], other.revenue[c]);
}

void PaceLine::total() {
    const int w = width();
    // A default-constructed line has width -1 and a one-slot line has width 0; both are left as
    // they are.
    if (w < 1) return;
    int64_t r = 0;
    double rev = 0;
    // Sums every column before the total, so a new-business line's extra column past the report
    // year counts in its total. For example, 10 and 5 rooms in columns 1 and 2 of a width-3 line
    // give 15 in column 3.
    for (int c = 1; c < w; ++c) {
        r += rooms[c];
        rev += revenue[c];
    }
    // The total column is overwritten rather than added to, so calling total twice gives the same
    // result.
    rooms[w] = r;
    revenue[w] = rev;
}

void PaceLine::rates() {
    // A rate is computed only when both rooms and revenue are above zero. For example, 1200.0 over
    // 12 rooms gives 100.0, but -50.0 over 2 rooms gives 0.
    for (int c = 1; c <= width(); ++c)
        rate[c] = rooms[c] > 0 && revenue[c] > 0 ? revenue[c] / static_cast<double>(rooms[c]) : 0.0;
}

PaceLine StatusLines::shown(bool definitesOnly) const {
    // Starts from a copy of the definites, so the stored status lines stay unchanged; prospects
    // never enter.
    PaceLine out = definite;
    if (!definitesOnly) out.add(tentative);
    return out;
}

// Only an exactly empty string is replaced; a region made of spaces passes through unchanged.
std::string reportedRegion(const std::string& region) { return region.empty() ? std::string("01") : region; }

HotelPace::HotelPace(const PaceShape& shape, HotelIdentity identity)
    : hotel(std::move(identity)),
      onBooks(shape.width),
      lastYear(shape.width),
      budget(shape.width),
      newBooked(shape.newBusinessWidth),
      newCancelled(shape.newBusinessWidth),
      newRebooked(shape.newBusinessWidth),
      lastYearActual(shape.width),
      shown(shape.width),
      lastYearShown(shape.width),
      newBusiness(shape.newBusinessWidth) {
    // The region is normalised once here, so page breaks and region captions compare and print the
    // reported value.
    hotel.region = reportedRegion(hotel.region);
}

void HotelPace::settle(bool definitesOnly) {
    shown = onBooks.shown(definitesOnly);
    lastYearShown = lastYear.shown(definitesOnly);
    // The three change-log kinds are summed column by column, so newBusiness carries whatever
    // signs those lines hold.
    newBusiness = newBooked;
    newBusiness.add(newCancelled);
    newBusiness.add(newRebooked);
    // The shown lines are built above, before this loop, so their totals are recomputed here too.
    // Totals run before rates so that each total column's rate uses the freshly summed rooms and
    // revenue.
    for (PaceLine* l : {&onBooks.definite, &onBooks.tentative, &lastYear.definite, &lastYear.tentative, &shown,
                        &lastYearShown, &budget, &newBooked, &newCancelled, &newRebooked, &newBusiness,
                        &lastYearActual}) {
        l->total();
        l->rates();
    }
}

CompanyPace::CompanyPace(const PaceShape& shape)
    : onBooks(shape.width),
      budget(shape.width),
      comparable(shape.width),
      lastYear(shape.width),
      newBusiness(shape.newBusinessWidth),
      lastYearActual(shape.width) {}

// hasLastYear reads the total of lastYearShown, so a hotel added before it is settled has a zero
// total and is left out of comparable and lastYear.
void CompanyPace::add(const HotelPace& h) {
    ++hotelsProcessed;
    onBooks.add(h.shown);
    budget.add(h.budget);
    newBusiness.add(h.newBusiness);
    lastYearActual.add(h.lastYearActual);
    // Only hotels with last-year rooms feed comparable and lastYear, so these two lines compare
    // the same set of hotels.
    if (h.hasLastYear()) {
        ++hotelsWithLastYear;
        comparable.add(h.shown);
        lastYear.add(h.lastYearShown);
    }
}

void CompanyPace::settle() {
    // Rates only: a summed total column is already right, but a rate has to be revenue over rooms,
    // not a sum of the hotels' rates.
    for (PaceLine* l : {&onBooks, &budget, &comparable, &lastYear, &newBusiness, &lastYearActual}) l->rates();
}

}  // namespace reports::pace
