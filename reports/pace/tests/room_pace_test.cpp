// The 18-month pace figures gathered from hotel databases.
#include "reports/pace/room_pace.h"
#include "reports/pace/tests/pace_fixture.h"

#include "platform/core/files.h"
#include "platform/core/testing/child_process.h"

namespace reports::pace::testing {
namespace {

// Shared helpers: each test builds Tables, registers them with addHotel or addDatabase, then calls
// gather, which reads whatever unit holds at that moment.
class RoomPaceFigures : public PaceFixture {
protected:
    // Builds options for report year 2010 from the given start month. monthText is zero-padded to
    // two digits (3 gives "03", 12 gives "12") while startPeriod keeps the number, so the two must
    // stay in step.
    RoomPaceOptions options(int month = 1, bool net = false) {
        RoomPaceOptions o;
        o.monthText = (month < 10 ? "0" : "") + std::to_string(month);
        o.startPeriod = month;
        o.year = 2010;
        o.net = net;
        return o;
    }
    // Replaces unit.SelectedLocCodes on every call, so a later gather in the same test reads only
    // its own codes. The order of codes is the order of run.hotels, as the last test checks.
    PaceRun gather(const RoomPaceOptions& o, std::vector<std::string> codes,
                   RoomPaceKind kind = RoomPaceKind::WithNewBusiness) {
        unit.SelectedLocCodes = std::move(codes);
        return gatherRoomPace(unit, o, kind);
    }
    // Accounting years 2008 to 2012 cover the 18 months from any 2010 start, since options(12)
    // reaches 2012 period 5. They also cover the same months a year earlier.
    static Tables calendar() {
        Tables t;
        t.acctcal = calendarYears({2008, 2009, 2010, 2011, 2012});
        return t;
    }
};

// Months are indexed 1 to 18 from the start period, and index 19 holds the line's total. A night
// is placed by its date, so the first and last day of a month both land in it, while 31 December
// 2009 lands nowhere.
TEST_F(RoomPaceFigures, NightsByStatusIntoTheirPeriodBothEndsIn) {
    Tables t = calendar();
    t.dailyrm = {night("H1", day(2010, 1, 1), "E1", "D", 10, 1000),   // first day of month 1
                 night("H1", day(2010, 1, 31), "E1", "T", 6, 600),    // last day of month 1
                 night("H1", day(2010, 2, 1), "E1", "P", 9, 900),     // prospects never shown
                 night("H1", day(2010, 2, 2), "E1", "D", 30, 3000, "Y"),
                 night("H1", day(2010, 2, 3), "E1", "X", 40, 4000),
                 night("H1", day(2009, 12, 31), "E1", "D", 50, 5000),  // before month 1
                 night("H1", day(2011, 6, 30), "E1", "D", 4, 400)};    // last day of month 18
    addHotel("H1", Dialect::Sql, t);
    // All four combinations of net and definitesOnly must place the nights alike; only the divisor
    // and what the shown line sums differ.
    for (bool net : {false, true}) {
        for (bool definitesOnly : {false, true}) {
            RoomPaceOptions o = options(1, net);
            o.definitesOnly = definitesOnly;
            const PaceRun run = gather(o, {"H1"});
            ASSERT_EQ(run.hotels.size(), 1u);
            const HotelPace& h = run.hotels[0];
            // Integer division gives the expected net counts: 10 to 5, 6 to 3, 9 to 4.
            const int64_t k = net ? 2 : 1;  // the fixture's net rooms are half the gross
            EXPECT_EQ(h.onBooks.definite.rooms[1], 10 / k);
            EXPECT_EQ(h.onBooks.tentative.rooms[1], 6 / k);
            // The prospect night is kept on its own line but never added to shown. The cancelled
            // definite and the status "X" night add nothing anywhere.
            EXPECT_EQ(h.onBooks.prospect.rooms[2], 9 / k);
            EXPECT_EQ(h.onBooks.definite.rooms[2], 0);
            EXPECT_EQ(h.onBooks.definite.rooms[18], 4 / k);
            // Shown sums definites and tentatives, 10 + 6 = 16, unless definitesOnly drops the
            // tentative 6.
            EXPECT_EQ(h.shown.rooms[1], definitesOnly ? 10 / k : 16 / k);
            EXPECT_EQ(h.shown.rooms[2], 0);
            // Total: 16 in month 1 plus 4 in month 18 makes 20, or 10 + 4 = 14 with definites
            // only; under net these become 10 and 7.
            EXPECT_EQ(h.shown.rooms[19], (definitesOnly ? 14 : 20) / k);
            // The expected rate is revenue over rooms: 1000 / 10 = 100, the same with tentatives
            // (1600 / 16). It stays 100 under net, so rooms and revenue scale together.
            EXPECT_DOUBLE_EQ(h.shown.rate[1], 100.0);
        }
    }
}

// A period-12 start spans three budget years: 2010 period 12, all of 2011, and 2012 periods 1 to
// 5. Rows of type "I" are ignored, and two "G" rows of one year are summed.
TEST_F(RoomPaceFigures, GroupBudgetOverThreeYearsOtherTypesIgnored) {
    Tables t = calendar();
    t.sgbud = {budget("H1", 2010, "G", 100, 1000), budget("H1", 2011, "G", 10, 100), budget("H1", 2011, "G", 5, 50),
               budget("H1", 2011, "I", 7000, 70000), budget("H1", 2012, "G", 1, 10)};
    addHotel("H1", Dialect::Sql, t);
    const PaceRun run = gather(options(12), {"H1"});
    const PaceLine& b = run.hotels[0].budget;
    // The expected figures grow with the period number. The 2010 row of 100 gives 100 × 12 = 1200
    // in period 12, and 2011's 10 + 5 = 15 gives 15 in period 1 and 180 in period 12.
    EXPECT_EQ(b.rooms[1], 1200);  // 2010 period 12
    EXPECT_EQ(b.rooms[2], 15);    // 2011 period 1, two segments
    EXPECT_EQ(b.rooms[13], 180);  // 2011 period 12
    EXPECT_EQ(b.rooms[14], 1);    // 2012 period 1
    EXPECT_EQ(b.rooms[18], 5);
    // Total: 1200, plus 15 × (1 + 2 + … + 12) = 15 × 78 for 2011, plus 1 + 2 + 3 + 4 + 5 = 15 for
    // 2012's five periods.
    EXPECT_EQ(b.rooms[19], 1200 + 15 * 78 + 15);
    EXPECT_DOUBLE_EQ(b.rate[1], 10.0);
}

// Without a 2012 calendar the five 2012 months get no start date. The 2011 months still keep their
// nights, and the 2012 budget rows are still placed by period.
TEST_F(RoomPaceFigures, MissingYearKeepsTheOtherMonths) {
    Tables t;
    t.acctcal = calendarYears({2009, 2010, 2011});  // no 2012 for start month 12
    t.dailyrm = {night("H1", day(2011, 12, 31), "E1", "D", 10, 1000)};
    t.sgbud = {budget("H1", 2012, "G", 1, 10)};
    addHotel("H1", Dialect::Sql, t);
    const PaceRun run = gather(options(12), {"H1"});
    // 31 December 2011 falls in month 13 (2011 period 12), which the calendar still covers.
    EXPECT_EQ(run.hotels[0].shown.rooms[13], 10);
    EXPECT_EQ(run.hotels[0].budget.rooms[18], 5);  // the budget is still read
    // monthStarts is indexed from 0, so index 13 is month 14, 2012 period 1.
    EXPECT_TRUE(run.monthStarts[13].isNull());
}

// A stored row for last year's start month and year ("03", "2009" for a March 2010 start) replaces
// calculation, so the April 2009 night is not counted. Of three rows with the same key and kind,
// the last one read is used, so the base is 500, not 0.
TEST_F(RoomPaceFigures, StoredSnapshotByPositionLastMatchWins) {
    Tables t = calendar();
    t.pacerms = {snapshot("H1", "03", "2009", "GROSS", 0), snapshot("H1", "03", "2009", "NET", 1000),
                 snapshot("H1", "03", "2009", "GROSS", 500), snapshot("H1", "04", "2009", "GROSS", 3000),
                 snapshot("H1", "03", "2010", "GROSS", 4000)};
    t.dailyrm = {night("H1", day(2009, 4, 1), "E1", "D", 10, 1000)};  // would count if calculated
    addHotel("H1", Dialect::Sql, t);
    RoomPaceOptions o = options(3);
    const PaceRun run = gather(o, {"H1"});
    const HotelPace& h = run.hotels[0];
    // "N" marks last-year figures taken from a stored row; the calculated path in the next test
    // gives "Y".
    EXPECT_EQ(h.lastYearMark, "N");
    // The base-0 rows in the company test give 1 definite and 101 tentative in month 1; this
    // base-500 row gives 501 and 601.
    EXPECT_EQ(h.lastYear.definite.rooms[1], 501);
    EXPECT_EQ(h.lastYear.tentative.rooms[18], 618);
    EXPECT_EQ(h.lastYear.prospect.rooms[2], 702);
    EXPECT_EQ(h.lastYearShown.rooms[1], 501 + 601);
    EXPECT_DOUBLE_EQ(h.lastYearShown.revenue[1], 11020.0);
    // definitesOnly leaves only the definite part in lastYearShown.
    o.definitesOnly = true;
    EXPECT_EQ(gather(o, {"H1"}).hotels[0].lastYearShown.rooms[2], 502);
    // Net switches to the "NET" row, whose base 1000 gives 1001.
    o.net = true;  // the NET row
    EXPECT_EQ(gather(o, {"H1"}).hotels[0].lastYearShown.rooms[1], 1001);
}

// With no stored rows, last year is calculated as of the first day of last year's first report
// month. A night counts only if its event's group was booked strictly before that day. A cancelled
// night also needs a cancel date after that day.
TEST_F(RoomPaceFigures, CalculatedLastYearAsOfTheFirstLastYearMonth) {
    // As of 1 January 2009 (report month 1 of 2010 a year earlier); nights in February 2009.
    struct Case {
        const char* event;
        core::Date booked, cancelledOn;
        const char* cancel;
        const char* status;
        int64_t rooms;
        bool counts;
    };
    const Case cases[] = {
        {"A", day(2008, 12, 1), {}, "", "D", 1, true},                   // booked before
        {"B", day(2009, 1, 1), {}, "", "D", 2, false},                   // booked on the as-of day
        {"C", day(2008, 6, 1), day(2009, 3, 1), "Y", "T", 4, true},      // cancelled after
        {"D", day(2008, 6, 1), day(2008, 12, 15), "Y", "D", 8, false},   // cancelled before
        {"E", day(2008, 6, 1), {}, "Y", "D", 16, false},                 // cancelled, no date
        {"ZZ", {}, {}, "", "D", 32, false},                              // no group
        {"", {}, {}, "", "D", 64, false},                                // no event number
    };
    Tables t = calendar();
    for (const Case& c : cases) {
        // Only cases with a booking date get a group row, so "ZZ" and the empty event find no
        // group.
        if (!c.booked.isNull()) t.groups.push_back(group("H1", c.event, c.booked, c.cancelledOn));
        t.dailyrm.push_back(night("H1", day(2009, 2, 10), c.event, c.status, c.rooms, 100.0 * c.rooms, c.cancel));
    }
    // This group has an empty event number, yet the "" night must still not count, so an empty key
    // matches no group.
    t.groups.push_back(group("H1", "", day(2008, 1, 1)));  // an empty key matches nothing
    addHotel("H1", Dialect::Sql, t);
    const HotelPace h = gather(options(1), {"H1"}).hotels[0];
    EXPECT_EQ(h.lastYearMark, "Y");
    int64_t definite = 0, tentative = 0;
    for (const Case& c : cases)
        if (c.counts) (std::string(c.status) == "T" ? tentative : definite) += c.rooms;
    EXPECT_EQ(h.lastYear.definite.rooms[2], definite);
    EXPECT_EQ(h.lastYear.tentative.rooms[2], tentative);
    EXPECT_EQ(h.lastYearShown.rooms[19], definite + tentative);
    // The nights fall in February 2009, outside the 2010 window, so nothing is on the books.
    EXPECT_EQ(h.onBooks.definite.rooms[19], 0);
}

// Both hotels share one database. Each hotel's figures come only from rows carrying its code, and
// the company adds each once: 10 + 20 = 30 in month 3 (March 2010).
TEST_F(RoomPaceFigures, TwoHotelsInOneDatabaseEachCountedOnce) {
    Tables t = calendar();
    t.dailyrm = {night("H1", day(2010, 3, 1), "E1", "D", 10, 1000), night("H2", day(2010, 3, 1), "E2", "D", 20, 2000)};
    t.pacerms = {snapshot("H1", "01", "2009", "GROSS", 0), snapshot("H2", "01", "2009", "GROSS", 50)};
    t.sgbud = {budget("H1", 2010, "G", 1, 10), budget("H2", 2010, "G", 2, 20)};
    addDatabase("DB", Dialect::Sql, t, {"H1", "H2"});
    const PaceRun run = gather(options(1), {"H1", "H2"});
    ASSERT_EQ(run.hotels.size(), 2u);
    EXPECT_EQ(run.hotels[0].shown.rooms[3], 10);
    EXPECT_EQ(run.hotels[1].shown.rooms[3], 20);
    EXPECT_EQ(run.hotels[0].budget.rooms[1], 1);
    EXPECT_EQ(run.hotels[1].budget.rooms[1], 2);
    // H2's stored row has base 50, so month 1 holds 51.
    EXPECT_EQ(run.hotels[1].lastYear.definite.rooms[1], 51);
    EXPECT_EQ(run.company.onBooks.rooms[3], 30);
    EXPECT_EQ(run.company.hotelsProcessed, 2);
}

// New business is read from change log entries logged between newFrom and newTo. Only definite
// entries count, and a new entry flagged cancelled counts twice. An entry's month is placed in the
// accounting period holding the first of that month.
TEST_F(RoomPaceFigures, NewBusinessFromTheChangeLog) {
    Tables t;
    // Periods from the 5th: the first of February lies in period 1.
    t.acctcal = {accountingYear(2009, day(2009, 1, 5)), accountingYear(2010, day(2010, 1, 5)),
                 accountingYear(2011, day(2011, 1, 5))};
    const core::Date in = day(2010, 3, 10);
    t.chglog = {change("H1", in, "N", "D", "Y", "02", "2010", 10, 1000),   // new and cancelled: twice
                change("H1", in, "R", "D", "", "03", "2010", 4, 400),      // rebooked, period 2
                change("H1", in, "N", "T", "Y", "03", "2010", 100, 1),     // tentative: nothing
                change("H1", in, "N", "P", "", "03", "2010", 100, 1),      // prospect: nothing
                change("H1", in, "N", "D", "", "", "2010", 100, 1),        // no month: skipped
                change("H1", in, "N", "D", "", "03", "2013", 100, 1),      // past the report months
                change("H1", day(2010, 4, 1), "N", "D", "", "03", "2010", 100, 1)};  // logged after the range
    addHotel("H1", Dialect::Sql, t);
    RoomPaceOptions o = options(1);
    o.newFrom = day(2010, 3, 1);
    o.newTo = day(2010, 3, 31);
    const HotelPace h = gather(o, {"H1"}).hotels[0];
    // The 10 rooms counted twice give 20 in period 1 (February), and the rebooked 4 land in period
    // 2 (March). The total is 24, and the rate is 2000 / 20 = 100.
    EXPECT_EQ(h.newBusiness.rooms[1], 20);
    EXPECT_EQ(h.newBusiness.rooms[2], 4);
    EXPECT_EQ(h.newBusiness.rooms[19], 24);
    EXPECT_DOUBLE_EQ(h.newBusiness.rate[1], 100.0);
    o.newTo = {};  // one date only: the change log is not read
    EXPECT_EQ(gather(o, {"H1"}).hotels[0].newBusiness.rooms[19], 0);
}

// The RoomPace kind on an xBase hotel. A code with no hotel record is dropped from run.hotels and
// named in a single screen message, and the run goes on.
TEST_F(RoomPaceFigures, RoomPaceReadsOtherDialectsFromTheirFoldersAndSkipsUnknownCodes) {
    Tables t = calendar();
    t.dailyrm = {night("H1", day(2010, 3, 1), "E1", "D", 10, 1000)};
    addHotel("H1", Dialect::Xbase, t, "02");
    const PaceRun run = gather(options(1), {"H1", "NOPE"}, RoomPaceKind::RoomPace);
    ASSERT_EQ(run.hotels.size(), 1u);
    // There are no stored rows, so last year is calculated and marked "Y".
    EXPECT_EQ(run.hotels[0].lastYearMark, "Y");
    EXPECT_EQ(run.hotels[0].shown.rooms[3], 10);
    // The region passed to addHotel becomes the hotel's region.
    EXPECT_EQ(run.hotels[0].hotel.region, "02");
    // monthStarts[0] holds the start of month 1.
    EXPECT_EQ(run.monthStarts[0], day(2010, 1, 1));
    ASSERT_EQ(screen.messages().size(), 1u);
    EXPECT_NE(screen.messages()[0].find("NOPE"), std::string::npos);
}

// The same tables as an SQL database and as an xBase folder give the same
// figures: a folder of two hotels (one with its snapshot, one calculated from
// booking dates) and a folder of one, whose rows all count.
TEST_F(RoomPaceFigures, XbaseHotelsGiveTheFiguresOfTheirSqlTwins) {
    // H1 has no stored row for 01/2009 or 12/2009, so it is calculated in both runs. H2 has
    // 01/2009 GROSS and 12/2009 NET rows, so both option sets use its snapshot.
    Tables shared = calendar();
    shared.groups = {group("H1", "OLD", day(2008, 12, 1)), group("H1", "NEW", day(2009, 1, 1)),
                     group("H1", "LATE", day(2008, 6, 1), day(2009, 3, 1))};
    // "OLD" counts and "NEW" (booked on the as-of day) does not. "LATE", cancelled after that day,
    // does count: 3 + 6 in February 2009.
    shared.dailyrm = {night("H1", day(2009, 2, 10), "OLD", "D", 3, 30),       // last year, booked before
                      night("H1", day(2009, 2, 11), "NEW", "D", 300, 3000),   // booked on the as-of day
                      night("H1", day(2009, 2, 12), "LATE", "T", 6, 60, "Y"),  // cancelled after it
                      night("H1", day(2010, 1, 1), "OLD", "D", 10, 1000),
                      night("H1", day(2010, 12, 31), "OLD", "T", 12, 1200),
                      night("H1", day(2011, 6, 30), "OLD", "P", 9, 900),
                      night("H2", day(2010, 3, 5), "X", "D", 20, 2000),
                      night("H2", day(2009, 3, 5), "X", "D", 40, 4000)};
    shared.sgbud = {budget("H1", 2010, "G", 4, 40), budget("H2", 2011, "G", 5, 50), budget("H1", 2011, "I", 9, 9)};
    shared.pacerms = {snapshot("H2", "01", "2009", "GROSS", 0), snapshot("H2", "12", "2009", "NET", 300),
                      snapshot("H1", "02", "2009", "GROSS", 600)};
    // The solo database holds only H3, yet its rows are coded "OTHER". Its figures still come out:
    // 30 in July 2010 and a budget of 2 in 2012 period 1.
    Tables solo = calendar();
    solo.dailyrm = {night("OTHER", day(2010, 7, 7), "E", "D", 30, 3000)};
    solo.sgbud = {budget("OTHER", 2012, "G", 2, 20)};

    // Runs are stored as SQL options(1), SQL options(12, net), then the same two for xBase, so
    // runs[k] and runs[k + 2] share options.
    std::vector<PaceRun> runs;
    for (Dialect d : {Dialect::Sql, Dialect::Xbase}) {
        const std::string name = d == Dialect::Sql ? "SQL" : "DBF";
        // Clearing HotelList makes the xBase databases replace the SQL ones under the same codes
        // rather than add to them.
        unit.HotelList.clear();
        addDatabase(name + "DB", d, shared, {"H1", "H2"});
        addDatabase(name + "SOLO", d, solo, {"H3"});
        for (const RoomPaceOptions& o : {options(1), options(12, true)})
            runs.push_back(gather(o, {"H1", "H2", "H3"}, RoomPaceKind::RoomPace));
    }
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[0].hotels[0].lastYearShown.rooms[2], 3 + 6);
    EXPECT_EQ(runs[0].hotels[1].lastYearMark, "N");
    EXPECT_EQ(runs[0].hotels[2].shown.rooms[7], 30);
    // options(12, net) reads H2's NET row for 12/2009, base 300: 301 definite plus 401 tentative.
    EXPECT_EQ(runs[1].hotels[1].lastYearShown.rooms[1], 301 + 401);
    // Month 14 of a period-12 start is 2012 period 1.
    EXPECT_EQ(runs[1].hotels[2].budget.rooms[14], 2);
    for (size_t k = 0; k < 2; ++k) {
        const PaceRun &sql = runs[k], &xbase = runs[k + 2];
        ASSERT_EQ(xbase.hotels.size(), 3u);
        EXPECT_EQ(xbase.monthStarts, sql.monthStarts);
        for (size_t i = 0; i < 3; ++i) {
            const HotelPace &a = sql.hotels[i], &b = xbase.hotels[i];
            const std::string at = "options " + std::to_string(k) + " hotel " + a.hotel.code;
            EXPECT_EQ(b.lastYearMark, a.lastYearMark) << at;
            // Eight lines per hotel are compared. Revenue and rate use exact equality, so both
            // dialects must yield equal doubles, not merely close ones.
            const std::pair<const PaceLine*, const PaceLine*> lines[] = {
                {&a.onBooks.definite, &b.onBooks.definite},   {&a.onBooks.tentative, &b.onBooks.tentative},
                {&a.onBooks.prospect, &b.onBooks.prospect},   {&a.lastYear.definite, &b.lastYear.definite},
                {&a.lastYear.tentative, &b.lastYear.tentative}, {&a.budget, &b.budget},
                {&a.shown, &b.shown},                         {&a.lastYearShown, &b.lastYearShown}};
            for (const auto& [x, y] : lines) {
                EXPECT_EQ(y->rooms, x->rooms) << at;
                EXPECT_EQ(y->revenue, x->revenue) << at;
                EXPECT_EQ(y->rate, x->rate) << at;
            }
        }
        EXPECT_EQ(xbase.company.lastYear.rooms, sql.company.lastYear.rooms);
    }
}

// A year's budget is missing only where the hotel's folder can be listed. In a
// folder that cannot be (mode 111: its files still open by their exact names,
// but no table's index can be shown absent there) a budget file named in
// another case is no missing budget: the run ends naming hotel, folder and
// reason, in either dialect.
TEST_F(RoomPaceFigures, AFolderThatCannotBeListedIsAnErrorNotAMissingBudget) {
    Tables t = calendar();
    t.dailyrm = {night("H1", day(2010, 1, 5), "E1", "D", 10, 1000)};
    // The window from January 2010 spans 2010 and 2011, so both years' budget files are opened.
    t.sgbud = {budget("H1", 2010, "G", 100, 1000), budget("H1", 2011, "G", 1, 10)};  // every year read
    addHotel("X1", Dialect::Xbase, t);
    addHotel("V1", Dialect::Sql, t);
    const fs::path xbase = root / "hotels" / "X1";
    // findNoCase finds each budget file in whatever case it was written. The rename gives it the
    // exact upper-case name, so it can open by name without a listing.
    for (const char* name : {"SGBUD10.DBF", "SGBUD11.DBF"}) fs::rename(*core::findNoCase(xbase, name), xbase / name);
    // Each attempt yields a callable that returns budget month 1 as text, or the exception's
    // message. This lets success and failure be compared as strings.
    auto attempt = [&](const std::string& code) {
        // code is copied and everything else is held by reference, so the callable must run while
        // the test's locals live.
        return [&, code] {
            try {
                return std::to_string(gather(options(1), {code}, RoomPaceKind::RoomPace).hotels.at(0).budget.rooms[1]);
            } catch (const std::exception& e) {
                return std::string(e.what());
            }
        };
    };
    EXPECT_EQ(attempt("X1")(), "100");
    const fs::path unlisted[] = {xbase, root / "databases" / "V1"};
    // Mode 0111 leaves only search permission: names can be opened, but the folder cannot be read
    // or listed. The SQL hotel's database folder gets the same mode.
    for (const fs::path& folder : unlisted) fs::permissions(folder, fs::perms(0111));
    // The result is empty where the mode does not stop this user; that leads to the skip once
    // modes are restored.
    const auto exactName = core::testing::whereModesHold(attempt("X1"));
    // After this lower-case rename, opening SGBUD10.DBF by its exact name fails, and finding it
    // any other way would need a listing.
    fs::rename(xbase / "SGBUD10.DBF", xbase / "sgbud10.dbf");
    const auto otherCase = core::testing::whereModesHold(attempt("X1"));
    const auto sql = core::testing::whereModesHold(attempt("V1"));
    // Modes are restored before any expectation or skip, so the folders stay usable and removable.
    for (const fs::path& folder : unlisted) fs::permissions(folder, fs::perms(0755));
    if (!exactName || !otherCase || !sql) GTEST_SKIP() << "no user here whom a folder's mode stops";
    // Once the folder is listable again, the lower-case file is found and the budget reads as
    // before.
    EXPECT_EQ(attempt("X1")(), "100");
    const std::pair<std::string, fs::path> errors[] = {
        {*exactName, xbase}, {*otherCase, xbase}, {*sql, root / "databases" / "V1"}};
    // Every message must name the hotel in both forms, the folder's path and the system's reason
    // text.
    for (const auto& [error, folder] : errors)
        for (const std::string& part : {"hotel " + folder.filename().string() + " (Hotel " +
                                            folder.filename().string() + ")",
                                        folder.string(), std::string("Permission denied")})
            EXPECT_NE(error.find(part), std::string::npos) << error;
}

// H3 gets no stored row, so the expected count of hotels with last year is 2: H1 and H2.
TEST_F(RoomPaceFigures, CompanyTotalsOverAllAndComparableHotels) {
    for (const char* code : {"H1", "H2", "H3"}) {
        Tables t = calendar();
        t.dailyrm = {night(code, day(2010, 1, 5), "E1", "D", 10, 1000)};
        if (std::string(code) != "H3") t.pacerms = {snapshot(code, "01", "2009", "GROSS", 0)};
        t.sgbud = {budget(code, 2010, "G", 3, 30)};
        addHotel(code, Dialect::Sql, t);
    }
    const PaceRun run = gather(options(1), {"H1", "H2", "H3"});
    const CompanyPace& c = run.company;
    EXPECT_EQ(c.hotelsProcessed, 3);
    EXPECT_EQ(c.hotelsWithLastYear, 2);
    EXPECT_EQ(c.onBooks.rooms[1], 30);
    // Comparable sums only the hotels with last year, 10 + 10 = 20, against 30 for all three.
    EXPECT_EQ(c.comparable.rooms[1], 20);
    // Each base-0 stored row gives 1 definite and 101 tentative in month 1, for two hotels.
    EXPECT_EQ(c.lastYear.rooms[1], 2 * (1 + 101));
    // A budget of 3 in period 1 for each of three hotels gives 9.
    EXPECT_EQ(c.budget.rooms[1], 9);
    EXPECT_DOUBLE_EQ(c.onBooks.rate[1], 100.0);
}

// The two hotels differ only in rooms (10 and 20). Reversing the selected order reverses
// run.hotels but changes no figure and no company total.
TEST_F(RoomPaceFigures, CodesTwelveAndThirteenGiveTheSameFiguresInTheirOrder) {
    for (const char* code : {"H1", "H2"}) {
        Tables t = calendar();
        t.dailyrm = {night(code, day(2010, 2, 5), "E1", "D", code[1] == '1' ? 10 : 20, 1000)};
        addHotel(code, Dialect::Sql, t);
    }
    const PaceRun a = gather(options(1), {"H1", "H2"});
    const PaceRun b = gather(options(1), {"H2", "H1"});
    EXPECT_EQ(a.hotels[0].shown.rooms, b.hotels[1].shown.rooms);
    EXPECT_EQ(a.hotels[1].shown.rooms, b.hotels[0].shown.rooms);
    EXPECT_EQ(a.company.onBooks.rooms, b.company.onBooks.rooms);
}

}  // namespace
}  // namespace reports::pace::testing
