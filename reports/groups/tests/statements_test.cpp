// The new groups statements as texts: the condition for each date kind, status
// and cancellation choice, the fixed hotel code, "SQL Only" and the memo.

#include <gtest/gtest.h>

#include "platform/sql/errors.h"
#include "reports/frame/connect/dialect.h"
#include "reports/groups/new_groups_statements.h"

namespace reports::groups {
namespace {

core::Date day(int y, int m, int d) { return core::Date::fromYmd(y, m, d); }

// February booked range and May arrival range; everything else keeps NewGroupsOptions' defaults,
// which the first case shows to be definites only, uncancelled, by booked date.
NewGroupsOptions booked() {
    NewGroupsOptions o;
    o.bookedFrom = day(2024, 2, 1);
    o.bookedTo = day(2024, 2, 29);
    o.arrivalFrom = day(2024, 5, 1);
    o.arrivalTo = day(2024, 5, 31);
    return o;
}

// In the expected fragments the book date column stands bare, while the definite and arrival date
// columns are quoted; every date is an ANSI DATE literal.
const std::string kBooked = "(book_date >= DATE '2024-02-01') AND (book_date <= DATE '2024-02-29')";
const std::string kTurned = "(\"defdate\" >= DATE '2024-02-01') AND (\"defdate\" <= DATE '2024-02-29')";
const std::string kArrival = "(\"arr_date\" >= DATE '2024-05-01') AND (\"arr_date\" <= DATE '2024-05-31')";
// Appended after the closing parenthesis of the date-and-status part, for any code except
// kAllHotelsCode.
const std::string kHotel = " AND (loccode = 'H1')";

struct Case {
    const char* what;
    NewGroupsOptions options;
    std::string code;
    std::string condition;
};

// Takes the options by value, so each case edits its own copy of booked(); a capture-free lambda
// converts to the function pointer.
NewGroupsOptions change(NewGroupsOptions o, void (*f)(NewGroupsOptions&)) {
    f(o);
    return o;
}

TEST(NewGroupsStatements, ConditionByOptions) {
    const Case cases[] = {
        {"defaults: booked or turned definite, definites on the books", booked(), "H1",
         "Where (" + kBooked + " AND (Status = 'D') AND (cancel <> 'Y') or " + kTurned +
             " AND (Status = 'D') AND (cancel <> 'Y'))" + kHotel},
        {"tentatives only, every group", change(booked(), [](NewGroupsOptions& o) {
             o.definites = false;
             o.tentatives = true;
             // Printing all groups drops the cancel condition, and with tentatives alone there is
             // no turned-definite part.
             o.printAllGroups = true;
         }),
         "H1", "Where (" + kBooked + " AND (Status = 'T'))" + kHotel},
        {"prospects only, cancelled only", change(booked(), [](NewGroupsOptions& o) {
             o.definites = false;
             o.prospects = true;
             // Prospects give Status = 'P', and cancelled only turns the cancel test into cancel =
             // 'Y'.
             o.canceledOnly = true;
         }),
         "H1", "Where (" + kBooked + " AND (Status = 'P') AND (cancel = 'Y'))" + kHotel},
        {"definites and prospects take no status condition", change(booked(), [](NewGroupsOptions& o) {
             // Definites with prospects keep the turned-definite part but get no status test.
             o.prospects = true;
         }),
         "H1", "Where (" + kBooked + " AND (cancel <> 'Y') or " + kTurned + " AND (cancel <> 'Y'))" + kHotel},
        {"definites and tentatives leave prospects out; the fixed code takes no hotel condition",
         change(booked(), [](NewGroupsOptions& o) { o.tentatives = true; }), kAllHotelsCode,
         "Where (" + kBooked + " AND (Status <> 'P') AND (cancel <> 'Y') or " + kTurned +
             " AND (Status <> 'P') AND (cancel <> 'Y'))"},
        {"none ticked", change(booked(), [](NewGroupsOptions& o) { o.definites = false; }), "H1",
         "Where (" + kBooked + " AND (cancel <> 'Y'))" + kHotel},
        {"filters are quoted and repeated in the turned-definite part", change(booked(), [](NewGroupsOptions& o) {
             o.fileCode = "F1";
             // The quote in O'NEIL becomes O''NEIL inside the literal.
             o.segment = "O'NEIL";
             o.origin = "WEB";
         }),
         "H1",
         "Where (" + kBooked + " AND (file_code = 'F1') AND (segment = 'O''NEIL') AND (origin = 'WEB')" +
             " AND (Status = 'D') AND (cancel <> 'Y') or " + kTurned +
             " AND (file_code = 'F1') AND (segment = 'O''NEIL') AND (origin = 'WEB')" +
             " AND (Status = 'D') AND (cancel <> 'Y'))" + kHotel},
        {"arrival kind ignores the filters", change(booked(), [](NewGroupsOptions& o) {
             o.kind = DateKind::Arrival;
             o.definites = false;
             o.tentatives = o.prospects = true;
             // The arrival kind uses the quoted arr_date range, drops the turned part and ignores
             // the segment; tentatives and prospects together become Status <> 'D'.
             o.segment = "CORP";
         }),
         "H1", "Where (" + kArrival + " AND (Status <> 'D') AND (cancel <> 'Y'))" + kHotel},
        {"memo follows the hotel condition", change(booked(), [](NewGroupsOptions& o) {
             o.printAllGroups = true;
             // The memo text is appended verbatim after the hotel condition.
             o.memo = " AND (rm_block > 5)";
         }),
         "H1",
         "Where (" + kBooked + " AND (Status = 'D') or " + kTurned + " AND (Status = 'D'))" + kHotel +
             " AND (rm_block > 5)"},
        {"SQL Only without memo: no condition", change(booked(), [](NewGroupsOptions& o) { o.sqlOnly = true; }),
         "H1", ""},
        {"SQL Only: the memo is the condition", change(booked(), [](NewGroupsOptions& o) {
             o.sqlOnly = true;
             // With SQL Only the memo replaces the whole condition, Where included; without a memo
             // the condition is empty.
             o.memo = "Where (segment = 'X')";
         }),
         "H1", "Where (segment = 'X')"},
    };
    // Each case names itself in the failure output.
    for (const Case& c : cases) EXPECT_EQ(groupsCondition(c.options, c.code), c.condition) << c.what;
}

TEST(NewGroupsStatements, StatementAndCateringText) {
    NewGroupsOptions o = booked();
    const std::string condition = groupsCondition(o, "H1");
    // The prefix is placed before select unchanged.
    const std::string plain = groupsStatement("#T 300000 ", o, condition);
    EXPECT_EQ(plain.rfind("#T 300000 select file_code, event_no,", 0), 0u);
    // Without contactInfo the address columns are not selected.
    EXPECT_EQ(plain.find("addr1"), std::string::npos);
    EXPECT_NE(plain.find(" from groups " + condition + " Order By ARR_DATE"), std::string::npos);

    o.contactInfo = true;
    o.topCount = 3;
    const std::string top = groupsStatement("", o, condition);
    // contactInfo adds the address columns, and a top count switches the order to room block
    // descending.
    EXPECT_NE(top.find("grp_type, addr1, city, state, zip, book_date"), std::string::npos);
    EXPECT_NE(top.find(" Order By Rm_Block DESC"), std::string::npos);

    // The catering text is two statements: the event numbers of the matching groups go into
    // ##temp, then every DailyFB row whose event number is among them is read.
    EXPECT_EQ(cateringStatement(condition),
              "SELECT Event_No into ##temp FROM Groups " + condition +
                  " Order By \"EVENT_NO\"; Select Event_No, Food_Rev, Bev_Rev, Rent_Rev, aFood_Rev, aBev_Rev, "
                  "aRent_Rev From DailyFB Where Event_no in (select Event_No from ##Temp)");
}

TEST(NewGroupsStatements, MemoMayOnlyNarrowTheRead) {
    NewGroupsOptions o = booked();
    // A semicolon inside a quoted literal passes.
    o.memo = " AND (segment = 'A;B')";
    auto check = [&] { RequireSingleSelect(groupsStatement("#T 300000 ", o, groupsCondition(o, "H1"))); };
    EXPECT_NO_THROW(check());
    // A semicolon outside quotes, a second statement or a trailing "--" comment makes
    // RequireSingleSelect throw sql::SqlError.
    for (const char* memo : {"; delete from groups", " AND (1 = 1); drop table groups", " -- rest"}) {
        o.memo = memo;
        EXPECT_THROW(check(), sql::SqlError) << memo;
    }
}

}  // namespace
}  // namespace reports::groups
