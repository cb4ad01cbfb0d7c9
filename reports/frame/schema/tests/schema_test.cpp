/*
 * Tests the table catalogue in several ways. It checks lookups that ignore letter case and accept
 * xBase file names, including per-year budget files, and the stored names of data, index and memo
 * files. It checks the structural rules every table must keep for its forms to be made, and that
 * AUTH_TOT's tag agrees with authTotKey. It also covers the optional-column marks and the readers
 * of status codes and MISC2 flags.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "platform/core/text.h"
#include "reports/frame/schema/codes.h"
#include "reports/frame/schema/local_tables.h"
#include "reports/frame/schema/schema.h"

namespace {

using schema::Dialect;

// findTable accepts a bare name, a file name with its extension, or a per-year budget file, in any
// letter case. It returns the table under its upper-case name.
TEST(Schema, FindsTablesAndColumnsWhateverTheirLetterCase) {
    struct Case {
        const char* asked;
        const char* table;
    };
    const Case cases[] = {
        {"SaleCall", "SALECALL"},      {"salecall.dbf", "SALECALL"}, {"SALECALL.DBF", "SALECALL"},
        {"CGoals", "CGOALS"},          {"cgoals.dbf", "CGOALS"},     {"PaceRms2", "PACERMS2"},
        {"PaceRms.va1", "PACERMS"},    {"SGBUD24.DBF", "SGBUD"},     {"sgbud09.dbf", "SGBUD"},
        {"Hotels2", "HOTELS2"},        {"LNRAgreements", "LNRAGREEMENTS"}, {"system.DBF", "SYSTEM"},
    };
    for (const Case& c : cases) {
        const schema::Table* t = schema::findTable(c.asked);
        ASSERT_NE(t, nullptr) << c.asked;
        EXPECT_EQ(t->name, c.table) << c.asked;
    }
    // The year part must be digits, so SGBUD2X.DBF finds nothing. findTable returns null where
    // table throws std::out_of_range.
    EXPECT_EQ(schema::findTable("SGBUD2X.DBF"), nullptr);
    EXPECT_EQ(schema::findTable("NOSUCH"), nullptr);
    EXPECT_THROW(schema::table("NOSUCH"), std::out_of_range);

    const schema::Table& calls = schema::table("salecall");
    for (const char* n : {"Sales_Id", "SALES_ID", "sales_id"}) ASSERT_NE(calls.column(n), nullptr) << n;
    // Column lookup ignores case as well, and gives back the same Column object for either
    // spelling.
    EXPECT_EQ(calls.column("Sales_Id"), calls.column("sales_id"));
    EXPECT_NE(schema::local::findLocalTable("crpath.dbf"), nullptr);
    EXPECT_NE(schema::local::findLocalTable("LogPath.va1"), nullptr);
}

TEST(Schema, XbaseFileNamesKeepTheirStoredCaseAndPerYearBudgets) {
    EXPECT_EQ(schema::table("CGOALS").xbaseFileName(), "CGoals.DBF");
    EXPECT_EQ(schema::table("CGOALS").cdxFileName(), "CGoals.CDX");
    EXPECT_EQ(schema::table("CHG_LOG").cdxFileName(), "chg_log.cdx");
    // The per-year name takes the last two digits of the year: 2024 gives SGBUD24.DBF.
    EXPECT_EQ(schema::table("SGBUD").xbaseFileName(2024), "SGBUD24.DBF");
    EXPECT_EQ(schema::table("ACCOUNT").memoFileName(), "ACCOUNT.FPT");
    // A table can have an empty memo file name, as MASTPER does here.
    EXPECT_EQ(schema::table("MASTPER").memoFileName(), "");
    EXPECT_FALSE(schema::table("DAILYFB").hasForm(Dialect::Xbase));
    EXPECT_TRUE(schema::table("DAILYFB").hasForm(Dialect::Sql));
}

// Identifiers of an xBase key expression other than function names.
std::vector<std::string> fieldsOf(const std::string& expr) {
    std::vector<std::string> out;
    std::string word;
    // The loop runs one step past the end and reads a blank there, so a trailing word is flushed.
    // A word directly followed by '(' is a function name and is dropped. For example,
    // LOCCODE+DTOS(BLK_DATE) yields LOCCODE and BLK_DATE.
    for (size_t i = 0; i <= expr.size(); ++i) {
        const char ch = i < expr.size() ? expr[i] : ' ';
        // The cast keeps bytes above 127 from reaching isalnum as negative values.
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '_') {
            word += ch;
            continue;
        }
        if (!word.empty() && ch != '(') out.push_back(word);
        word.clear();
    }
    return out;
}

// Structural rules every table must keep, or one of the forms cannot be made.
TEST(Schema, EveryTableCanBeStoredInItsForms) {
    std::vector<const schema::Table*> all;
    for (const auto& t : schema::tables()) all.push_back(&t);
    // Local tables must keep the same rules as the shared catalogue.
    for (const auto& t : schema::local::localTables()) all.push_back(&t);
    std::set<std::string> names;
    for (const schema::Table* t : all) {
        SCOPED_TRACE(t->name);
        EXPECT_TRUE(t->hasForm(Dialect::Sql) || t->hasForm(Dialect::Xbase));
        std::set<std::string> columns;
        for (const auto& c : t->columns) {
            // Names are compared upper-cased, so two spellings of one name count as a duplicate.
            EXPECT_TRUE(columns.insert(core::toUpper(c.name)).second) << "duplicate " << c.name;
            EXPECT_EQ(c.name, core::toUpper(c.name));
            if (c.inForm(Dialect::Xbase) && t->hasForm(Dialect::Xbase)) {
                // xBase field names hold at most ten characters. This applies only to columns that
                // are in a table's xBase form.
                EXPECT_LE(c.name.size(), 10u) << c.name;
            }
            if (c.type == ds::FieldType::String) {
                EXPECT_GT(c.size, 0) << c.name;
            }
        }
        if (!t->sqlKey.empty()) {
            // A table with an SQL key must carry that column, and in its SQL form.
            ASSERT_NE(t->column(t->sqlKey), nullptr);
            EXPECT_TRUE(t->column(t->sqlKey)->inForm(Dialect::Sql));
        }
        // Every field named in an index tag must exist and be kept in the xBase form.
        for (const auto& tag : t->tags)
            for (const std::string& f : fieldsOf(tag.keyExpression)) {
                const schema::Column* c = t->column(f);
                ASSERT_NE(c, nullptr) << tag.name << ": " << f;
                EXPECT_TRUE(c->inForm(Dialect::Xbase)) << tag.name << ": " << f;
            }
    }
    // The SQL key columns are kept out of the xBase form (APPT2 keeps SGUID there).
    for (const auto& t : schema::tables()) {
        if (!t.hasForm(Dialect::Xbase) || t.name == "APPT2") continue;
        for (const char* key : {"AUTOID", "SGUID"}) EXPECT_EQ(t.position(key, Dialect::Xbase), -1) << t.name;
    }
}

TEST(Schema, AuthTotKeyMatchesItsTagExpression) {
    EXPECT_EQ(schema::table("AUTH_TOT").tag("date")->keyExpression, "LOCCODE+DTOS(BLK_DATE)");
    EXPECT_EQ(schema::authTotKey("H1", core::Date::fromYmd(2024, 3, 1)), "H1   20240301");
    // A five-character code fills its part of the key, so no padding appears: H1001 with 31
    // December 2024 gives H100120241231.
    EXPECT_EQ(schema::authTotKey("H1001", core::Date::fromYmd(2024, 12, 31)), "H100120241231");
}

TEST(Schema, OptionalColumnsAreMarked) {
    EXPECT_TRUE(schema::table("GROUPS").column("BEO_COMPLETE")->optional);
    EXPECT_TRUE(schema::table("SYSTEM").column("EXCLUDECON")->optional);
    EXPECT_TRUE(schema::table("USERS").column("ADMIN")->optional);
    EXPECT_FALSE(schema::table("GROUPS").column("EVENT_NO")->optional);
}

TEST(Codes, ReadExactlyAndRoundTrip) {
    for (auto s : schema::kBookingStatuses) EXPECT_EQ(schema::bookingStatusFromCode(schema::code(s)), s);
    for (auto s : schema::kTraceStatuses) EXPECT_EQ(schema::traceStatusFromCode(schema::code(s)), s);
    // Codes are read exactly as written: lower-case d is no booking status, and isCancelled
    // accepts Y but not y.
    EXPECT_EQ(schema::bookingStatusFromCode("d"), std::nullopt);
    EXPECT_EQ(schema::caption(schema::TraceStatus::Cancelled), "CXL");
    EXPECT_EQ(schema::word(schema::BookingStatus::Tentative), "TENTATIVE");
    EXPECT_TRUE(schema::codes::isCancelled("Y"));
    EXPECT_FALSE(schema::codes::isCancelled("y"));
    EXPECT_FALSE(schema::codes::isYes(""));

    struct Misc2 {
        const char* text;
        bool prospects;
        bool secondSales;
    };
    // The MISC2 flags are read by character position: Y sets the first flag, NY only the second,
    // and YY both. Empty text sets none.
    for (const Misc2& c : {Misc2{"Y", true, false}, Misc2{"NY", false, true}, Misc2{"", false, false},
                           Misc2{"YY", true, true}}) {
        EXPECT_EQ(schema::codes::misc2Flag(c.text, schema::codes::kMisc2CountProspects), c.prospects) << c.text;
        EXPECT_EQ(schema::codes::misc2Flag(c.text, schema::codes::kMisc2CreditSecondSales), c.secondSales) << c.text;
    }
}

}  // namespace
