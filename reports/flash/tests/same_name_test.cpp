// A generated set whose sixth hotel bears the first one's name: each hotel's
// rows are the same whether it is ticked alone or with every other hotel.

#include <gtest/gtest.h>

#include <tuple>

#include "reports/flash/tests/flash_fixture.h"
#include "reports/frame/testing/generated_data.h"

namespace reports::flash::testing {
namespace {

using Figures = std::tuple<std::string, std::string, int64_t, int64_t, int64_t, int64_t, int64_t, int64_t>;

std::vector<Figures> figuresOf(const FlashGrid& grid, const std::string& code) {
    std::vector<Figures> out;
    for (const FlashRow& r : grid.rows())
        if (r.hotelCode == code)
            out.emplace_back(r.salesId, r.callType, r.calls, r.totalAllCalls, r.bookedRooms,
                             r.productionGoalRooms, r.newAccounts, r.newAccountContacts);
    return out;
}

class FlashSameName : public FlashFixture {};

TEST_F(FlashSameName, HotelsOfOneNameKeepTheirOwnRows) {
    const sample::SampleSet set = reports::testing::generateSampleData(
        root / "data", {.seed = 3, .hotels = 6, .rows = 200, .today = day(2024, 4, 10)});
    ASSERT_EQ(set.hotels.size(), 6u);
    const std::string first = set.hotels[0].info.code, twin = set.hotels[5].info.code;
    ASSERT_EQ(set.hotels[0].info.name, set.hotels[5].info.name);
    reports::testing::useDataFolder(root / "data");
    unit.HotelList = reports::testing::storedHotelList(root / "data");
    unit.SqlPrefix = kReportsSqlPrefix;
    options.beginYear = options.endYear = 2024;

    std::vector<std::string> all;
    for (const auto& h : set.hotels) all.push_back(h.info.code);
    const FlashResult together = gather1(all);
    // The first is an SQL hotel with rows; its twin's goals and new accounts
    // (an xBase hotel with its call table) must not land on them.
    EXPECT_FALSE(figuresOf(together.grid, first).empty());
    for (const std::string& code : {first, twin}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(figuresOf(together.grid, code), figuresOf(gather1({code}).grid, code));
    }
}

}  // namespace
}  // namespace reports::flash::testing
