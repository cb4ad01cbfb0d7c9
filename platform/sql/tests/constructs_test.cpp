// Every statement construct the reports and tools send, run against a small
// hotel database.

#include <gtest/gtest.h>

#include "platform/core/text.h"
#include "platform/sql/database.h"
#include "platform/sql/errors.h"
#include "platform/sql/tests/hotel_fixture.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql {
namespace {

// One statement form with the column whose values are checked and the values it must produce.
struct Construct {
    const char* what;
    const char* statement;
    // This name is matched ignoring case, so "Date" finds the DATE column.
    const char* column;    // whose values are compared
    // An empty text matches both a result with no rows and a single row whose value is empty, as
    // in the key and GUID entry.
    const char* expected;  // the values joined by '|'; "ERROR" when the statement must fail
};

// Each expected text depends on the rows that writeHotelDatabase writes, so changing that data
// means changing these lines. Several entries pin down case rules: LIKE and = compare
// case-sensitively, while table names ignore case.
const Construct kConstructs[] = {
    {"date range on a double-quoted column, with the time-out prefix",
     "#T 300000 select * From SaleCall Where (\"date\" >= DATE '2024-03-01') AND (\"date\" <= DATE '2024-03-31')",
     "FILE_CODE", "A1|A2"},
    {"date range on a bare column with a further condition",
     "#T 300000 select * From Traces Where (Trace_Date >= DATE '2024-03-01') AND (Trace_Date <= DATE '2024-03-31') "
     "AND (trace_code = 'FU')",
     "FILE_CODE", "A1|A2"},
    {"quoted DATE in the select list and spelled Date and DATE",
     "#T 300000 select acct_name, sales_id, call_type,  \"DATE\" From SaleCall Where (\"Date\" >= DATE '2024-03-01') "
     "AND (\"DATE\" <= DATE '2024-03-31') Order By Sales_Id, \"DATE\"",
     "ACCT_NAME", "Acme|Beta"},
    {"order by several columns, one descending", "Select File_Code, \"Date\" from SaleCall Order By File_Code, \"DATE\" Desc",
     "Date", "03/01/24|02/29/24|03/15/24|04/02/24"},
    {"TRUE and Is Null", "SELECT * FROM users where (admin <> True) or (Admin Is Null)", "NAME", "Bob Basic|Cy Null"},
    {"blanks and line breaks after the prefix", "  #T 200000 \n  Select *\n  From USERS\n  Order By LASTNAME", "NAME",
     "Bob Basic|Cy Null|Ann Admin"},
    {"quoted Year compared with a text", "#T 300000 select * From SgBud Where (\"Year\" = '2024') AND (loccode = 'H1')",
     "OCCRM_1", "500"},
    {"alternatives in parentheses",
     "#T 200000 Select * From PaceRms Where (loccode = 'H1') And ((\"Year\" = '2023') OR (\"Year\" = '2024'))", "YEAR",
     "2023|2024"},
    {"order clause with a quoted column between bare ones",
     "select * From DailyRm Where (\"trans_date\" >= DATE '2024-05-01') AND (\"trans_date\" <= DATE '2024-06-30') AND "
     "(cancel <> 'Y') Order By LOCCODE,\"TRANS_DATE\",CANCEL",
     "ROOMS", "40|15"},
    {"multi-hotel probe", "Select * From Hotels2 Order by LOCCODE", "LOCCODE", "H1|H2"},
    {"two statements through a temporary table",
     "SELECT Event_No into ##temp FROM Groups  Where ((book_date >= DATE '2024-01-01') AND (book_date <= DATE "
     "'2024-01-31') AND (Status = 'D') AND (cancel <> 'Y')) Order By \"EVENT_NO\"; Select Event_No, Food_Rev, Bev_Rev, "
     "Rent_Rev, aFood_Rev, aBev_Rev, aRent_Rev From DailyFB Where Event_no in (select Event_No from ##Temp)",
     "FOOD_REV", "1000.5|500"},
    {"TOP", "Select TOP 2 Event_No, Rm_Block From Groups Order By Rm_Block DESC", "EVENT_NO", "101|100"},
    {"nested date conditions with not-equal tests",
     "Select Loccode, Event_No From Groups Where ((\"defdate\" >= DATE '2024-01-01') AND (\"defdate\" <= DATE "
     "'2024-03-31')) AND (Book_Type <> 'C') AND (Cancel <> 'Y')",
     "EVENT_NO", "100|103"},
    {"leading blank after the prefix", "#T 300000  select file_code, acct_name, keyacct, memo from account where keyacct = 'Y'",
     "ACCT_NAME", "Acme"},
    {"text greater than the empty text", "Select FILE_CODE, C_FIRST, Email From Contacts  Where EMAIL > ''", "C_FIRST",
     "Jo"},
    {"key look-up by a text value", "Select * from Contacts where File_Code = 'A1'", "C_FIRST", "Jo|Al"},
    {"field catalogue", " Select * from #fields Where (upper(table_name) LIKE 'SALE%')", "FIELD_NAME",
     "AUTOID|FILE_CODE|SALES_ID|CALL_TYPE|DATE|ACCT_NAME|SGUID"},
    {"field catalogue, LIKE is case-sensitive", "#T 200000  Select * from #fields Where (upper(table_name) LIKE 'sale%')",
     "FIELD_NAME", ""},
    {"LIKE is case-sensitive", "select acct_name from SaleCall where acct_name like 'acme%'", "ACCT_NAME", "acme lower"},
    {"text comparison is case-sensitive", "select acct_name from SaleCall where acct_name = 'ACME'", "ACCT_NAME", ""},
    {"UPPER", "select file_code from SaleCall where UPPER(acct_name) = 'ACME LOWER'", "FILE_CODE", "A3"},
    {"LOWER", "select file_code from SaleCall where lower(acct_name) = 'acme'", "FILE_CODE", "A1|A1"},
    {"TRIM", "select c_first from Contacts where TRIM(c_last) = 'Ray'", "C_FIRST", "Jo"},
    {"BETWEEN dates",
     "select file_code from SaleCall where \"date\" between DATE '2024-03-01' and DATE '2024-04-30' order by autoid",
     "FILE_CODE", "A1|A2|A3"},
    {"IN list", "select file_code from SaleCall where call_type in ('VIS', 'XXX')", "FILE_CODE", "A2"},
    {"COUNT, GROUP BY, HAVING",
     "select sales_id, count(*) as n from SaleCall group by sales_id having count(*) > 1 order by sales_id", "N", "2|2"},
    {"SUM", "select sum(food_rev) as total from DailyFB where event_no = 100", "TOTAL", "1500.5"},
    {"DISTINCT", "select distinct file_code from SaleCall order by file_code", "FILE_CODE", "A1|A2|A3"},
    {"CAST to text", "select cast(rm_block as varchar(10)) as b from Groups where event_no = 100", "B", "40"},
    {"CAST to a number", "select cast('12' as integer) + 1 as n", "N", "13"},
    {"table names in any case", "select * From saleCALL where autoid = 2", "ACCT_NAME", "Beta"},
    {"a fixed single-table read", "Select * From Groups where event_no = 100", "BOOK_NAME", "Smith Wedding"},
    {"key and GUID columns", "Select AUTOID, SGUID From SALECALL where AUTOID = 4", "SGUID", ""},
    {"unknown double-quoted column", "select * from SaleCall where \"nosuch\" = 1", "FILE_CODE", "ERROR"},
    {"unknown table", "select * from NoSuchTable", "X", "ERROR"},
    {"syntax error", "select * SaleCall where", "X", "ERROR"},
};

// The hotel database is written once for the whole suite into one shared folder. The tests here
// only read it, and the test that updates data makes its own copy.
class Constructs : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = new testing::TempFolder;
        testing::writeHotelDatabase(folder_->path());
    }
    // Deletes the folder made in SetUpTestSuite, once after the last test of the suite.
    static void TearDownTestSuite() { delete folder_; }
    static testing::TempFolder* folder_;
};
// Null until SetUpTestSuite runs before the first test of the suite.
testing::TempFolder* Constructs::folder_ = nullptr;

