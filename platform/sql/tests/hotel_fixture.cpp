/*
 * Builds a small database in a folder through the Database API, for tests to read. writeTables
 * creates each table through table(), which creates it, adds every row through one inserter and
 * commits once. writeHotelDatabase builds the tables once per process in a static master folder,
 * then copies that folder into each folder it is given. The helpers text, of and d shorten the
 * field and date values the tables list.
 */
#include "platform/sql/tests/hotel_fixture.h"

#include "platform/sql/database.h"
#include "platform/sql/tests/temp_folder.h"

namespace sql::testing {
namespace {

using ds::FieldDef;
using ds::FieldType;
using core::Date;
using core::Value;

// A String field whose size is the width given, such as 10 for FILE_CODE.
FieldDef text(const char* name, int size) { return {name, FieldType::String, size}; }
// A field of any type, with no size given.
FieldDef of(const char* name, FieldType t) { return {name, t}; }
// Wraps a calendar date as a Value, so d(2024, 3, 1) stands for 1 March 2024.
Value d(int y, int m, int day) { return Value(Date::fromYmd(y, m, day)); }

// Each row must list its values in field order, leaving out AutoInc fields. For example, SALECALL
// has seven fields, one of them AUTOID, so each of its rows holds six values.
void table(Database& db, const char* name, std::vector<FieldDef> fields, const std::vector<std::vector<Value>>& rows) {
    db.createTable(name, fields);
    std::vector<std::string> names;
    // AutoInc fields are left out of the inserter's columns, so the database gives them their
    // values.
    for (const auto& f : fields)
        if (f.type != FieldType::AutoInc) names.push_back(f.name);
    auto ins = db.inserter(name, names);
    for (const auto& r : rows) ins.add(r);
    ins.commit();
}

void writeTables(const std::filesystem::path& folder) {
    Database db(folder);
    // The fourth row repeats FILE_CODE A1 under another SALES_ID, with an empty SGUID. Its date is
    // a leap day.
    table(db, "SALECALL",
          {of("AUTOID", FieldType::AutoInc), text("FILE_CODE", 10), text("SALES_ID", 3), text("CALL_TYPE", 4),
           of("DATE", FieldType::Date), text("ACCT_NAME", 50), of("SGUID", FieldType::Guid)},
          {{"A1", "JDO", "TEL", d(2024, 3, 1), "Acme", "{00000000-0000-0000-0000-000000000001}"},
           {"A2", "JDO", "VIS", d(2024, 3, 15), "Beta", "{00000000-0000-0000-0000-000000000002}"},
           {"A3", "MKS", "TEL", d(2024, 4, 2), "acme lower", "{00000000-0000-0000-0000-000000000003}"},
           {"A1", "MKS", "TEL", d(2024, 2, 29), "Acme", ""}});
    // Row two holds nulls for COMP_DATE and SALES_ID. In row three, COMP_DATE falls before
    // TRACE_DATE.
    table(db, "TRACES",
          {text("FILE_CODE", 10), of("TRACE_DATE", FieldType::Date), of("COMP_DATE", FieldType::Date),
           text("TRACE_CODE", 4), text("STATUS", 1), text("SALES_ID", 3)},
          {{"A1", d(2024, 3, 5), d(2024, 3, 6), "FU", "O", "JDO"},
           {"A2", d(2024, 3, 31), Value(), "FU", "C", Value()},
           {"A3", d(2024, 4, 1), d(2024, 3, 20), "RFP", "O", "MKS"}});
    // Each row holds eleven values in field order. Events 101 and 102 have a null DEFDATE, and
    // only event 102 has CANCEL set to "Y".
    table(db, "GROUPS",
          {text("LOCCODE", 5), of("EVENT_NO", FieldType::Integer), text("BOOK_NAME", 50),
           of("BOOK_DATE", FieldType::Date), of("DEFDATE", FieldType::Date), of("ARR_DATE", FieldType::Date),
           of("DEP_DATE", FieldType::Date), text("STATUS", 1), text("CANCEL", 1), of("RM_BLOCK", FieldType::Integer),
           text("BOOK_TYPE", 1)},
          {{"H1", 100, "Smith Wedding", d(2024, 1, 10), d(2024, 1, 20), d(2024, 6, 1), d(2024, 6, 3), "D", "N", 40, "G"},
           {"H1", 101, "Tech Expo", d(2024, 1, 15), Value(), d(2024, 7, 1), d(2024, 7, 5), "T", "N", 120, "G"},
           {"H2", 102, "Old Tour", d(2024, 2, 1), Value(), d(2024, 5, 1), d(2024, 5, 2), "D", "Y", 15, "C"},
           {"H1", 103, "Board Retreat", d(2024, 3, 1), d(2024, 3, 2), d(2024, 8, 1), d(2024, 8, 2), "P", "N", 8, "G"}});
    // Event 100 has two rows, on successive days. The first holds the fractional revenue 1000.5.
    table(db, "DAILYFB",
          {of("EVENT_NO", FieldType::Integer), of("DATE", FieldType::Date), of("FOOD_REV", FieldType::Currency),
           of("BEV_REV", FieldType::Currency), of("RENT_REV", FieldType::Currency), of("AFOOD_REV", FieldType::Currency),
           of("ABEV_REV", FieldType::Currency), of("ARENT_REV", FieldType::Currency)},
          {{100, d(2024, 6, 1), 1000.5, 200.0, 50.0, 990.0, 180.0, 50.0},
           {101, d(2024, 7, 1), 3000.0, 900.0, 0.0, 0.0, 0.0, 0.0},
           {102, d(2024, 5, 1), 10.0, 0.0, 0.0, 0.0, 0.0, 0.0},
           {100, d(2024, 6, 2), 500.0, 100.0, 0.0, 0.0, 0.0, 0.0}});
    // One row is cancelled, and two rows share a date and LOCCODE.
    table(db, "DAILYRM",
          {text("LOCCODE", 5), of("TRANS_DATE", FieldType::Date), text("CANCEL", 1), of("ROOMS", FieldType::Integer),
           of("EST_RM_REV", FieldType::Float), of("EVENT_NO", FieldType::Integer), text("FILE_CODE", 10)},
          {{"H1", d(2024, 6, 1), "N", 40, 4000.0, 100, "A1"},
           {"H1", d(2024, 6, 1), "Y", 10, 900.0, 101, "A2"},
           {"H2", d(2024, 5, 30), "N", 15, 1500.0, 102, "A1"}});
    // H1 has budgets for two years.
    table(db, "SGBUD",
          {text("LOCCODE", 5), of("YEAR", FieldType::Integer), text("TYPE", 1), of("OCCRM_1", FieldType::Integer)},
          {{"H1", 2024, "G", 500}, {"H1", 2023, "G", 450}, {"H2", 2024, "T", 90}});
    table(db, "PACERMS",
          {of("AUTOID", FieldType::AutoInc), text("LOCCODE", 5), text("YEAR", 4), text("MONTH", 2),
           text("GROSS_NET", 5), of("DATE", FieldType::Date)},
          {{"H1", "2023", "03", "NET", d(2023, 3, 31)}, {"H1", "2024", "03", "NET", d(2024, 3, 31)},
           {"H2", "2022", "03", "NET", d(2022, 3, 31)}});
    // ADMIN covers true, false and null, one user each.
    table(db, "USERS",
          {text("NAME", 30), text("USERLOGON", 20), text("PASSWORD", 20), of("ADMIN", FieldType::Boolean),
           text("LASTNAME", 30), of("SGUID", FieldType::Guid)},
          {{"Ann Admin", "ann", "pw1", true, "Zeller", "{10000000-0000-0000-0000-000000000001}"},
           {"Bob Basic", "bob", "pw2", false, "Adams", "{10000000-0000-0000-0000-000000000002}"},
           {"Cy Null", "cy", "pw3", Value(), "Miller", "{10000000-0000-0000-0000-000000000003}"}});
    // "Ray " keeps its trailing space. A1 has an empty EMAIL and A2 a null one.
    table(db, "CONTACTS",
          {text("FILE_CODE", 10), text("C_FIRST", 15), text("C_LAST", 20), text("EMAIL", 50), text("DONOTEMAIL", 1)},
          {{"A1", "Jo", "Ray ", "jo@acme.test", "N"}, {"A1", "Al", "Fox", "", "Y"}, {"A2", "Di", "Lee", Value(), "N"}});
    // The second account leaves LAST_CALL, MODIFIED and MEMO null.
    table(db, "ACCOUNT",
          {of("AUTOID", FieldType::AutoInc), text("FILE_CODE", 10), text("ACCT_NAME", 50), text("KEYACCT", 1),
           of("LAST_CALL", FieldType::Date), of("LAST_RMS", FieldType::Integer), of("YTD_ADR", FieldType::Float),
           of("MODIFIED", FieldType::DateTime), of("MEMO", FieldType::Memo), of("SGUID", FieldType::Guid)},
          {{"A1", "Acme", "Y", d(2024, 3, 1), 12, 99.5, Value(core::DateTime::fromYmdHms(2024, 3, 1, 9, 30)),
            "007 first line", "{20000000-0000-0000-0000-000000000001}"},
           {"A2", "Beta", "N", Value(), 0, 0.0, Value(), Value(), "{20000000-0000-0000-0000-000000000002}"}});
    // Rows are inserted out of LOCCODE order.
    table(db, "HOTELS2", {text("LOCCODE", 5), text("LOCNAME", 50)}, {{"H2", "Second"}, {"H1", "First"}});
    table(db, "LOGPATHCR",
          {text("DATABASE", 20), text("ALIASNAME", 40), text("CONNECTIONTYPE", 10), of("PORT", FieldType::Integer)},
          {{"ZED", "Zulu", "Remote", 80}, {"ALP", "Alpha", "Local", 3000}});
}

}  // namespace

// The static master folder and flag last until the program ends. Only the first call writes
// tables, and every call copies the finished set.
void writeHotelDatabase(const std::filesystem::path& folder) {
    // Written once per test program, then copied: creating tables costs disk syncs.
    static TempFolder master;
    static bool written = false;
    if (!written) {
        writeTables(master.path());
        written = true;
    }
    // A recursive copy brings along everything under the master folder. Overwriting replaces any
    // files of the same names already in the target folder.
    std::filesystem::copy(master.path(), folder, std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
}

}  // namespace sql::testing
