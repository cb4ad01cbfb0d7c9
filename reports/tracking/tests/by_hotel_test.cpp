// The by-hotel report on hotels written in both dialects: what each hotel's
// line sums, which rows the conditions keep, and the sheet with and without
// the group actuals.

#include "reports/tracking/by_hotel.h"
#include "reports/tracking/tests/tracking_fixture.h"

namespace reports::tracking::testing {
namespace {

using schema::Dialect;

// Checks gatherByHotel and writeByHotelSheet against small hotels that the fixture writes in both
// dialects. Each test lists hotels, sets the shared options and calls gather, which stores the
// selected codes on the unit before gathering. The SQL and xBase hotels share the same mixed
// tables, so any difference between rows[0] and rows[1] comes from the dialect alone. Sheet tests
// write through writeSheet and read the cells back from lastSheet.
class ByHotel : public TrackingFixture {
protected:
    std::vector<TrackingRow> gather(std::vector<std::string> codes) {
        select(std::move(codes));
        return gatherByHotel(unit, options);
    }
    // Rows of three segments and two types; 12.5 rounds to 12, 13.5 to 14.
    static DatabaseTables mixed(const std::string& loc) {
        DatabaseTables t;
        // Inside March the first four rows give 2 + 3 + 5 + 7 = 17 rooms and 12 + 14 + 500 + 700 =
        // 1226 revenue. The April row of 100 rooms must stay out of every total.
        t.sales = {sale(loc, "C1", "AB", 2, 12.5, day(2024, 3, 1), "CORP", "I"),
                   sale(loc, "C1", "AB", 3, 13.5, day(2024, 3, 31), "CORP", "G"),
                   sale(loc, "C2", "AB", 5, 500, day(2024, 3, 15), "GOV", "I"),
                   sale(loc, "C2", "AB", 7, 700, day(2024, 3, 15), "LEIS", "G"),
                   sale(loc, "C2", "AB", 100, 1, day(2024, 4, 1), "CORP", "I")};  // outside the range
        // Nights inside March that are not cancelled sum to 10 + 4 + 6 = 20 rooms and 2000
        // revenue. The cancelled 50 and the April 8 must not count.
        t.nights = {night(loc, 10, 1000, "D"), night(loc, 4, 400, "T"), night(loc, 6, 600, "P"),
                    night(loc, 50, 5000, "D", "Y"), night(loc, 8, 800, "D", "N", day(2024, 4, 2))};
        return t;
    }
};

TEST_F(ByHotel, SumsAndConditionsInBothDialects) {
    addHotel("SQ", "Sql Hotel", Dialect::Sql, mixed("SQ"));
    addHotel("XB", "Xbase Hotel", Dialect::Xbase, mixed("XB"));
    struct Case {
        const char* segment;
        const char* segment2;
        const char* type;
        int64_t sqlRooms, sqlRevenue, xbRooms;
    } cases[] = {
        {"", "", "", 17, 1226, 17},
        {"CORP", "", "", 5, 26, 5},
        {"", "GOV", "", 17, 1226, 5},         // only xBase reads the second segment
        {"CORP", "GOV", "", 5, 26, 10},
        {"CORP", "", "I", 2, 12, 7},          // xBase: the type replaces the segments
    };
    for (const Case& c : cases) {
        options.segment = c.segment;
        options.segment2 = c.segment2;
        options.segmentType = c.type;
        // Rows come back with the SQL hotel first, as it was listed and selected first.
        const auto rows = gather({"SQ", "XB"});
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].rooms, c.sqlRooms) << c.segment << "/" << c.segment2 << "/" << c.type;
        EXPECT_EQ(rows[0].revenue, c.sqlRevenue) << c.segment << "/" << c.segment2 << "/" << c.type;
        EXPECT_EQ(rows[1].rooms, c.xbRooms) << c.segment << "/" << c.segment2 << "/" << c.type;
    }
}

TEST_F(ByHotel, GroupActualsCountEveryStatusButNotCancelledNights) {
    addHotel("SQ", "Sql Hotel", Dialect::Sql, mixed("SQ"));
    addHotel("XB", "Xbase Hotel", Dialect::Xbase, mixed("XB"));
    options.groupActuals = true;
    // Both hotels hold identical nights, so both must show the same group totals, with statuses D,
    // T and P all counted.
    for (const TrackingRow& r : gather({"SQ", "XB"})) {
        EXPECT_EQ(r.groupRooms, 20) << r.hotel;
        EXPECT_EQ(r.groupRevenue, 2000) << r.hotel;
    }
}

TEST_F(ByHotel, XbaseHotelWithoutSalesShowsZerosAndUnknownCodesAreSkipped) {
    DatabaseTables none = mixed("NS");
    none.withSales = false;
    // Region "2" is given so the row shows that its region comes from the hotel list entry and not
    // from the default "1".
    addHotel("NS", "No Sales", Dialect::Xbase, none, "2");
    addHotel("SQ", "Sql Hotel", Dialect::Sql, mixed("SQ"));
    // ZZ has no hotel list entry, so it yields no row, and the run must report it in exactly one
    // message naming the code.
    const auto rows = gather({"NS", "ZZ", "SQ"});
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].hotel, "No Sales");
    EXPECT_EQ(rows[0].region, "2");
    EXPECT_EQ(rows[0].rooms, 0);
    EXPECT_EQ(rows[1].hotel, "Sql Hotel");
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("ZZ"), std::string::npos);
}

