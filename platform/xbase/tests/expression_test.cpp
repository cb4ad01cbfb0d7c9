// xBase expressions evaluated on one record: a table of cases.

#include <gtest/gtest.h>

#include "platform/core/clock.h"
#include "platform/xbase/expression.h"

namespace xbase {
namespace {

using core::Value;

class ExpressionTest : public ::testing::Test {
protected:
    void SetUp() override {
        header = makeHeader({{"LOCCODE", 'C', 5},
                             {"SALES_ID", 'C', 3},
                             {"BOOK_DATE", 'D'},
                             {"EMPTY_DATE", 'D'},
                             {"ROOMS", 'N', 6},
                             {"RATE", 'N', 8, 2},
                             {"CANCEL", 'C', 1},
                             {"ACTIVE", 'L'},
                             {"YEAR", 'C', 4},
                             {"ACCT_NAME", 'C', 20},
                             {"QTY", 'I'},
                             {"STAMP", 'T'}},
                            DbfFlavor::VisualFoxPro, "test.dbf");
        // The record starts blank, so EMPTY_DATE, which is never set, holds an empty date for the
        // empty() and dtos() cases.
        record = blankRecord(header);
        set("LOCCODE", Value("H1"));
        set("SALES_ID", Value("ABC"));
        set("BOOK_DATE", Value(core::Date::fromYmd(2024, 3, 5)));
        set("ROOMS", Value(12));
        set("RATE", Value(99.5));
        set("CANCEL", Value("Y"));
        set("ACTIVE", Value(true));
        set("YEAR", Value("2024"));
        set("ACCT_NAME", Value("Acme Café"));
        set("QTY", Value(-7));
        set("STAMP", Value(core::DateTime::fromYmdHms(2024, 3, 5, 10, 30)));
    }

    // Values are stored through encodeField, the same encoder a post uses, so the expressions read
    // bytes as a table would hold them.
    void set(const char* field, const Value& v) {
        encodeField(header.fields[size_t(header.fieldIndex(field))], record.data(), v, header);
    }

    // Each call compiles the text again. A bad expression therefore throws from compile() before
    // anything is evaluated.
    Value eval(const std::string& text) { return Expression::compile(text, header).evaluate(record.data()); }
    bool test(const std::string& text) { return Expression::compile(text, header).test(record.data()); }

