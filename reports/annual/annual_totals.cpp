/*
 * Finishes the gathered figures and then orders the hotels. completeFigures must run first: it
 * sums the periods into year cells, builds each row's total and rate lines, and accumulates the
 * company totals. orderHotels then runs up to three stable passes. Each pass reorders sortList,
 * gives every row the index of its entry as position (also stored as text in sortOrder), and then
 * reorders the rows. Each pass starts from the order the previous one left.
 */
#include "reports/annual/annual_totals.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <unordered_map>

namespace reports::annual {

namespace {

using M = Measure;

void fillRates(Figures& rate, const Figures& revenue, const Figures& rooms) {
    for (int i = 1; i <= kYear; ++i) rate[i] = guardedRate(revenue[i], rooms[i]);
}

// Company rates test the rooms against 1, as the totals are whole numbers.
void fillCompanyRates(Figures& rate, const Figures& revenue, const Figures& rooms) {
    // Example: revenue 500 over 0.4 rooms gives 1250 through guardedRate but 0 here.
    for (int i = 1; i <= kYear; ++i) rate[i] = rooms[i] >= 1 && revenue[i] > 0 ? revenue[i] / rooms[i] : 0;
}

void completeRow(HotelRow& row, CompanyTotals& c) {
    for (M m : {M::TentativeRooms, M::DefiniteRooms, M::CompareRooms, M::TentativeRevenue, M::DefiniteRevenue,
                M::CompareRevenue}) {
        Figures& f = row[m];
        // The year cell is rebuilt from the periods, so any value gathered into it is dropped. The
        // total lines get their year cells from the loop below instead.
        f[kYear] = 0;
        for (int p = 1; p <= kPeriods; ++p) f[kYear] += f[p];
    }
    for (int i = 1; i <= kYear; ++i) {
        row[M::TotalRooms][i] = row[M::DefiniteRooms][i] + row[M::TentativeRooms][i];
        row[M::TotalRevenue][i] = row[M::DefiniteRevenue][i] + row[M::TentativeRevenue][i];
        // Company rooms are rounded after each addition. Rows with 10.4 and then 2.3 rooms give 10
        // and then 12, not 12.7; revenues are never rounded.
        c.rooms[i] = std::nearbyint(c.rooms[i] + row[M::TotalRooms][i]);
        c.revenue[i] += row[M::TotalRevenue][i];
        c.compareRooms[i] = std::nearbyint(c.compareRooms[i] + row[M::CompareRooms][i]);
        c.compareRevenue[i] += row[M::CompareRevenue][i];
    }
    // The rates come after the totals, because TotalADR needs every total cell, including the year
    // cell.
    fillRates(row[M::DefiniteADR], row[M::DefiniteRevenue], row[M::DefiniteRooms]);
    fillRates(row[M::TentativeADR], row[M::TentativeRevenue], row[M::TentativeRooms]);
    fillRates(row[M::TotalADR], row[M::TotalRevenue], row[M::TotalRooms]);
    fillRates(row[M::CompareADR], row[M::CompareRevenue], row[M::CompareRooms]);
}

// Each row takes the position of its own list entry: two hotels may share a name.
void placeRows(AnnualData& data) {
    std::unordered_map<size_t, size_t> position;
    // Maps each row id to its index in the sorted list; a row with no entry keeps its previous
    // position.
    for (size_t k = 0; k < data.sortList.size(); ++k) position[data.sortList[k].row] = k;
    for (HotelRow& row : data.rows) {
        auto it = position.find(row.id);
        if (it == position.end()) continue;
        row.position = it->second;
        row.sortOrder = std::to_string(it->second);
    }
}

void sortRowsByPosition(AnnualData& data) {
    // Stable, so rows with equal positions keep their current order.
    std::stable_sort(data.rows.begin(), data.rows.end(), [](const HotelRow& a, const HotelRow& b) {
        return a.position < b.position;
    });
}

// Keys from the row each entry belongs to; list sorted largest key first.
template <class KeyOf>
void sortListByKey(AnnualData& data, KeyOf keyOf) {
    // Indexed by id, so every id must be unique and below rows.size(), which holds when ids come
    // from addRow.
    std::vector<const HotelRow*> byId(data.rows.size());
    for (const HotelRow& row : data.rows) byId[row.id] = &row;
    for (SortEntry& e : data.sortList) e.key = keyOf(*byId[e.row]);
    // The ">" comparison puts the largest key first, and equal keys keep the order left by the
    // earlier pass.
    std::stable_sort(data.sortList.begin(), data.sortList.end(),
                     [](const SortEntry& a, const SortEntry& b) { return a.key > b.key; });
}

}  // namespace

double guardedRate(double revenue, double rooms) { return rooms > 0 && revenue > 0 ? revenue / rooms : 0; }

void completeFigures(AnnualData& data) {
    CompanyTotals& c = data.company;
    for (HotelRow& row : data.rows) completeRow(row, c);
    fillCompanyRates(c.adr, c.revenue, c.rooms);
    fillCompanyRates(c.compareAdr, c.compareRevenue, c.compareRooms);
}

void orderHotels(AnnualData& data, const AnnualOptions& o) {
    if (o.sortByVariance) {
        // The key is the year's booked revenue minus its comparison revenue.
        sortListByKey(data, [](const HotelRow& r) { return r[M::TotalRevenue][kYear] - r[M::CompareRevenue][kYear]; });
        placeRows(data);
        sortRowsByPosition(data);
    }
    if (o.sortByName) {
        // Positions come from the list in descending name order. The rows themselves are then
        // sorted ascending by name directly, not by position.
        std::stable_sort(data.sortList.begin(), data.sortList.end(),
                         [](const SortEntry& a, const SortEntry& b) { return a.name > b.name; });
        placeRows(data);
        std::stable_sort(data.rows.begin(), data.rows.end(),
                         [](const HotelRow& a, const HotelRow& b) { return a.name < b.name; });
    }
    if (o.sortByBudgetRevenue || o.sortByBudgetRooms || o.sortByBudgetAdr) {
        // ADR takes precedence over rooms, and rooms over revenue: with rooms and ADR both ticked,
        // the key is CompareADR.
        const M key = o.sortByBudgetAdr ? M::CompareADR : o.sortByBudgetRooms ? M::CompareRooms : M::CompareRevenue;
        sortListByKey(data, [key](const HotelRow& r) { return r[key][kYear]; });
        placeRows(data);
        sortRowsByPosition(data);
    }
}

}  // namespace reports::annual