TEST_F(ByHotel, HotelsOfOneDatabaseReadOnlyTheirOwnRows) {
    for (Dialect d : {Dialect::Sql, Dialect::Xbase}) {
        // Clearing the list at the start of each dialect keeps the first pass's hotels out of the
        // second pass's gather.
        unit.HotelList.clear();
        DatabaseTables shared;
        shared.hotels = {"A1", "A2"};
        shared.sales = {sale("A1", "C1", "AB", 3, 300), sale("A2", "C1", "AB", 40, 4000)};
        const std::string db = d == Dialect::Sql ? "sharedsql" : "sharedx";
        // One database holds the sales of both A1 and A2, and both listed hotels point at it, so
        // only the location code tells their rows apart.
        addDatabase(db, d, shared);
        listHotel("A1", "First", "1", d, db);
        listHotel("A2", "Second", "1", d, db);
        const auto rows = gather({"A1", "A2"});
        ASSERT_EQ(rows.size(), 2u);
        // Getting 3 and 40, and not 43 for both, shows that each hotel reads only its own
        // location's sales.
        EXPECT_EQ(rows[0].rooms, 3);
        EXPECT_EQ(rows[1].rooms, 40);
    }
}

TEST_F(ByHotel, SheetPlacesTitleAndGroupColumnsByTheBox) {
    TrackingRow a;
    a.hotel = "Same";
    a.rooms = 4;
    a.revenue = 300;
    a.groupRooms = 2;
    a.groupRevenue = 0;  // group ADR 0 without revenue
    TrackingRow c = a;
    c.hotel = "Other";
    // Two rows named Same and then one named Other, to check where the blank row between hotels
    // falls.
    const std::vector<TrackingRow> rows{a, a, c};
    // The same rows are written first without and then with group actuals. The group case also
    // sets a segment so that the heading carries it.
    for (bool group : {false, true}) {
        options.groupActuals = group;
        options.segment = group ? "CORP" : "";
        writeSheet([&](wb::Worksheet& s) { writeByHotelSheet(s, rows, options); });
        wb::Worksheet& s = lastSheet();
        // The title moves from column 5 to column 7 when the group columns widen the sheet.
        EXPECT_EQ(text(2, group ? 7 : 5), "Tracking Report");
        EXPECT_EQ(text(3, group ? 7 : 5), "Date Range: 03/01/24 - 03/31/24");
        EXPECT_EQ(text(5, 5), group ? "Tracking-CORP" : "Tracking");
        // Consecutive same-named hotels share no blank row; another hotel opens after one.
        EXPECT_EQ(text(7, 1), "Same");
        EXPECT_EQ(text(8, 1), "Same");
        // Row 9 stays blank between Same and Other.
        EXPECT_EQ(text(10, 1), "Other");
        EXPECT_EQ(number(7, 4), 4);
        // ADR is revenue over rooms: 300 / 4 = 75.
        EXPECT_DOUBLE_EQ(number(7, 5), 75.0);
        EXPECT_EQ(number(7, 6), 300);
        EXPECT_EQ(text(6, 8), group ? "ROOMS" : "");
        EXPECT_EQ(text(5, 9), group ? "Group Actuals" : "");
        // The group rooms cell stays empty without group actuals and is filled when they are on.
        EXPECT_EQ(s.cells(7, 8).value().isNull(), !group);
        if (group) {
            EXPECT_EQ(number(7, 9), 0.0);
        }
        // Rows 1 to 6, which hold the title and headings, repeat on every printed page.
        EXPECT_EQ(s.pageSetup().printTitleRows(), "$1:$6");
    }
}

}  // namespace
}  // namespace reports::tracking::testing

namespace reports::tracking::testing {
namespace {

// Each dialect loses one table the run needs. The run must then throw an error naming the hotel's
// code and name, leave the hourglass off and leave no workbook behind.
TEST_F(ByHotel, MissingTableNamesTheHotelAndPutsTheCursorBack) {
    for (Dialect d : {Dialect::Sql, Dialect::Xbase}) {
        unit.HotelList.clear();
        DatabaseTables broken = mixed("BR");
        broken.nights.clear();
        const std::string code = d == Dialect::Sql ? "BRS" : "BRX";
        addHotel(code, "Broken", d, broken);
        // Without SALES in an SQL database; without DAILYRM.DBF beside SALES.DBF in a folder.
        fs::remove(d == Dialect::Sql ? root / "db" / code / "SALES.va1" : root / "x" / code / "DAILYRM.DBF");
        options.groupActuals = true;
        select({code});
        // The hourglass starts off, so the check after the failed run shows the cursor was put
        // back as it was.
        screen.setHourglass(false);
        try {
            // With group actuals on, DAILYRM must be read as well, so the xBase hotel without
            // DAILYRM.DBF fails.
            runTrackingRep(unit, options, app);
            ADD_FAILURE() << "no error for " << code;
        } catch (const std::exception& e) {
            EXPECT_NE(std::string(e.what()).find("hotel " + code + " (Broken)"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(screen.hourglass());
        EXPECT_TRUE(screen.workbooks.empty());
    }
}

}  // namespace
}  // namespace reports::tracking::testing
