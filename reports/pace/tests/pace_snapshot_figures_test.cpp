// The snapshot's window, pace months and the rows built from the grids, with
// no database: the rules a daily row is counted by and where each figure lands.

#include <gtest/gtest.h>

#include "reports/frame/schema/schema.h"
#include "reports/pace/pace_snapshot_rows.h"
#include "reports/pace/tests/pace_snapshot_fixture.h"

namespace reports::pace {
namespace {

using schema::BookingStatus;
using schema::PaceMeasure;
using testing::day;
constexpr schema::Dialect kSql = schema::Dialect::Sql;

// A run on 15 March 2009 is keyed by month 03 of 2009. The rooms window spans 24 months, from the
// 1st of that month to the end of February 2011, and the status window spans 60 months, to
// February 2014. paceMonth numbers months from the window start, with March 2009 as 1.
TEST(SnapshotWindow, KeyWindowsAndPaceMonthsOfARunOn15March2009) {
    const core::Date today = day(2009, 3, 15);
    const SnapshotMonth key = snapshotMonth(today);
    EXPECT_EQ(key.month, "03");
    EXPECT_EQ(key.year, "2009");
    EXPECT_EQ(snapshotMonth(day(2010, 11, 30)).month, "11");

    const SnapshotWindow rooms = roomsWindow(today);
    EXPECT_EQ(rooms.start, day(2009, 3, 1));
    EXPECT_EQ(rooms.end, day(2011, 2, 28));
    EXPECT_EQ(statusWindow(today).end, day(2014, 2, 28));
    // A leap February ends its window on the 29th.
    EXPECT_EQ(roomsWindow(day(2010, 3, 1)).end, day(2012, 2, 29));

    EXPECT_EQ(paceMonth(rooms.start, day(2009, 3, 31)), 1);
    EXPECT_EQ(paceMonth(rooms.start, day(2011, 2, 28)), 24);
    EXPECT_EQ(paceMonth(rooms.start, day(2014, 2, 28)), 60);
}

// The column names the table reports in its SQL form.
std::vector<std::string> columns(const char* table) {
    // Keeps schema order, so a position from the schema helpers indexes straight into this list.
    std::vector<std::string> out;
    for (const auto& c : schema::table(table).columns)
        if (c.inForm(kSql)) out.push_back(c.name);
    return out;
}

// The value a change gives to a column, null when it sets none.
core::Value valueAt(const sql::Change& c, const std::vector<std::string>& fields, int position) {
    // Turns a schema position into a column name and returns that column's value in the change.
    // `position` must lie within `fields`.
    for (size_t i = 0; i < c.fields.size(); ++i)
        if (c.fields[i] == fields[static_cast<size_t>(position)]) return c.values[i];
    return {};
}
core::Value named(const sql::Change& c, const std::string& name) {
    for (size_t i = 0; i < c.fields.size(); ++i)
        if (c.fields[i] == name) return c.values[i];
    return {};
}

// The GUID maker counts calls from 1 on its own copy of made, so each head() starts again at {G1},
// and twelve PACERMS2 rows take {G1} through {G12}.
SnapshotHead head() {
    int made = 0;
    return {"H1", snapshotMonth(day(2009, 3, 15)), [made]() mutable { return "{G" + std::to_string(++made) + "}"; }};
}

DailyRoomRow night(core::Date d, std::string status, bool cancelled, int rooms, double revenue) {
    DailyRoomRow r;
    r.day = d;
    r.status = std::move(status);
    r.cancelled = cancelled;
    r.rooms = rooms;
    r.grossRevenue = revenue;
    // Net figures are half the gross, with rooms halved by integer division.
    r.netRooms = rooms / 2;
    r.netRevenue = revenue / 2;
    return r;
}

TEST(SnapshotRows, DailyRowsLandInTheirStatusCancelAndMonthOnly) {
    const core::Date start = day(2009, 3, 1);
    struct Case {
        const char* what;
        DailyRoomRow row;
        int rmsRooms;            // PACERMS GROSS, tentatives, month 2
        std::vector<int> rms2;   // PACERMS2 rows (1-based) holding month 2's rooms
    };
    // From a 1 March start, 2 April is pace month 2. PACERMS2 rows 1-6 are the uncancelled GROSS
    // then NET statuses, and rows 7-12 the cancelled ones. An uncancelled tentative therefore
    // lands in rows 2 and 5 and a cancelled one in rows 8 and 11, while PACERMS counts only
    // uncancelled rows.
    const std::vector<Case> cases = {
        {"tentative on the books", night(day(2009, 4, 2), "T", false, 10, 500), 10, {2, 5}},
        {"cancelled tentative", night(day(2009, 4, 2), "T", true, 10, 500), 0, {8, 11}},
        {"status X", night(day(2009, 4, 2), "X", false, 10, 500), 0, {}},
        {"excluded group", [&] { auto r = night(day(2009, 4, 2), "T", false, 10, 500); r.groupExcluded = true; return r; }(), 0, {}},
        {"before the window", night(day(2009, 2, 28), "T", false, 10, 500), 0, {}},
    };
    const auto rmsFields = columns("PACERMS"), rms2Fields = columns("PACERMS2");
    for (const auto& c : cases) {
        RoomsFigures rooms;
        StatusFigures statuses;
        rooms.add(start, c.row);
        statuses.add(start, c.row);
        const auto rms = paceRmsRows(rmsFields, head(), rooms);
        ASSERT_EQ(rms.size(), 2u);
        EXPECT_EQ(named(rms[0], "GROSS_NET").toString(), "GROSS");
        EXPECT_EQ(valueAt(rms[0], rmsFields, schema::paceRmsPosition(kSql, BookingStatus::Tentative, 2,
                                                                      PaceMeasure::Rooms)).toInt(),
                  c.rmsRooms)
            << c.what;

        const auto rms2 = paceRms2Rows(rms2Fields, head(), statuses);
        ASSERT_EQ(rms2.size(), 12u);
        const int roomsAt = schema::paceRms2Position(kSql, 2, PaceMeasure::Rooms);
        for (int r = 1; r <= 12; ++r) {
            const bool holds = std::find(c.rms2.begin(), c.rms2.end(), r) != c.rms2.end();
            // Rows 4-6 and 10-12 are NET, where 10 rooms become 5.
            const bool net = (r - 1) % 6 >= 3;
            EXPECT_EQ(valueAt(rms2[static_cast<size_t>(r - 1)], rms2Fields, roomsAt).toInt(), holds ? (net ? 5 : 10) : 0)
                << c.what << " row " << r;
        }
    }
}

TEST(SnapshotRows, Pacerms2RowOrderNamesEachRow) {
    const auto fields = columns("PACERMS2");
    const auto rows = paceRms2Rows(fields, head(), StatusFigures{});
    std::vector<std::string> heads;
    for (const auto& r : rows)
        heads.push_back(named(r, "GROSS_NET").toString() + " " + named(r, "STATUS").toString() + " " +
                        named(r, "CANCEL").toString());
    EXPECT_EQ(heads, (std::vector<std::string>{
                         "GROSS DEFINITE N", "GROSS TENTATIVE N", "GROSS PROSPECT N", "NET DEFINITE N",
                         "NET TENTATIVE N", "NET PROSPECT N", "GROSS DEFINITE Y", "GROSS TENTATIVE Y",
                         "GROSS PROSPECT Y", "NET DEFINITE Y", "NET TENTATIVE Y", "NET PROSPECT Y"}));
    EXPECT_EQ(named(rows[0], "LOCCODE").toString(), "H1");
    EXPECT_EQ(named(rows[0], "MONTH").toString(), "03");
    EXPECT_EQ(named(rows[0], "SGUID").toString(), "{G1}");
    EXPECT_EQ(named(rows[11], "SGUID").toString(), "{G12}");
}

TEST(SnapshotRows, RatesNeedRevenueAboveZeroAndRooms) {
    const core::Date start = day(2009, 3, 1);
    RoomsFigures f;
    f.add(start, night(day(2009, 3, 2), "D", false, 0, 400));   // revenue, no rooms
    f.add(start, night(day(2009, 4, 2), "D", false, 8, 0));     // rooms, no revenue
    f.add(start, night(day(2009, 5, 2), "D", false, 8, 1000));
    f.add(start, night(day(2009, 5, 3), "D", false, 2, -500));  // a refund lowers the month's revenue
    // Month 1 has revenue but no rooms and month 2 has rooms but no revenue, so both rates are 0.
    // Month 3 has 10 rooms and 1000 - 500 = 500 revenue, a rate of 50, and its net revenue is 500
    // - 250 = 250.
    EXPECT_EQ(f.gross.at(BookingStatus::Definite, 1).rate(), 0);
    EXPECT_EQ(f.gross.at(BookingStatus::Definite, 2).rate(), 0);
    EXPECT_EQ(f.gross.at(BookingStatus::Definite, 3).rate(), 50);
    EXPECT_EQ(f.net.at(BookingStatus::Definite, 3).revenue, 250);
}

TEST(SnapshotRows, CateringIsWholeNumbersByRevenueType) {
    const core::Date start = day(2009, 3, 1);
    auto row = [](std::string bookType, std::string status, double food, double bev, bool cancelled = false) {
        DailyCateringRow r;
        r.day = day(2009, 3, 20);
        r.status = std::move(status);
        r.bookType = std::move(bookType);
        r.cancelled = cancelled;
        r.revenue = {food, bev, 0, 0, 0};
        return r;
    };
    CateringFigures f;
    f.add(start, row("C", "D", 1234.50, 0));
    f.add(start, row("C", "D", 0, 0.75));
    f.add(start, row("", "D", 2.5, 3.5));       // empty book type: "B"
    f.add(start, row("C", "D", 99, 99, true));  // cancelled: never counted
    f.add(start, row("C", "X", 99, 99));
    const auto fields = columns("PACEFB");
    const auto rows = paceFbRows(fields, head(), f);
    // The cancelled row and the status X row add nothing. rows[0] holds type C with status D, and
    // rows[3] holds type B with status D.
    ASSERT_EQ(rows.size(), 6u);
    const int food = schema::paceFbPosition(kSql, 1, schema::CateringRevenue::Food);
    const int bev = schema::paceFbPosition(kSql, 1, schema::CateringRevenue::Beverage);
    EXPECT_EQ(named(rows[0], "REV_TYPE").toString(), "C");
    EXPECT_EQ(named(rows[0], "STATUS").toString(), "D");
    // Sums are rounded only after adding up: food 1234.5 gives 1234 and beverage 0.75 gives 1. For
    // type B, 2.5 gives 2 and 3.5 gives 4, so halves go to the even neighbour.
    EXPECT_EQ(valueAt(rows[0], fields, food).toInt(), 1234);
    EXPECT_EQ(valueAt(rows[0], fields, bev).toInt(), 1);
    EXPECT_EQ(named(rows[3], "REV_TYPE").toString(), "B");
    EXPECT_EQ(valueAt(rows[3], fields, food).toInt(), 2);
    EXPECT_EQ(valueAt(rows[3], fields, bev).toInt(), 4);
}

TEST(SnapshotRows, AnEmptyGuidOrASumBeyond32BitsStopsTheRows) {
    SnapshotHead h = head();
    h.newGuid = [] { return std::string(); };
    EXPECT_THROW(paceRmsRows(columns("PACERMS"), h, RoomsFigures{}), SnapshotError);

    CateringFigures f;
    DailyCateringRow r;
    r.day = day(2009, 3, 20);
    r.status = "T";
    // 2147483647.6 rounds to 2147483648, one past the 32-bit signed maximum, so the rows stop with
    // an error that names hotel H1.
    r.revenue = {2147483647.6, 0, 0, 0, 0};
    f.add(day(2009, 3, 1), r);
    try {
        paceFbRows(columns("PACEFB"), head(), f);
        FAIL() << "no error";
    } catch (const SnapshotError& e) {
        EXPECT_NE(std::string(e.what()).find("H1"), std::string::npos);
    }
    // At 2147483647.4 the figure rounds to exactly 2147483647, and the rows build.
    f.byType[1].at(BookingStatus::Tentative, 1)[0] = 2147483647.4;
    EXPECT_NO_THROW(paceFbRows(columns("PACEFB"), head(), f));
}

}  // namespace
}  // namespace reports::pace