    DbfHeader header;
    std::string record;
};

TEST_F(ExpressionTest, Conditions) {
    struct Case {
        const char* text;
        bool expected;
    };
    // Text '=' ignores trailing blanks but does not match prefixes, so 'H1' equals loccode while
    // 'H' and 'H10' do not. .and. binds tighter than .or.: true .or. (x .and. .f.) gives true,
    // whereas left-to-right evaluation would give false. In the same way, rooms + 3 * 2 is 12 + 6
    // = 18. The '-' operator on texts moves the left text's trailing blanks to the end of the
    // result.
    const Case cases[] = {
        // the filters the reports build
        {"dtos(book_date) >= '20240101' .and. dtos(book_date) <= '20241231' .and. sales_id = 'ABC'", true},
        {"dtos(book_date) >= '20240306'", false},
        {"loccode = 'H1'", true},
        {"loccode = 'H10'", false},   // no prefix match
        {"loccode = 'H'", false},
        {"loccode == 'H1   '", true},  // trailing blanks never count
        {"'H1' = loccode", true},
        {"loccode <> 'H1'", false},
        {"loccode # 'H2'", true},
        {"loccode != 'H2'", true},
        {"cancel <> 'Y'", false},
        {"Year = '2024' .and. loccode = 'H1'", true},
        {"(dtos(book_date) >= '20240101') .or. (dtos(book_date) <= '20230101') .and. .f.", true},
        {".not. active", false},
        {"!active .or. rooms > 11", true},
        {"rooms = 12 .and. rate > 99.49 .and. rate < 99.51", true},
        {"rooms + 3 * 2 = 18", true},
        {"(rooms + 3) * 2 = 30", true},
        {"-rooms < 0", true},
        {"rooms / 5 = 2.4", true},
        {"'BC' $ sales_id", true},
        {"'X' $ sales_id", false},
        {"'' $ sales_id", false},
        {"book_date = ctod('03/05/24')", true},
        {"book_date = ctod('03/05/2024')", true},
        {"book_date > {^2024-03-04}", true},
        {"book_date - 4 = {^2024-03-01}", true},
        {"book_date - ctod('03/01/24') = 4", true},
        {"empty(empty_date) .and. !empty(book_date)", true},
        {"dtos(empty_date) = '        '", true},
        {"empty(dtos(empty_date))", true},
        {"empty_date < book_date", true},
        {"year(book_date) = 2024 .and. month(book_date) = 3 .and. day(book_date) = 5", true},
        {"upper(acct_name) = 'ACME CAFÉ'", true},
        {"lower(sales_id) = 'abc'", true},
        {"trim(loccode) + '-' = 'H1-'", true},
        {"loccode + '-' = 'H1   -'", true},
        {"loccode - '-' = 'H1-   '", true},
        {"alltrim('  x  ') = 'x' .and. ltrim('  x') = 'x' .and. rtrim('x  ') == 'x'", true},
        {"left(acct_name, 4) = 'Acme' .and. right('abcdef', 2) = 'ef'", true},
        {"substr(sales_id, 2, 1) = 'B' .and. substr(sales_id, 2) = 'BC'", true},
        {"str(rooms) = '        12'", true},
        {"str(rate, 8, 1) = '    99.5'", true},
        {"str(2.5, 3) = '  3'", true},  // halves away from zero, as xBase does
        {"val('12.5') = 12.5 .and. val(' 7abc') = 7", true},
        {"len(sales_id) = 3 .and. len(trim(loccode)) = 2", true},
        {"iif(rooms > 10, 'big', 'small') = 'big'", true},
        {"iif(active, 1, 2) = 1", true},
        {"deleted()", false},
        {"dtoc(book_date) = '03/05/24'", true},
        {"qty = -7 .and. qty < 0", true},
        {"ttod(stamp) = book_date", true},
        {"stamp > {^2024-03-05}", true},
        {"active = .t. .and. active <> .f.", true},
        {"sales_id < 'ABD' .and. sales_id > 'AB' .and. sales_id >= 'ABC' .and. sales_id <= 'ABC  '", true},
        {"padl('7', 3, '0') = '007' .and. padr('a', 2) == 'a '", true},
        {"at('C', sales_id) = 3", true},
        {"max(rooms, 20) = 20 .and. min(rooms, 20) = 12", true},
        {"round(rate, 0) = 100 .and. int(rate) = 99 .and. abs(-rate) = 99.5", true},
        {"[H1] = loccode .and. \"H1\" = loccode", true},
        {"x->loccode = 'H1'", true},
        {"SUBS(sales_id, 1, 1) = 'A' .and. ALLT(loccode) = 'H1'", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Each case runs under its own trace, so a failing expression is named and the remaining
        // cases still run.
        EXPECT_EQ(test(c.text), c.expected);
    }
}

// The results keep their field widths: upper(acct_name) still has 20 characters, including
// trailing blanks. Arithmetic on a numeric field gives a double, 24.0, not an integer.
TEST_F(ExpressionTest, Values) {
    EXPECT_EQ(eval("dtos(book_date)"), Value("20240305"));
    EXPECT_EQ(eval("dtos(empty_date)"), Value("        "));
    EXPECT_EQ(eval("upper(acct_name)"), Value("ACME CAFÉ           "));
    EXPECT_EQ(eval("rooms * 2"), Value(24.0));
    EXPECT_EQ(eval("book_date + 30"), Value(core::Date::fromYmd(2024, 4, 4)));
    // While this clock is alive, date() returns its fixed day rather than today.
    core::FixedClock clock(core::Date::fromYmd(2025, 1, 2));
    EXPECT_EQ(eval("date()"), Value(core::Date::fromYmd(2025, 1, 2)));
}

// Positions count characters from 1. In "loccode = 'H1' .and. bogus(3)", the 21 characters before
// bogus put it at 22. An end-of-text error points one past the text, at 11 for the 10-character
// "loccode = ".
TEST_F(ExpressionTest, ErrorsNameWhatAndWhere) {
    struct Case {
        const char* text;
        int position;
        const char* fragment;
    };
    const Case cases[] = {
        {"status <> 'P'", 1, "Unknown field 'STATUS'"},
        {"loccode = 'H1' .and. bogus(3)", 22, "Unknown function 'BOGUS'"},
        {"loccode = ", 11, "Unexpected end"},
        {"loccode = 'H1", 11, "Unterminated text"},
        {"rooms = 'x'", 7, "Cannot compare a number with a text"},
        {"loccode .and. .t.", 1, ".and. needs a logical"},
        {"(rooms > 1", 11, "Expected ')'"},
        {"dtos(loccode)", 6, "dtos() needs a date"},
        {"substr(loccode)", 1, "Wrong number of arguments"},
        {"rooms > 1 )", 11, "Unexpected ')'"},
        {"loccode = 'a' @", 15, "Unexpected character '@'"},
        {"", 1, "Empty expression"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Expression::compile(c.text, header);
            // compile() must throw. If it returns normally, the case is reported as a failure.
            ADD_FAILURE() << "no error";
        } catch (const ExpressionError& e) {
            EXPECT_EQ(e.position(), c.position) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
            // The message itself must also carry "position N", not only the exception's position()
            // value.
            EXPECT_NE(std::string(e.what()).find("position " + std::to_string(c.position)), std::string::npos) << e.what();
        }
    }
}

TEST_F(ExpressionTest, IndexKeysSortAsTheirValues) {
    auto keyOf = [&](const std::string& expr) {
        std::string k;
        Expression::compile(expr, header).key(record.data(), k);
        return k;
    };
    // Character keys join their parts at full field width: 3 characters of SALES_ID plus 5 of
    // LOCCODE make 8. In the same way, 20 plus 5 makes 25.
    EXPECT_EQ(keyOf("sales_id + loccode"), "ABCH1   ");
    EXPECT_EQ(keyOf("upper(acct_name) + loccode").size(), 25u);
    EXPECT_EQ(keyOf("trim(loccode)"), "H1   ");  // padded to the widest result
    EXPECT_EQ(keyOf("loccode + dtos(book_date)"), "H1   20240305");

    // Numbers and dates: 8 ordered bytes.
    std::vector<double> numbers = {-1e9, -2.5, -1, -0.0, 0, 0.5, 1, 2, 1e12};
    // Each adjacent pair must keep its order as 8-byte strings, which std::string compares as
    // unsigned bytes. The check is LE, not LT, because -0.0 and 0 are neighbours in the list.
    for (size_t i = 1; i < numbers.size(); ++i) {
        char a[8], b[8];
        encodeNumberKey(numbers[i - 1], a);
        encodeNumberKey(numbers[i], b);
        EXPECT_LE(std::string(a, 8), std::string(b, 8)) << numbers[i - 1] << " vs " << numbers[i];
        // Every value after the first must also decode back from its key.
        EXPECT_DOUBLE_EQ(decodeNumberKey(b), numbers[i]);
    }
    std::string d = keyOf("book_date");
    ASSERT_EQ(d.size(), 8u);
    EXPECT_DOUBLE_EQ(decodeNumberKey(d.data()), 2460375.0);  // the day's Julian number
    EXPECT_EQ(keyOf("qty").size(), 4u);                       // integer fields key as 4 bytes
    // encodeKeyValue pads a text to the key width or cuts it short. A date key must equal the key
    // the compiled expression gives for the same day.
    EXPECT_EQ(encodeKeyValue(Value("H1"), ExprType::Character, 5), "H1   ");
    EXPECT_EQ(encodeKeyValue(Value("TOO LONG"), ExprType::Character, 3), "TOO");
    EXPECT_EQ(encodeKeyValue(Value(core::Date::fromYmd(2024, 3, 5)), ExprType::Date, 8), d);
}

}  // namespace
}  // namespace xbase
