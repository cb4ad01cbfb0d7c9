#pragma once
// What the annual group report gathers: one row per hotel with twelve figure
// lines (periods 1..12 and the year in 13), the sort list that orders the rows,
// and the company totals.

#include <array>
#include <string>
#include <vector>

#include "reports/annual/accounting_periods.h"

namespace reports::annual {

// The twelve figure lines of a hotel row.
enum class Measure {
    TentativeRooms, TentativeRevenue, DefiniteRooms, DefiniteRevenue, CompareRooms, CompareRevenue,
    TotalRooms, TotalRevenue, TentativeADR, DefiniteADR, TotalADR, CompareADR,
};
inline constexpr int kMeasures = 12;
inline constexpr int kYear = 13;  // the year's cell

using Figures = std::array<double, kYear + 1>;  // 1..12 periods, 13 the year

struct HotelRow {
    size_t id = 0;          // the row's place when gathered
    std::string name;       // the hotel entry's name
    std::string region;     // region code as the hotel list holds it
    std::string sortOrder;  // the entry's sort order; a sort pass puts the position here
    size_t position = 0;    // the position a sort pass gave
    std::array<Figures, kMeasures> figures{};

    Figures& operator[](Measure m) { return figures[static_cast<size_t>(m)]; }
    const Figures& operator[](Measure m) const { return figures[static_cast<size_t>(m)]; }
};

// One entry per row, created with it: the hotel's name, a sort key and the row it
// belongs to (its id).
struct SortEntry {
    std::string name;
    double key = 0;
    size_t row = 0;
};

struct CompanyTotals {
    Figures rooms{}, revenue{}, adr{}, compareRooms{}, compareRevenue{}, compareAdr{};
};

struct AnnualData {
    std::vector<HotelRow> rows;
    std::vector<SortEntry> sortList;
    CompanyTotals company;
    Periods periods;           // those of the last hotel read
    std::string yearSuffix;    // "09"
    int hotelCount = 0;

    // A new row of zeros, with its sort entry.
    HotelRow& addRow(const std::string& name, const std::string& region, const std::string& sortOrder);
};

}  // namespace reports::annual
