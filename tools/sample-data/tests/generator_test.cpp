/*
 * Tests of the sample-data generator: each builds a database plan, runs generateDatabase into an
 * in-memory sink with a fixed seed and reference day, then reads tables back column by column. The
 * generate and oneHotel helpers fix the hotel list and seed, so only the variation index and row
 * scale change between tests. The column and texts helpers reduce a table's column to its values
 * or to its distinct string forms. The tests cover determinism, code domains, deliberately awkward
 * rows, optional columns per variation, and agreement of derived tables with the nights. They also
 * cover pace history and budgets, three-character segments, accounting periods from the 28th, and
 * unusual contacts, users and agreements.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "platform/core/text.h"
#include "reports/frame/schema/codes.h"
#include "reports/frame/schema/positions.h"
#include "tools/sample-data/generator.h"
#include "tools/sample-data/memory_sink.h"

namespace {

using core::Value;

// Every test passes this day to generateDatabase, so dates can be checked against a known point;
// for example, the budget years expected below run from 2023 to 2026, one year before to two years
// after it.
const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

// Keeps the variation's own settings (optional columns, flags such as misc2) and replaces only the
// name and hotel list, so every test sees the single hotel H0001 whatever the index.
sample::DatabasePlan oneHotel(int index = 0) {
    sample::DatabasePlan db = sample::databaseVariation(index);
    db.name = "H0001";
    db.hotels = {{"H0001", "Harbor View Hotel", "Boston", "MA", 1, "Harbor"}};
    return db;
}

// Seed 7 is fixed, so two calls with the same index and rows give identical tables; the sink is
// returned by owning pointer so callers can keep several generations alive at once.
std::unique_ptr<sample::MemorySink> generate(int index = 0, int rows = 300) {
    auto sink = std::make_unique<sample::MemorySink>();
    sample::generateDatabase(oneHotel(index), sample::Scale::fromRows(rows), 7, kToday, *sink);
    return sink;
}

// Reads a column of every row of a generated table.
std::vector<Value> column(sample::MemorySink& s, const char* table, const char* name) {
    // The field index is looked up once per call; a missing column is reported with its table and
    // name before the rows are read.
    ds::MemTable* t = s.table(table);
    const int i = t->fieldIndex(name);
    EXPECT_GE(i, 0) << table << "." << name;
    std::vector<Value> out;
    for (const auto& row : t->rows()) out.push_back(row[static_cast<size_t>(i)]);
    return out;
}

// Collapses values to their distinct string forms, so a set's size counts distinct codes.
std::set<std::string> texts(const std::vector<Value>& values) {
    std::set<std::string> out;
    for (const Value& v : values) out.insert(v.toString());
    return out;
}

TEST(Generator, SameSeedSameRowsAndScaleFollowsTheOptions) {
    auto a = generate(), b = generate();
    ASSERT_EQ(a->tables().size(), b->tables().size());
    // Compares every table row for row, in order, so determinism covers row order as well as
    // content.
    for (const auto& [name, t] : a->tables()) EXPECT_EQ(t->rows(), b->table(name)->rows()) << name;
    // SALECALL holds exactly the requested rows, while DAILYRM and SALES may hold more than the
    // scale asks for.
    EXPECT_EQ(a->table("SALECALL")->recordCount(), 300);
    EXPECT_GE(a->table("DAILYRM")->recordCount(), 300);
    EXPECT_GE(a->table("SALES")->recordCount(), 300);

    sample::MemorySink other;
    // Only the seed differs from the run above, so differing SALECALL rows show the seed drives
    // the content.
    sample::generateDatabase(oneHotel(), sample::Scale::fromRows(300), 8, kToday, other);
    EXPECT_NE(other.table("SALECALL")->rows(), a->table("SALECALL")->rows());
}

TEST(Generator, HoldsWhatASalesOfficeRecords) {
    auto s = generate();
    EXPECT_GE(texts(column(*s, "SALECALL", "CALL_TYPE")).size(), 6u);
    EXPECT_EQ(texts(column(*s, "TRACES", "STATUS")), (std::set<std::string>{"C", "O", "X"}));
    EXPECT_EQ(texts(column(*s, "GROUPS", "STATUS")), (std::set<std::string>{"D", "P", "T"}));
    EXPECT_EQ(texts(column(*s, "GROUPS", "CANCEL")), (std::set<std::string>{"N", "Y"}));
    EXPECT_EQ(texts(column(*s, "SALES", "SEG_TYPE")), (std::set<std::string>{"G", "I"}));
    // Calls over the two years before the day the data leads up to.
    core::Date first = kToday, last;
    for (const Value& v : column(*s, "SALECALL", "DATE")) {
        first = std::min(first, v.toDate());
        last = std::max(last, v.toDate());
    }
    // The earliest call must be at least 600 days, about twenty months, before the reference day,
    // and no call may lie after it.
    EXPECT_LE(first, kToday.addDays(-600));
    EXPECT_LE(last, kToday);
    // These pace table counts are checked as exact multiples for the one-hotel plan at 300 rows.
    EXPECT_EQ(s->table("PACERMS")->recordCount(), 2 * 24);
    EXPECT_EQ(s->table("PACERMS2")->recordCount(), 12 * 24);
    EXPECT_EQ(s->table("PACEFB")->recordCount(), 6 * 24);
    EXPECT_EQ(s->table("HOTELS2")->recordCount(), 1);
}

TEST(Generator, HoldsTheAwkwardRows) {
    auto s = generate();
    // Scans a table's rows and stops at the first row the test accepts.
    auto has = [&](const char* table, auto&& test) {
        ds::MemTable* t = s->table(table);
        for (const auto& row : t->rows())
            if (test(*t, row)) return true;
        return false;
    };
    // Looks the column up by name on every call, trading speed for short test bodies.
    auto at = [](ds::MemTable& t, const std::vector<Value>& row, const char* name) {
        return row[static_cast<size_t>(t.fieldIndex(name))];
    };
    for (const char* table : {"ACCOUNT", "GROUPS"})
        EXPECT_TRUE(has(table, [&](ds::MemTable& t, const auto& r) {
            return at(t, r, "AUTOID").toInt() == 0 && at(t, r, "SGUID").toString().empty();
        })) << table << ": AUTOID 0 with an empty key";
    // A key of three spaces is a separate case from the empty key checked above.
    EXPECT_TRUE(has("GROUPS", [&](ds::MemTable& t, const auto& r) { return at(t, r, "SGUID").toString() == "   "; }));
    EXPECT_TRUE(has("SALECALL", [&](ds::MemTable& t, const auto& r) { return at(t, r, "FILE_CODE").toString().empty(); }));
    EXPECT_TRUE(has("DAILYRM", [&](ds::MemTable& t, const auto& r) { return at(t, r, "ROOMS").isNull(); }));
    EXPECT_TRUE(has("GROUPS", [&](ds::MemTable& t, const auto& r) { return at(t, r, "BOOK_DATE").isNull(); }));
    EXPECT_TRUE(has("ACCOUNT", [&](ds::MemTable& t, const auto& r) {
        return at(t, r, "ACCT_NAME").toString().find('\'') != std::string::npos;
    }));
    // Only the first character is examined, so any LOST_CODE starting with a space satisfies it.
    EXPECT_TRUE(has("LOSTBUS", [&](ds::MemTable& t, const auto& r) { return at(t, r, "LOST_CODE").toString()[0] == ' '; }));
    EXPECT_TRUE(has("CALLGOAL", [&](ds::MemTable& t, const auto& r) { return at(t, r, "SALE_CODE").toString() == "app"; }));

    // Optional columns differ by database.
    EXPECT_GE(s->table("GROUPS")->fieldIndex("BEO_COMPLETE"), 0);
    // Thirty rows are enough here because only the presence of columns is checked, not their data.
    auto older = generate(2, 30);
    EXPECT_EQ(older->table("GROUPS")->fieldIndex("BEO_COMPLETE"), -1);
    EXPECT_EQ(generate(3, 30)->table("SYSTEM")->fieldIndex("EXCLUDECON"), -1);
    EXPECT_EQ(generate(4, 30)->table("USERS")->fieldIndex("ADMIN"), -1);
}

// The calendar's counters are what the authorised-rooms rebuild makes of the
// nights, and the change log nets to the rooms on the books.
TEST(Generator, DerivedTablesAgreeWithTheNights) {
    // 400 rows give enough calendar days for the checked-count floor below.
    auto s = generate(0, 400);
    // The misc2 flag of variation 0 decides whether nights with status P count toward the booked
    // rooms on the calendar.
    const bool prospects = schema::codes::misc2Flag(sample::databaseVariation(0).misc2, 1);
    std::map<int32_t, int64_t> booked;
    std::map<std::string, int64_t> byMonth;
    ds::MemTable* nights = s->table("DAILYRM");
    const auto f = [&](const char* n) { return static_cast<size_t>(nights->fieldIndex(n)); };
    // Cancelled nights count in neither total; byMonth is keyed by the first six characters of the
    // dtos form, so a night on 20240615 adds its ROOMS to "202406".
    for (const auto& r : nights->rows()) {
        if (r[f("CANCEL")].toString() == "Y") continue;
        const core::Date day = r[f("TRANS_DATE")].toDate();
        byMonth[core::dtosDate(day).substr(0, 6)] += r[f("ROOMS")].toInt();
        if (r[f("STATUS")].toString() == "P" && !prospects) continue;
        // Booked rooms per day are the sum of the four room-type columns, keyed by the day number.
        booked[day.days()] += r[f("SING")].toInt() + r[f("MULTI")].toInt() + r[f("TRIP")].toInt() + r[f("QUAD")].toInt();
    }
    ds::MemTable* cal = s->table("AUTH_TOT");
    const int cDay = cal->fieldIndex("BLK_DATE"), cBook = cal->fieldIndex("BOOK_RMS");
    int64_t checked = 0;
    for (const auto& r : cal->rows()) {
        const auto it = booked.find(r[static_cast<size_t>(cDay)].toDate().days());
        // A calendar day with no booked nights must show zero booked rooms; checked counts only
        // the days that matched a night.
        EXPECT_EQ(r[static_cast<size_t>(cBook)].toInt(), it == booked.end() ? 0 : it->second);
        checked += it != booked.end();
    }
    // Guards against passing when almost no calendar days line up with nights.
    EXPECT_GT(checked, 50);

    std::map<std::string, int64_t> logged;
    ds::MemTable* log = s->table("CHG_LOG");
    // The key joins YEAR and MONTH as text, so the equality below holds only if they join into the
    // same six-character form as byMonth's keys.
    for (const auto& r : log->rows())
        logged[r[static_cast<size_t>(log->fieldIndex("YEAR"))].toString() +
               r[static_cast<size_t>(log->fieldIndex("MONTH"))].toString()] +=
            r[static_cast<size_t>(log->fieldIndex("RM_BLOCK"))].toInt();
    // A month whose log nets to zero may have no nights at all, so a zero entry is added for it;
    // emplace leaves an existing nonzero entry alone, so a real mismatch still fails.
    for (auto& [month, rooms] : logged)
        if (rooms == 0) byMonth.emplace(month, 0);
    EXPECT_EQ(logged, byMonth);
}

// What the pace reports read: last year in full, calendars and budgets to the
// year after next, and the cases their rules single out.
TEST(Generator, HistoryCalendarsAndBudgetsForThePaceReports) {
    auto s = generate(0, 120);  // a small scale still fills every month
    ds::MemTable* nights = s->table("DAILYRM");
    const auto f = [&](const char* n) { return static_cast<size_t>(nights->fieldIndex(n)); };
    // With the reference day in 2024, only nights dated in 2023 and not cancelled add their
    // PICK_UP to their month.
    std::map<int, int64_t> pickedUp;  // last year's actuals by month
    std::set<std::string> statuses, events;
    for (const auto& r : nights->rows()) {
        const core::Date d = r[f("TRANS_DATE")].toDate();
        if (d.year() == kToday.year() - 1 && r[f("CANCEL")].toString() != "Y") pickedUp[d.month()] += r[f("PICK_UP")].toInt();
        statuses.insert(r[f("STATUS")].toString());
        events.insert(r[f("EVENT_NO")].toString());
    }
    // operator[] inserts zero for a month with no nights, so an empty month fails rather than
    // being skipped.
    for (int m = 1; m <= 12; ++m) EXPECT_GT(pickedUp[m], 0) << "month " << m;
    EXPECT_TRUE(statuses.count("X"));
    // Removing every event number that GROUPS holds leaves those nights belonging to no group;
    // exactly two are expected.
    for (const Value& v : column(*s, "GROUPS", "EVENT_NO")) events.erase(v.toString());
    EXPECT_EQ(events.size(), 2u) << "nights without a GROUPS row";

    // Cancelled nights that run over a month's end.
    bool cancelledOverMonthEnd = false;
    std::map<std::string, std::set<int>> cancelledMonths;
    // Cancelled nights are grouped by event, and any event spanning two or more calendar months
    // sets the flag; a December to January stay counts too, since 12 and 1 differ.
    for (const auto& r : nights->rows())
        if (r[f("CANCEL")].toString() == "Y")
            cancelledMonths[r[f("EVENT_NO")].toString()].insert(r[f("TRANS_DATE")].toDate().month());
    for (const auto& [event, months] : cancelledMonths) cancelledOverMonthEnd |= months.size() > 1;
    EXPECT_TRUE(cancelledOverMonthEnd);

    const auto years = [&](const char* table, const char* name) {
        std::set<std::string> out;
        for (const Value& v : column(*s, table, name)) out.insert(v.toString());
        return out;
    };
    // One year before to two years after the reference year.
    const std::set<std::string> expected = {"2023", "2024", "2025", "2026"};
    EXPECT_EQ(years("SGBUD", "YEAR"), expected);
    EXPECT_TRUE(years("ACCTCAL", "ACCT_YR").count("2026"));
}

// New business as a hotel books it: groups definite from the day they were
// booked and re-bookings carry their rooms, cancelled definites take theirs
// back, and bookings far ahead were booked over the past months, not all today.
TEST(Generator, ChangeLogHoldsNewBusinessAsBooked) {
    // 1500 rows give enough 2023 bookings for the per-month floor below.
    auto s = generate(0, 1500);
    ds::MemTable* log = s->table("CHG_LOG");
    const auto f = [&](const char* n) { return static_cast<size_t>(log->fieldIndex(n)); };
    std::map<int, int64_t> newBusiness;  // last year's, by month booked, as the pace reports count it
    int definiteNew = 0, definiteRebooked = 0, cancelledDefinite = 0;
    for (const auto& r : log->rows()) {
        const core::Date booked = r[f("TRANS_DATE")].toDate();
        if (booked.year() != kToday.year() - 1) continue;
        const std::string kind = r[f("TRANS_ID")].toString();
        const bool definite = r[f("STATUS")].toString() == "D", cancel = r[f("CANCEL")].toString() == "Y";
        const int64_t rooms = r[f("WASH_RMS")].toInt();
        // Adding a bool counts rows, so these tallies count entries with rooms of the right sign,
        // not rooms.
        if (definite && kind == "N") definiteNew += rooms > 0;
        if (definite && kind == "R") definiteRebooked += rooms > 0;
        if (definite && cancel) cancelledDefinite += rooms < 0;
        // Rooms are signed, so cancelled definites reduce the month they were logged in.
        if (definite && (kind == "N" || kind == "R" || cancel)) newBusiness[booked.month()] += rooms;
    }
    EXPECT_GT(definiteNew, 20);
    EXPECT_GT(definiteRebooked, 0);
    EXPECT_GT(cancelledDefinite, 0);
    int positiveMonths = 0;
    for (const auto& [month, rooms] : newBusiness) positiveMonths += rooms > 0;
    // At least 9 of the 12 months of 2023 must net to positive new business.
    EXPECT_GE(positiveMonths, 9);

    ds::MemTable* groups = s->table("GROUPS");
    const auto g = [&](const char* n) { return static_cast<size_t>(groups->fieldIndex(n)); };
    int bookedToday = 0, farAhead = 0;
    for (const auto& r : groups->rows()) {
        bookedToday += r[g("BOOK_DATE")].toDate() == kToday;
        // Counts groups arriving more than 420 days ahead that were booked on an earlier day than
        // the reference day.
        farAhead += r[g("ARR_DATE")].toDate() > kToday.addDays(420) && r[g("BOOK_DATE")].toDate() < kToday;
    }
    // Fewer than one group in twenty may be booked on the reference day; with 300 groups, at most
    // 14.
    EXPECT_LT(bookedToday * 20, static_cast<int>(groups->recordCount()));
    EXPECT_GT(farAhead, 0);
}

// Segment edits of the report forms take three characters: some groups book
// under such segments, with their nights, actuals, code-table rows, budgets and goals.
TEST(Generator, SomeGroupsBookUnderThreeCharacterSegments) {
    auto s = generate();
    const std::set<std::string> wanted = {"ASN", "COR"};
    // Collects only those SEGMENT values that are among the wanted codes, so other segments don't
    // affect the comparison.
    const auto shortCodes = [&](const char* table) {
        std::set<std::string> out;
        for (const Value& v : column(*s, table, "SEGMENT"))
            if (wanted.count(v.toString())) out.insert(v.toString());
        return out;
    };
    for (const char* table : {"GROUPS", "DAILYRM", "SALES", "MASTSEG", "SGBUD", "CGOALS", "PGOALS"})
        EXPECT_EQ(shortCodes(table), wanted) << table;
    std::set<std::string> groupSegments;
    for (const Value& v : column(*s, "GROUPS", "SEGMENT")) groupSegments.insert(v.toString());
    // More distinct segments than the two wanted ones shows the three-character codes sit beside
    // the others.
    EXPECT_GT(groupSegments.size(), wanted.size());  // the others stay
}

TEST(Generator, CalendarFromThe28thAndAHotelWithoutRecentSnapshots) {
    sample::DatabasePlan db = sample::databaseVariation(5);
    EXPECT_TRUE(db.periodsFrom28th);
    EXPECT_FALSE(sample::databaseVariation(0).periodsFrom28th);
    db.name = "H0001";
    db.hotels = {{"H0001", "Harbor View Hotel", "Boston", "MA", 1, "Harbor"},
                 {"H0002", "Harbor View Suites", "Boston", "MA", 1, "Harbor", 12}};
    sample::MemorySink s;
    // The two-hotel plan is generated directly into a local sink rather than through the shared
    // helpers.
    sample::generateDatabase(db, sample::Scale::fromRows(60), 7, kToday, s);

    ds::MemTable* cal = s.table("ACCTCAL");
    const auto at = [&](const std::vector<Value>& row, const char* name) {
        return row[static_cast<size_t>(cal->fieldIndex(name))].toDate();
    };
    bool seen = false;
    // Only the 2024 accounting year is checked: period 1 runs from 2023-12-28 to 2024-01-27,
    // period 3 begins 2024-02-28, and period 12 ends 2024-12-27.
    for (const auto& row : cal->rows()) {
        if (row[static_cast<size_t>(cal->fieldIndex("ACCT_YR"))].toString() != "2024") continue;
        seen = true;
        EXPECT_EQ(at(row, schema::acctCalBeginColumn(1).c_str()), core::Date::fromYmd(2023, 12, 28));
        EXPECT_EQ(at(row, schema::acctCalEndColumn(1).c_str()), core::Date::fromYmd(2024, 1, 27));
        EXPECT_EQ(at(row, schema::acctCalBeginColumn(3).c_str()), core::Date::fromYmd(2024, 2, 28));
        EXPECT_EQ(at(row, schema::acctCalEndColumn(12).c_str()), core::Date::fromYmd(2024, 12, 27));
    }
    EXPECT_TRUE(seen);

    // The second hotel's last snapshot is thirteen months old; the first has every month.
    std::map<std::string, std::string> latest;
    ds::MemTable* pace = s.table("PACERMS");
    // The latest snapshot per hotel is found by text maximum of YEAR+MONTH; a missing code starts
    // as the empty string, which any value exceeds.
    for (const auto& row : pace->rows()) {
        const std::string code = row[static_cast<size_t>(pace->fieldIndex("LOCCODE"))].toString();
        const std::string ym = row[static_cast<size_t>(pace->fieldIndex("YEAR"))].toString() +
                               row[static_cast<size_t>(pace->fieldIndex("MONTH"))].toString();
        latest[code] = std::max(latest[code], ym);
    }
    // 202405 is the month before the reference month, and 202305 is thirteen months before it.
    EXPECT_EQ(latest["H0001"], "202405");
    EXPECT_EQ(latest["H0002"], "202305");
}

// Rows the account, contact, user and tracking reports single out.
TEST(Generator, AwkwardContactsUsersAgreementsAndStays) {
    sample::DatabasePlan db = sample::databaseVariation(1);
    db.helpDeskUsers = true;
    db.name = "H0002";
    db.hotels = {{"H0002", "Lakeside Inn", "Chicago", "IL", 2, "Lakeside"},
                 {"H0003", "Lakeside Suites", "Chicago", "IL", 2, "Lakeside"}};
    sample::MemorySink s;
    sample::generateDatabase(db, sample::Scale::fromRows(200), 7, kToday, s);
    // Turns each row into a map from column name to value, so checks can name fields directly;
    // each call copies the whole table.
    const auto rows = [&](const char* table) {
        ds::MemTable* t = s.table(table);
        std::vector<std::map<std::string, Value>> out;
        for (const auto& r : t->rows()) {
            std::map<std::string, Value> named;
            for (size_t c = 0; c < r.size(); ++c) named[t->fieldDefs()[c].name] = r[c];
            out.push_back(std::move(named));
        }
        return out;
    };

    std::set<std::string> doNotEmail;
    bool comma = false, quote = false, lineBreak = false, beyond1252 = false, percent = false, blankEmail = false;
    for (auto& c : rows("CONTACTS")) {
        doNotEmail.insert(c["DONOTEMAIL"].toString());
        const std::string text = c["C_FIRST"].toString() + c["C_LAST"].toString() + c["C_TITLE"].toString();
        comma |= text.find(',') != std::string::npos;
        quote |= text.find('"') != std::string::npos;
        lineBreak |= text.find('\n') != std::string::npos;
        // A name counts as beyond code page 1252 when converting it yields a question mark.
        beyond1252 |= core::utf8ToCp1252(text).find('?') != std::string::npos;
        percent |= text.find('%') != std::string::npos;
        const std::string email = c["EMAIL"].toString();
        // The EMAIL value must be non-empty yet contain nothing but spaces.
        blankEmail |= !email.empty() && email.find_first_not_of(' ') == std::string::npos;
    }
    EXPECT_TRUE(comma && quote && lineBreak && beyond1252 && percent && blankEmail);
    // All four spellings must occur, the empty one included.
    for (const char* spelling : {"y", "Y", "YES", ""}) EXPECT_TRUE(doNotEmail.count(spelling)) << spelling;

    std::map<std::string, core::Date> lastLogIn;
    for (auto& l : rows("USERLOG")) {
        // Keeps each user's latest INDATE; operator[] starts an unseen user at a default Date.
        core::Date& d = lastLogIn[l["USERNAME"].toString()];
        d = std::max(d, l["INDATE"].toDate());
    }
    bool support = false, away = false;
    for (auto& u : rows("USERS")) {
        support |= u["FIRSTNAME"].toString() == "Support";
        // A user with no log rows gets a default Date here and is compared like any other.
        away |= lastLogIn[u["NAME"].toString()] < kToday.addDays(-90);
    }
    EXPECT_TRUE(support);
    EXPECT_TRUE(away);

    std::set<int> createdMonths;
    bool noHotel = false;
    for (auto& a : rows("LNRAGREEMENTS")) {
        // Agreements created in the reference year must cover every month up to it, six months for
        // a June reference day.
        if (a["CREATEDATE"].toDate().year() == kToday.year()) createdMonths.insert(a["CREATEDATE"].toDate().month());
        noHotel |= a["LOCCODE"].toString().empty();
    }
    EXPECT_EQ(createdMonths.size(), static_cast<size_t>(kToday.month()));
    EXPECT_TRUE(noHotel);

    // Two key accounts share a number; the second hotel books under CORP_NO2; stays ahead of today.
    std::map<std::string, int> keyAccountsByNumber;
    std::set<std::string> secondNumbers;
    for (auto& a : rows("ACCOUNT")) {
        // Counts key accounts per non-empty CORP_NO; any number held by two or more counts as
        // shared.
        if (a["KEYACCT"].toString() == "Y" && !a["CORP_NO"].toString().empty()) ++keyAccountsByNumber[a["CORP_NO"].toString()];
        if (!a["CORP_NO2"].toString().empty()) secondNumbers.insert(a["CORP_NO2"].toString());
    }
    int shared = 0;
    for (const auto& [number, count] : keyAccountsByNumber) shared += count >= 2;
    EXPECT_GE(shared, 1);
    bool secondHotelByCorpNo2 = false, future = false;
    for (auto& r : rows("SALES")) {
        // A SALES row for H0003 whose CORP_NO equals some account's CORP_NO2.
        secondHotelByCorpNo2 |= r["LOCCODE"].toString() == "H0003" && secondNumbers.count(r["CORP_NO"].toString());
        future |= r["DATE"].toDate() > kToday;
    }
    EXPECT_TRUE(secondHotelByCorpNo2);
    EXPECT_TRUE(future);
}

}  // namespace
