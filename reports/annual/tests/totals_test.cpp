// Year cells, guarded rates, company totals and the three sort passes.

#include <gtest/gtest.h>

#include "reports/annual/annual_totals.h"

namespace reports::annual {
namespace {

using M = Measure;

// A row with the given budget revenue (period 1) and booked definite revenue (period 2).
void addHotel(AnnualData& d, const std::string& name, double budgetRevenue, double bookedRevenue = 0) {
    HotelRow& r = d.addRow(name, "1", "0");
    r[M::CompareRevenue][1] = budgetRevenue;
    r[M::CompareRooms][1] = budgetRevenue > 0 ? 10 : 0;
    r[M::DefiniteRevenue][2] = bookedRevenue;
}

std::vector<std::string> order(const AnnualData& d) {
    std::vector<std::string> names;
    for (const HotelRow& r : d.rows) names.push_back(r.name);
    return names;
}

AnnualData sorted(std::vector<std::tuple<std::string, double, double>> hotels, AnnualOptions o) {
    AnnualData d;
    for (const auto& [name, budget, booked] : hotels) addHotel(d, name, budget, booked);
    completeFigures(d);
    orderHotels(d, o);
    return d;
}

TEST(AnnualTotals, YearCellsTotalsAndGuardedRates) {
    AnnualData d;
    HotelRow& a = d.addRow("A", "1", "0");
    a[M::DefiniteRooms][1] = 10;
    a[M::DefiniteRevenue][1] = 1000;
    a[M::TentativeRooms][1] = 10;
    a[M::TentativeRevenue][1] = 500;
    a[M::DefiniteRooms][2] = 5;       // rooms without revenue
    a[M::DefiniteRevenue][3] = 300;   // revenue without rooms
    a[M::DefiniteRooms][4] = 4;
    a[M::DefiniteRevenue][4] = -100;  // negative revenue
    HotelRow& b = d.addRow("B", "1", "0");
    b[M::DefiniteRooms][1] = 20;
    b[M::DefiniteRevenue][1] = 2000;
    b[M::CompareRooms][1] = 30;
    b[M::CompareRevenue][1] = 3300;
    completeFigures(d);

    const HotelRow& ra = d.rows[0];
    EXPECT_EQ(ra[M::DefiniteRooms][kYear], 19);
    EXPECT_EQ(ra[M::DefiniteRevenue][kYear], 1200);
    EXPECT_EQ(ra[M::TotalRooms][1], 20);
    EXPECT_EQ(ra[M::TotalRevenue][kYear], 1700);
    EXPECT_EQ(ra[M::DefiniteADR][1], 100);
    EXPECT_EQ(ra[M::TentativeADR][1], 50);
    EXPECT_EQ(ra[M::TotalADR][1], 75);
    for (int p : {2, 3, 4}) EXPECT_EQ(ra[M::DefiniteADR][p], 0) << "period " << p;
    EXPECT_DOUBLE_EQ(ra[M::DefiniteADR][kYear], 1200.0 / 19);  // year revenue over year rooms

    const CompanyTotals& c = d.company;
    EXPECT_EQ(c.rooms[1], 40);
    EXPECT_EQ(c.revenue[1], 3500);
    EXPECT_EQ(c.adr[1], 87.5);
    EXPECT_EQ(c.compareRooms[kYear], 30);
    EXPECT_EQ(c.compareAdr[kYear], 110);
    EXPECT_EQ(c.adr[2], 0);
    EXPECT_EQ(c.adr[4], 0);
    EXPECT_DOUBLE_EQ(c.adr[kYear], 3700.0 / 49);
}

TEST(AnnualOrder, PassesAreStableAndCarryTheListOrder) {
    AnnualOptions none;
    EXPECT_EQ(order(sorted({{"C", 1, 0}, {"A", 3, 0}, {"B", 2, 0}}, none)), (std::vector<std::string>{"C", "A", "B"}));

    AnnualOptions byRevenue;
    byRevenue.sortByBudgetRevenue = true;
    // Equal keys keep the selection order; zero between positive and negative keys.
    EXPECT_EQ(order(sorted({{"Z", 100, 0}, {"Neg", -50, 0}, {"Zero", 0, 0}, {"Y", 100, 0}, {"Top", 500, 0}},
                           byRevenue)),
              (std::vector<std::string>{"Top", "Z", "Y", "Zero", "Neg"}));

    // Name first (list reversed), then budget revenue: equal revenue in reverse alphabetical order.
    AnnualOptions nameThenRevenue = byRevenue;
    nameThenRevenue.sortByName = true;
    EXPECT_EQ(order(sorted({{"Alpha", 100, 0}, {"Gamma", 100, 0}, {"Beta", 100, 0}, {"Big", 900, 0}},
                           nameThenRevenue)),
              (std::vector<std::string>{"Big", "Gamma", "Beta", "Alpha"}));

    AnnualOptions byName;
    byName.sortByName = true;
    EXPECT_EQ(order(sorted({{"Gamma", 0, 0}, {"Alpha", 0, 0}, {"Beta", 0, 0}}, byName)),
              (std::vector<std::string>{"Alpha", "Beta", "Gamma"}));

    // Variance: booked minus budget revenue, largest first.
    AnnualOptions byVariance;
    byVariance.sortByVariance = true;
    EXPECT_EQ(order(sorted({{"Under", 500, 100}, {"Over", 100, 500}, {"Even", 0, 0}}, byVariance)),
              (std::vector<std::string>{"Over", "Even", "Under"}));

    // All three budget boxes: the key is the budget ADR.
    AnnualOptions all = byRevenue;
    all.sortByBudgetRooms = all.sortByBudgetAdr = true;
    AnnualData d;
    addHotel(d, "Cheap", 1000);
    addHotel(d, "Dear", 900);
    d.rows[0][M::CompareRooms][1] = 20;  // ADR 50 against 90
    completeFigures(d);
    orderHotels(d, all);
    EXPECT_EQ(order(d), (std::vector<std::string>{"Dear", "Cheap"}));
}

TEST(AnnualOrder, HotelsOfOneNameEachKeepTheirOwnPosition) {
    AnnualOptions byRevenue;
    byRevenue.sortByBudgetRevenue = true;
    // Each "Twin" row ranks by its own key, as if the other were named otherwise.
    const AnnualData d = sorted({{"Low", 50, 0}, {"Twin", 100, 0}, {"Mid", 500, 0}, {"Twin", 900, 0}}, byRevenue);
    EXPECT_EQ(order(d), (std::vector<std::string>{"Twin", "Mid", "Twin", "Low"}));
    EXPECT_EQ(d.rows[0][M::CompareRevenue][kYear], 900);
    EXPECT_EQ(d.rows[2][M::CompareRevenue][kYear], 100);
    EXPECT_EQ(d.rows[0].sortOrder, "0");
    EXPECT_EQ(d.rows[2].sortOrder, "2");
}

}  // namespace
}  // namespace reports::annual