// Joins one column's values across all rows, in row order. When no field matches, it returns a "no
// column" text, so the mismatch shows in the EXPECT_EQ message instead of indexing out of range.
std::string columnValues(const RecordSet& rs, const std::string& column) {
    int col = -1;
    for (size_t i = 0; i < rs.fields.size(); ++i)
        if (core::equalsNoCase(rs.fields[i].name, column)) col = static_cast<int>(i);
    if (col < 0) return "no column " + column;
    std::string out;
    // The separator goes before every row except the first. For example, two rows "A1" and "A2"
    // give "A1|A2", and no rows give "".
    for (size_t r = 0; r < rs.rows.size(); ++r) out += (r ? "|" : "") + rs.rows.value(r, col).toString();
    return out;
}

// A single Database runs every construct in table order. SCOPED_TRACE puts the construct's
// description on any failure inside the loop.
TEST_F(Constructs, EveryStatementFormRuns) {
    Database db(folder_->path());
    for (const auto& c : kConstructs) {
        SCOPED_TRACE(c.what);
        // An "ERROR" entry must throw SqlError in particular; any other exception fails the check.
        if (std::string(c.expected) == "ERROR") {
            EXPECT_THROW(db.query(c.statement), SqlError);
            continue;
        }
        // Any exception from an entry that should succeed is turned into a failure, so the loop
        // goes on to the remaining constructs.
        try {
            EXPECT_EQ(columnValues(db.query(c.statement), c.column), c.expected);
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST_F(Constructs, SelectStarGivesTheDeclaredColumnOrder) {
    Database db(folder_->path());
    RecordSet rs = db.query("select * from PaceRms");
    std::string names;
    for (const auto& f : rs.fields) names += f.name + ",";
    // select * lists the columns in their declared order, each followed by a comma here, including
    // the last.
    EXPECT_EQ(names, "AUTOID,LOCCODE,YEAR,MONTH,GROSS_NET,DATE,");
    EXPECT_EQ(rs.fields[0].type, ds::FieldType::AutoInc);
}

TEST_F(Constructs, FieldCatalogueDescribesEachColumn) {
    Database db(folder_->path());
    RecordSet rs = db.query(" Select * from #fields Where (upper(table_name) LIKE 'SALECALL%') and FIELD_NAME = 'SALES_ID'");
    ASSERT_EQ(rs.rows.size(), 1u);
    EXPECT_EQ(columnValues(rs, "table_name"), "SALECALL");
    // SALES_ID is third in the SaleCall field list shown in kConstructs, so its 0-based index is
    // 2.
    EXPECT_EQ(columnValues(rs, "Field_Index"), "2");
    EXPECT_EQ(columnValues(rs, "Field_Units"), "3");
    EXPECT_EQ(columnValues(rs, "Field_Type_Nexus"), "VARCHAR");
}

// A ##table made by one text is gone by the next query on the same connection.
TEST_F(Constructs, TemporaryTableLivesForOneRequest) {
    Database db(folder_->path());
    db.query("SELECT Event_No into ##temp FROM Groups; select * from ##temp");
    EXPECT_THROW(db.query("select * from ##temp"), SqlError);
}

// This test uses its own folder because it changes data the suite's shared database must keep.
TEST_F(Constructs, UpdateWithoutResult) {
    testing::TempFolder own;
    testing::writeHotelDatabase(own.path());
    Database db(own.path());
    // execute returns the number of rows changed: both Account rows here.
    EXPECT_EQ(db.execute("Update Account Set Last_Call = NULL, Last_Rms = 0, YTD_ADR = 0"), 2);
    // A NULL reads back as empty text, so two rows give "|".
    EXPECT_EQ(columnValues(db.query("select * from account"), "LAST_CALL"), "|");
    // MEMO is not in the SET list, so its values stay as written: text in the first row, empty in
    // the second.
    EXPECT_EQ(columnValues(db.query("select * from account"), "MEMO"), "007 first line|");
}

}  // namespace
}  // namespace sql
