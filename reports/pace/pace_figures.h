#pragma once
// The figures every pace report gathers per hotel and for the company.
//
// A PaceLine is one rooms / revenue / rate triple by report column, 1-based:
// columns 1..months are the report months, the last column is the total (the
// sum of every column before it; the new-business lines carry one column more,
// business past the report year, which counts in their total only). The
// 18-month reports use 18 months + total 19; the twelve-month reports 12 + 13,
// new business 13 + 14.
//
//   PaceShape shape = PaceShape::accounting18();
//   HotelPace h(shape, hotel);
//   h.onBooks.definite.add(3, 12, 1200.0);     // ... gathered by pace_counting.h
//   h.settle(shape, definitesOnly);            // shown lines, totals, rates
//   company.add(h);                            // after every hotel
//   company.settle();

#include <cstdint>
#include <string>
#include <vector>

namespace reports::pace {

struct PaceLine {
    PaceLine() = default;
    // Columns 1..width; width is the total column.
    explicit PaceLine(int width) : rooms(width + 1), revenue(width + 1), rate(width + 1) {}

    std::vector<int64_t> rooms;
    std::vector<double> revenue;
    std::vector<double> rate;

    int width() const { return static_cast<int>(rooms.size()) - 1; }
    void add(int column, int64_t r, double rev) {
        rooms.at(column) += r;
        revenue.at(column) += rev;
    }
    void set(int column, int64_t r, double rev) {
        rooms.at(column) = r;
        revenue.at(column) = rev;
    }
    // Column by column, over the common width.
    void add(const PaceLine& other);
    // The last column := the sum of all columns before it.
    void total();
    // rate := revenue / rooms where both are above 0, else 0, for every column.
    void rates();
    int64_t totalRooms() const { return rooms.empty() ? 0 : rooms.back(); }
};

// The two statuses a pace report shows (prospects are gathered, never shown).
struct StatusLines {
    explicit StatusLines(int width = 0) : definite(width), tentative(width), prospect(width) {}
    PaceLine definite, tentative, prospect;
    // Definites, plus tentatives unless `definitesOnly`.
    PaceLine shown(bool definitesOnly) const;
};

// The widths of one report's lines.
struct PaceShape {
    int months = 18;            // report months, columns 1..months
    int width = 19;             // total column of the on-the-books, budget and last-year lines
    int newBusinessWidth = 19;  // total column of the new-business lines
    static PaceShape accounting18() { return {18, 19, 19}; }
    static PaceShape calendar12() { return {12, 13, 14}; }
};

// The hotel-list values a report keeps for a row.
struct HotelIdentity {
    std::string code, name, region, sortOrder;
};

// Region text of a row: an empty region is reported as region "01".
std::string reportedRegion(const std::string& region);

struct HotelPace {
    HotelPace(const PaceShape& shape, HotelIdentity identity);

    HotelIdentity hotel;
    // "N": last year read from a stored snapshot; "Y": calculated or missing;
    // "": the hotel was not read.
    std::string lastYearMark;

    StatusLines onBooks;    // this year by status
    StatusLines lastYear;   // same time last year by status
    PaceLine budget;
    PaceLine newBooked, newCancelled, newRebooked;  // change-log kinds
    PaceLine lastYearActual;                        // last year's pick-up (twelve-month variant)

    // Filled by settle():
    PaceLine shown, lastYearShown, newBusiness;

    // Shown lines, totals and rates from the gathered lines.
    void settle(bool definitesOnly);
    bool hasLastYear() const { return lastYearShown.totalRooms() > 0; }
};

// Sums over the hotel rows of a run.
struct CompanyPace {
    explicit CompanyPace(const PaceShape& shape);

    PaceLine onBooks;         // every hotel
    PaceLine budget;          // every hotel
    PaceLine comparable;      // on the books of the hotels with last-year rooms
    PaceLine lastYear;        // last year of the same hotels
    PaceLine newBusiness;     // every hotel
    PaceLine lastYearActual;  // every hotel
    int hotelsProcessed = 0;
    int hotelsWithLastYear = 0;

    void add(const HotelPace& h);
    void settle();
};

}  // namespace reports::pace
