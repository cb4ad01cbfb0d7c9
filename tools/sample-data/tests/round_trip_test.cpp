// One seed written in both forms reads back as the same facts.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/xbase/table.h"
#include "reports/frame/schema/positions.h"
#include "tools/sample-data/generator.h"
#include "tools/sample-data/memory_sink.h"
#include "tools/sample-data/sql_writer.h"
#include "tools/sample-data/xbase_writer.h"

namespace {

namespace fs = std::filesystem;
using core::Value;
using schema::Dialect;

// The same reference day as the generator tests; ACCT_YR 2024 below and the year range probed for
// per-year files both depend on it.
const core::Date kToday = core::Date::fromYmd(2024, 6, 15);

// Owns a temporary folder holding both written forms plus the in-memory copy of the same
// generation; the destructor removes the folder using the error_code overload, so removal failures
// are ignored rather than thrown.
struct Written {
    ~Written() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    fs::path root;
    sample::MemorySink memory;
    fs::path sql() const { return root / "sql"; }
    fs::path xbase() const { return root / "xbase"; }
};

const std::vector<sample::HotelInfo> kOne = {{"H0001", "Harbor View Hotel", "Boston", "MA", 1, "Harbor"}};
const std::vector<sample::HotelInfo> kTwo = {{"H0002", "Lakeside Inn", "Chicago", "IL", 2, "Lakeside"},
                                             {"H0003", "Lakeside Suites", "Chicago", "IL", 2, "Lakeside"}};

// The process id in the folder name keeps concurrent test processes apart, and any leftover folder
// is cleared first; the fan-out sink hands one generation (seed 42, 120 rows) to memory, SQL and
// xBase alike.
std::unique_ptr<Written> writeBoth(const std::string& name, std::vector<sample::HotelInfo> hotels, int index) {
    auto w = std::make_unique<Written>();
    w->root = fs::path(::testing::TempDir()) / ("sample_rt_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(w->root);
    sample::DatabasePlan db = sample::databaseVariation(index);
    db.name = hotels.front().code;
    db.hotels = std::move(hotels);
    sample::SqlDatabaseWriter sql(w->sql(), sample::stagingFolderUnder("/dev/shm", "rt_" + name));
    sample::XbaseFolderWriter xb(w->xbase());
    sample::FanOutSink both;
    both.add(&w->memory);
    both.add(&sql);
    both.add(&xb);
    sample::generateDatabase(db, sample::Scale::fromRows(120), 42, kToday, both);
    return w;
}

// Written once, read by every test: a one-hotel and a two-hotel database.
Written& oneHotel() {
    // Function-local statics write each database once per process on first use; they are destroyed
    // at exit, which removes the folders.
    static auto w = writeBoth("one", kOne, 0);
    return *w;
}
Written& twoHotels() {
    static auto w = writeBoth("two", kTwo, 1);
    return *w;
}

// Per column: row count, sum of numbers, and an order-free fingerprint of texts
// and dates. Texts are compared as far as code page 1252 (the xBase form) holds them.
struct Totals {
    int64_t rows = 0;
    std::map<std::string, double> sums;
    std::map<std::string, uint64_t> prints;

    // Column names are upper-cased so both forms key alike. Numbers and bools are summed as
    // doubles. Texts lose trailing spaces so padded fixed-width fields match unpadded ones, and
    // dates become ISO text. Each text round-trips through code page 1252 before hashing, so
    // characters that form can't hold compare equal. Empty texts add nothing, and summing hashes
    // makes the fingerprint independent of row order.
    void add(const std::string& column, const Value& v) {
        const std::string c = core::toUpper(column);
        if (v.isNumber() || v.isBool()) {
            sums[c] += v.toDouble();
        } else if (!v.isNull()) {
            const std::string text = v.isString() ? core::trimmedRight(v.toString()) : core::isoDateTime(v.toDateTime());
            if (!text.empty()) prints[c] += std::hash<std::string>{}(core::cp1252ToUtf8(core::utf8ToCp1252(text)));
        }
    }
};

// Reads the whole table with a select and keeps only the columns both forms share.
Totals sqlTotals(const fs::path& folder, const std::string& table, const std::set<std::string>& columns) {
    sql::Database db(folder);
    const sql::RecordSet rs = db.query("select * from " + table);
    Totals t;
    t.rows = static_cast<int64_t>(rs.rows.size());
    for (size_t r = 0; r < rs.rows.size(); ++r)
        for (size_t c = 0; c < rs.fields.size(); ++c)
            if (columns.count(core::toUpper(rs.fields[c].name)))
                t.add(rs.fields[c].name, rs.rows.value(r, static_cast<int>(c)));
    return t;
}

// Accumulates every listed file into one Totals, so a table split by year compares as a whole.
Totals xbaseTotals(const fs::path& folder, const std::vector<std::string>& files, const std::set<std::string>& columns) {
    Totals t;
    for (const std::string& file : files) {
        xbase::Table x(folder.string(), file);
        x.open();
        for (x.first(); !x.eof(); x.next()) {
            ++t.rows;
            for (int c = 0; c < x.fieldCount(); ++c)
                if (columns.count(core::toUpper(x.fieldDefs()[static_cast<size_t>(c)].name)))
                    t.add(x.fieldDefs()[static_cast<size_t>(c)].name, x.value(c));
        }
    }
    return t;
}

// A per-year table has one file per year; years from three before to three after the reference
// year (2021 to 2027) are probed, and only files that exist are kept.
std::vector<std::string> xbaseFiles(const fs::path& folder, const schema::Table& t) {
    if (!t.xbaseFilePerYear) return {t.xbaseFileName()};
    std::vector<std::string> out;
    for (int year = kToday.year() - 3; year <= kToday.year() + 3; ++year)
        if (fs::exists(folder / t.xbaseFileName(year))) out.push_back(t.xbaseFileName(year));
    return out;
}

// For each table held in memory and in both forms, the compared columns are those in both forms.
// Memory gives the expected totals; each read-back form must match the row count, each sum within
// 1e-6, and the fingerprints exactly.
void expectSameFacts(Written& w) {
    int compared = 0;
    for (const schema::Table& t : schema::tables()) {
        ds::MemTable* mem = w.memory.table(t.name);
        if (!mem || !t.hasForm(Dialect::Sql) || !t.hasForm(Dialect::Xbase)) continue;
        SCOPED_TRACE(t.name);
        std::set<std::string> both;
        for (const ds::FieldDef& f : mem->fieldDefs()) {
            const schema::Column* c = t.column(f.name);
            if (c->inForm(Dialect::Sql) && c->inForm(Dialect::Xbase)) both.insert(c->name);
        }
        Totals expected;
        expected.rows = mem->recordCount();
        for (const auto& row : mem->rows())
            for (size_t c = 0; c < row.size(); ++c)
                if (both.count(mem->fieldDefs()[c].name)) expected.add(mem->fieldDefs()[c].name, row[c]);
        const Totals fromSql = sqlTotals(w.sql(), t.name, both);
        const Totals fromXbase = xbaseTotals(w.xbase(), xbaseFiles(w.xbase(), t), both);
        for (const Totals* got : {&fromSql, &fromXbase}) {
            EXPECT_EQ(got->rows, expected.rows);
            // at() throws when a read-back form lacks a summed column, so a missing column fails
            // the test.
            for (const auto& [column, sum] : expected.sums) EXPECT_NEAR(got->sums.at(column), sum, 1e-6) << column;
            EXPECT_EQ(got->prints, expected.prints);
        }
        ++compared;
    }
    // More than 25 tables must have been compared, so the loop can't pass by skipping nearly
    // everything.
    EXPECT_GT(compared, 25);
}

TEST(RoundTrip, OneSeedGivesEqualTablesInBothForms) {
    expectSameFacts(oneHotel());
    expectSameFacts(twoHotels());
}

TEST(RoundTrip, HotelsHeldByADatabase) {
    for (const auto& [w, hotels] : {std::pair{&oneHotel(), kOne}, std::pair{&twoHotels(), kTwo}}) {
        sql::Database db(w->sql());
        EXPECT_EQ(db.query("Select * From Hotels2 Order by LOCCODE").rows.size(), hotels.size());
        xbase::Table x(w->xbase().string(), "HOTELS2.DBF");
        x.open();
        EXPECT_EQ(x.recordCount(), static_cast<int64_t>(hotels.size()));
        // Operational rows carry each hotel's code.
        for (const auto& h : hotels)
            EXPECT_GT(db.query("select * from DailyRm where (loccode = '" + h.code + "')").rows.size(), 0u) << h.code;
    }
}

// Each key of the stored tags, computed from the record as the tag expression says.
std::string keyOf(xbase::Table& x, const schema::Table& t, const std::string& expression) {
    std::string key;
    for (const std::string& term : core::split(expression, '+')) {
        const bool dtos = core::startsWithNoCase(term, "DTOS(");
        const std::string field = dtos ? term.substr(5, term.size() - 6) : term;
        const Value v = x.fieldByName(field).value();
        if (dtos) {
            key += core::dtosDate(v.toDate());
        } else {
            std::string s = v.toString();
            s.resize(static_cast<size_t>(t.column(field)->size), ' ');
            key += s;
        }
    }
    return key;
}

TEST(RoundTrip, GeneratedTagsReadInKeyOrder) {
    Written* w = &oneHotel();
    int tags = 0;
    for (const schema::Table& t : schema::tables()) {
        if (t.tags.empty() || !t.hasForm(Dialect::Xbase)) continue;
        for (const std::string& file : xbaseFiles(w->xbase(), t)) {
            for (const schema::IndexTag& tag : t.tags) {
                SCOPED_TRACE(file + " " + tag.name);
                xbase::Table x(w->xbase().string(), file);
                x.setIndexName(tag.name);
                x.open();
                std::string previous;
                int64_t n = 0;
                // Walking in tag order, each key must be no less than the one before, and the walk
                // must visit every record.
                for (x.first(); !x.eof(); x.next(), ++n) {
                    const std::string key = keyOf(x, t, tag.keyExpression);
                    ASSERT_LE(previous, key);
                    previous = key;
                }
                EXPECT_EQ(n, x.recordCount());
                ++tags;
            }
        }
    }
    // At least 12 tags across all tables and files must have been walked.
    EXPECT_GE(tags, 12);
}

TEST(RoundTrip, PositionalColumnsStandOnePlaceApart) {
    Written* w = &oneHotel();
    sql::Database db(w->sql());
    for (const char* table : {"PACERMS", "PACERMS2", "PACEFB", "ACCTCAL"}) {
        SCOPED_TRACE(table);
        const sql::RecordSet rs = db.query(std::string("select * from ") + table);
        xbase::Table x(w->xbase().string(), schema::table(table).xbaseFileName());
        x.open();
        ASSERT_EQ(static_cast<int64_t>(rs.rows.size()), x.recordCount());
        ASSERT_GT(x.recordCount(), 0);
        size_t r = 0;
        // xBase position p must equal SQL column p+1, since the SQL form holds one more leading
        // column; xBase position 0 is not compared. This relies on both forms returning rows in
        // the same order.
        for (x.first(); !x.eof(); x.next(), ++r)
            for (int p = 1; p < x.fieldCount(); ++p)
                ASSERT_EQ(x.value(p).toString(), rs.rows.value(r, p + 1).toString()) << "xBase position " << p;
    }
    // Month 1 definite rooms of the first snapshot, by position in both forms.
    const sql::RecordSet rs = db.query("select * from PaceRms");
    const int sqlPos = schema::paceRmsPosition(Dialect::Sql, schema::BookingStatus::Definite, 1, schema::PaceMeasure::Rooms);
    const int xbPos = schema::paceRmsPosition(Dialect::Xbase, schema::BookingStatus::Definite, 1, schema::PaceMeasure::Rooms);
    // Month 1 definite rooms stand at position 6 in SQL and 5 in xBase, one place apart as checked
    // above.
    EXPECT_EQ(sqlPos, 6);
    EXPECT_EQ(xbPos, 5);
    EXPECT_EQ(rs.fields[static_cast<size_t>(sqlPos)].name, "D_RMS_1");
    xbase::Table x(w->xbase().string(), "pacerms.dbf");
    x.open();
    EXPECT_EQ(x.fieldDefs()[static_cast<size_t>(xbPos)].name, "D_RMS_1");
    EXPECT_EQ(x.value(xbPos).toInt(), rs.rows.value(0, sqlPos).toInt());
}

// Accounting periods from the 28th read alike in both forms.
TEST(RoundTrip, CalendarFromThe28thInBothForms) {
    // Variation 5 is written to its own folder for this test alone and removed when the test ends.
    auto w = writeBoth("cal28", kOne, 5);
    expectSameFacts(*w);
    sql::Database db(w->sql());
    const sql::RecordSet rs = db.query("select BEGIN_1, END_12 from ACCTCAL where ACCT_YR = '2024'");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(rs.rows.value(0, 0).toDate(), core::Date::fromYmd(2023, 12, 28));
    EXPECT_EQ(rs.rows.value(0, 1).toDate(), core::Date::fromYmd(2024, 12, 27));
    xbase::Table x(w->xbase().string(), "acctcal.dbf");
    // The filter leaves only the 2024 accounting year, which must be a single record.
    x.setFilter("ACCT_YR = '2024'");
    x.open();
    ASSERT_EQ(x.recordCount(), 1);
    EXPECT_EQ(x["BEGIN_1"].asDate(), core::Date::fromYmd(2023, 12, 28));
    EXPECT_EQ(x["END_12"].asDate(), core::Date::fromYmd(2024, 12, 27));
}

TEST(RoundTrip, TablesFoundWhateverTheLetterCase) {
    Written* w = &oneHotel();
    sql::Database db(w->sql());
    // Table names in queries match regardless of case and a trailing space.
    EXPECT_EQ(db.query("select * From CGoals ").rows.size(), db.query("SELECT * FROM cgoals").rows.size());
    // Each file name must open whatever its case, and each table must answer at least one of the
    // field names in mixed case.
    for (const char* file : {"cgoals.dbf", "CGOALS.DBF", "Salecall.DBF", "CHG_LOG.DBF", "System.dbf"}) {
        xbase::Table x(w->xbase().string(), file);
        EXPECT_NO_THROW(x.open()) << file;
        EXPECT_TRUE(x.hasField("Sales_Id") || x.hasField("misc2") || x.hasField("loccode")) << file;
    }
    // Files on disk are found by mixed-case paths too, including the memo file that goes with
    // ACCOUNT.
    EXPECT_TRUE(fs::exists(w->xbase() / "CGoals.DBF"));
    EXPECT_TRUE(fs::exists(w->xbase() / "chg_log.dbf"));
    EXPECT_TRUE(fs::exists(w->xbase() / "ACCOUNT.FPT"));
}

}  // namespace
