/*
 * Gathers one listed table from every ticked hotel into CodeRow rows, which ListCodes hands to
 * WriteCodeTable for a new sheet. For each table, kListings gives the statement to run, the fields
 * that fill cells 1..6 and what an empty table adds. GatherCodeTable connects to each hotel in
 * turn and puts SqlTables or XbaseTables behind HotelTables, so readListing reads both kinds the
 * same way. The USERS rows also take each user's last log-in, and the CALLGOAL rows take the sales
 * persons. A hotel that throws adds one not-available row in place of whatever it had read.
 */
#include "reports/tools/code_tables.h"

#include <algorithm>
#include <memory>
#include <unordered_map>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/xbase/table.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/table_structure.h"

namespace reports::tools {
namespace {

using core::Value;

// A single space, written where a cell has no field.
const char* const kBlank = " ";
// Marks a cell that takes the hotel's code; readListing compares the pointer, not the text.
const char* const kHotelCodeCell = "#code";

// What an empty table contributes.
enum class WhenEmpty { Nothing, NoRecords, NoTable };

struct Listing {
    const char* table;
    const char* statement;
    // An entry with fewer than six fields leaves the rest nullptr, so LOSTCODE has blanks in cells
    // 3..6.
    std::array<const char*, 6> cells;  // field of cells 1..6; nullptr: a blank
    WhenEmpty empty;
};

// USERS lists no fields because readListing hands it to readUsers, which fills its own cells.
const Listing kListings[] = {
    {"LOSTCODE", "Select * From LOSTCODE ", {"LOST_CODE", "LOST_DESC"}, WhenEmpty::Nothing},
    {"MASTPER", "Select * From MASTPER ", {"SFIRST", "SLAST", "TITLE", "EMAIL", "SALES_ID", kHotelCodeCell},
     WhenEmpty::Nothing},
    {"MASTSEG", "Select * From MASTSEG ", {"SEGMENT", "SEGNAME", "TYPE", "PREFSEG"}, WhenEmpty::Nothing},
    {"SALECODE", "Select * From SALECODE Order by SALE_CODE", {"SALE_CODE", "SALE_DESC", "POINTS", "KEY_CODE"},
     WhenEmpty::Nothing},
    {"TRACCODE", "Select * From TRACCODE ", {"TR_CODE", "TR_DESC"}, WhenEmpty::Nothing},
    {"ORIGIN", "Select * From ORIGIN ", {"ORIGIN", "ORIGIN_NA"}, WhenEmpty::NoRecords},
    {"CALLGOAL", "Select * From CALLGOAL ", {"SALE_CODE", "SALE_DESC", "GOAL", "SALES_ID"}, WhenEmpty::NoTable},
    {"SUBSEG", "Select * From SUBSEG ", {"SUB_SEG", "SUB_NAME"}, WhenEmpty::NoRecords},
    {"PARENT", "Select * From PARENT ", {"PARENT_ID", "PARENT_NAM"}, WhenEmpty::NoRecords},
    {"FUNCTYPE", "Select * From FUNCTYPE ", {"FUNC_ID", "FUNC_NAME", "PRICE"}, WhenEmpty::NoRecords},
    {"USERS", "Select * From USERS ", {}, WhenEmpty::Nothing},
};

// Linear, case-sensitive match on the name, so callers pass upper case; an unknown name gives
// nullptr.
const Listing* findListing(const std::string& table) {
    for (const Listing& l : kListings)
        if (table == l.table) return &l;
    return nullptr;
}

// A hotel's tables, read from where the hotel keeps them.
class HotelTables {
public:
    virtual ~HotelTables() = default;
    // Returns the dataset already opened; the SQL form runs the statement, the xBase form ignores
    // it.
    virtual std::unique_ptr<ds::Dataset> open(const std::string& table, const std::string& statement) = 0;
    // Whether rows come in the statement's order (an xBase file gives them in file order).
    virtual bool ordered() const = 0;
};

class SqlTables : public HotelTables {
public:
    // Holds a reference, so the run must outlive this object.
    explicit SqlTables(const ToolRun& run) : run_(run) {}
    std::unique_ptr<ds::Dataset> open(const std::string& table, const std::string& statement) override {
        // The unit's SqlPrefix goes in front of the listing's statement.
        auto q = run_.hotelQuery(run_.unit.SqlPrefix + statement, table);
        q->open();
        return q;
    }
    bool ordered() const override { return true; }

private:
    const ToolRun& run_;
};

class XbaseTables : public HotelTables {
public:
    explicit XbaseTables(std::string folder) : folder_(std::move(folder)) {}
    std::unique_ptr<ds::Dataset> open(const std::string& table, const std::string&) override {
        // Opens the table name plus ".DBF" in the data folder, read-only; rows come in file order,
        // hence ordered() is false.
        auto t = std::make_unique<xbase::Table>(folder_, table + ".DBF");
        t->setReadOnly(true);
        t->open();
        return t;
    }
    bool ordered() const override { return false; }

private:
    std::string folder_;
};

// Only cell 0 is set; cells 1..9 keep default Values.
CodeRow startRow(const std::string& hotelName) {
    CodeRow row;
    row[0] = hotelName;
    return row;
}

CodeRow blankRow(const std::string& hotelName) {
    CodeRow row = startRow(hotelName);
    for (int i = 1; i <= 6; ++i) row[i] = kBlank;
    return row;
}

std::string trimmedText(ds::Dataset& d, int column) { return core::trimmed(d.value(column).toString()); }

struct SalesPerson {
    std::string name, title;
};

// Keys each person by the untrimmed text of the sales id; emplace keeps the first row of a
// repeated id.
std::unordered_map<std::string, SalesPerson> readSalesPeople(HotelTables& tables) {
    auto people = tables.open("MASTPER", "Select * From MASTPER ");
    const int id = people->fieldByName("sales_id").index(), first = people->fieldByName("sfirst").index(),
              last = people->fieldByName("slast").index(), title = people->fieldByName("title").index();
    std::unordered_map<std::string, SalesPerson> out;
    for (people->first(); !people->eof(); people->next())
        out.emplace(people->value(id).toString(),
                    SalesPerson{core::trimmed(people->value(first).toString() + " " + people->value(last).toString()),
                                trimmedText(*people, title)});
    return out;
}

struct LastLogin {
    Value date, version;
};

// Each user's latest log-in of the last 90 days, by USERNAME.
std::unordered_map<std::string, LastLogin> readLastLogins(HotelTables& tables) {
    // The window runs from today; the loop below checks it again because an xBase log ignores the
    // statement's Where.
    const core::Date since = core::today().addDays(-90);
    auto log = tables.open("USERLOG", "Select * From USERLOG Where (Indate >= DATE '" + core::isoDate(since) + "')" +
                                          " Order By Indate DESC");
    const int user = log->fieldByName("USERNAME").index(), date = log->fieldByName("INDATE").index(),
              version = log->fieldByName("PROGVERSION").index();
    struct Entry {
        std::string user;
        core::Date date;
        Value version;
    };
    std::vector<Entry> entries;
    for (log->first(); !log->eof(); log->next()) {
        core::Date d = log->value(date).toDate();
        if (d.isNull() || d < since) continue;
        entries.push_back({log->value(user).toString(), d, log->value(version)});
    }
    // Newest first, and emplace keeps a user's first entry, so each user gets the latest date; of
    // equal dates the one read first wins. For example, days 3 and 5 give day 5.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.date > b.date; });
    std::unordered_map<std::string, LastLogin> out;
    for (const Entry& e : entries) out.emplace(e.user, LastLogin{Value(e.date), e.version});
    return out;
}

void readUsers(HotelTables& tables, const std::string& hotelName, std::vector<CodeRow>& rows) {
    auto users = tables.open("USERS", "Select * From USERS ");
    const auto logins = readLastLogins(tables);
    ds::Dataset& u = *users;
    const int name = u.fieldByName("NAME").index(), logon = u.fieldByName("USERLOGON").index(),
              password = u.fieldByName("PASSWORD").index(), first = u.fieldByName("FIRSTNAME").index(),
              changed = u.fieldByName("PWDATE").index(), sid = u.fieldByName("SID").index(),
              proposal = u.fieldByName("PROPOSAL_PATH_USER_NAME").index();
    for (u.first(); !u.eof(); u.next()) {
        const std::string firstName = u.value(first).toString();
        if (firstName == kServiceUserFirstName) continue;
        CodeRow row = startRow(hotelName);
        row[1] = trimmedText(u, name);
        row[2] = u.value(logon);
        // The password needs changing when, trimmed and upper-cased, it equals the first name:
        // "abc " matches "ABC".
        const bool weak = core::toUpper(core::trimmed(u.value(password).toString())) ==
                          core::toUpper(core::trimmed(firstName));
        row[3] = weak ? "Password Needs Changing" : "Password OK";
        if (core::Date d = u.value(changed).toDate(); !d.isNull()) row[4] = core::shortDate(d);
        // Looks up the untrimmed NAME text among the USERNAME keys; a user with no log-in in the
        // window gets "90+ days" and an empty cell 6.
        auto login = logins.find(u.value(name).toString());
        if (login == logins.end()) {
            row[5] = "90+ days";
        } else if (!login->second.date.isNull()) {
            row[5] = core::shortDate(login->second.date.toDate());
            row[6] = login->second.version;
        }
        row[8] = u.value(sid);
        row[9] = u.value(proposal);
        rows.push_back(std::move(row));
    }
}

// Appends after earlier hotels' rows; start marks where this hotel's rows begin.
void readListing(HotelTables& tables, const Listing& listing, const std::string& hotelName,
                 const std::string& hotelCode, std::vector<CodeRow>& rows) {
    const std::string table = listing.table;
    // USERS rows come from readUsers alone, so the empty-table rule below never applies to them.
    if (table == "USERS") return readUsers(tables, hotelName, rows);
    auto data = tables.open(table, listing.statement);
    std::array<int, 6> columns;
    for (size_t i = 0; i < columns.size(); ++i) {
        const char* f = listing.cells[i];
        // -1 marks a cell without a field, either nullptr or the hotel-code marker.
        columns[i] = !f || f == kHotelCodeCell ? -1 : data->fieldByName(f).index();
    }
    std::unordered_map<std::string, SalesPerson> people;
    if (table == "CALLGOAL") people = readSalesPeople(tables);

    const size_t start = rows.size();
    for (data->first(); !data->eof(); data->next()) {
        CodeRow row = startRow(hotelName);
        for (size_t i = 0; i < columns.size(); ++i) {
            if (columns[i] >= 0)
                row[i + 1] = data->value(columns[i]);
            else
                row[i + 1] = listing.cells[i] == kHotelCodeCell ? Value(hotelCode) : Value(kBlank);
        }
        if (table == "CALLGOAL") {
            // The sales id in cell 4 picks the person; cells 5 and 6 become the name and title, or
            // "Unknown Sales Person" and a blank.
            auto p = people.find(row[4].toString());
            row[5] = p == people.end() ? "Unknown Sales Person" : p->second.name;
            row[6] = p == people.end() ? kBlank : p->second.title;
        }
        rows.push_back(std::move(row));
    }
    // An xBase file ignores the statement's Order by, so only this hotel's rows, from start on,
    // are sorted by cell 1 (SALE_CODE).
    if (!tables.ordered() && table == "SALECODE")
        std::stable_sort(rows.begin() + static_cast<std::ptrdiff_t>(start), rows.end(),
                         [](const CodeRow& a, const CodeRow& b) { return core::compareValues(a[1], b[1]) < 0; });
    // When this hotel added no row, NoRecords adds a blank row with cell 1 empty and "No Records"
    // in cell 2, and NoTable adds one with "No " plus the table name, such as "No CALLGOAL", in
    // cell 2.
    if (rows.size() > start || listing.empty == WhenEmpty::Nothing) return;
    CodeRow none = blankRow(hotelName);
    if (listing.empty == WhenEmpty::NoRecords) {
        none[1] = Value();
        none[2] = "No Records";
    } else {
        none[2] = "No " + table;
    }
    rows.push_back(std::move(none));
}

CodeRow notAvailableRow(const std::string& hotelName, const std::string& reason) {
    CodeRow row = blankRow(hotelName);
    row[1] = kNotAvailable;
    row[2] = firstLine(reason);
    return row;
}

}  // namespace

bool isListedCodeTable(const std::string& table) { return findListing(table) != nullptr; }

// Rows follow the order of SelectedLocCodes; an unknown table gives an empty vector.
std::vector<CodeRow> GatherCodeTable(const ToolRun& run, const std::string& table) {
    std::vector<CodeRow> rows;
    const Listing* listing = findListing(table);
    if (!listing) return rows;  // a name the list does not know reads nothing
    for (const std::string& code : run.unit.SelectedLocCodes) {
        run.show("Label76", code);
        const THotelEntry* entry = run.unit.findHotel(code);
        // Each hotel's rows are kept apart, so a failure partway through replaces all of them with
        // one row.
        std::vector<CodeRow> hotelRows;
        try {
            HotelStep step = ConnectToHotel(run.unit, run.session, "ListCodes", code, {}, table);
            // A hotel that is not processed adds nothing unless it is an xBase hotel, which still
            // gets its name on a blank row.
            if (!step.process) {
                // An xBase hotel without the table's file: its name and blanks.
                if (step.xbasePath) rows.push_back(blankRow(step.name));
                continue;
            }
            std::unique_ptr<HotelTables> tables;
            if (step.sqlPath)
                tables = std::make_unique<SqlTables>(run);
            else
                tables = std::make_unique<XbaseTables>(run.unit.HotelDataPath);
            readListing(*tables, *listing, step.name, step.code, hotelRows);
        } catch (const std::exception& e) {
            // A code with no hotel entry has no name to show, so the failure propagates and ends
            // the gathering.
            if (!entry) throw;
            hotelRows = {notAvailableRow(entry->name(), e.what())};
        }
        for (auto& r : hotelRows) rows.push_back(std::move(r));
    }
    return rows;
}

void ListCodes(TReports& form, const std::string& table) {
    Hourglass busy;
    HotelSession session;
    // Upper case, so findListing matches the listing names.
    const std::string name = core::toUpper(table);
    auto rows = GatherCodeTable(formRun(form, session), name);
    ExcelOutput out;
    WriteCodeTable(out.sheet(), name, rows);
}

}  // namespace reports::tools
