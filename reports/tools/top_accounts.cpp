/*
 * Finds the accounts whose room nights over a date range reach a minimum, together with their
 * contacts, and loads them into a reports form. GatherTopAccounts reads DailyRm through
 * topAccountsStatement and sums rooms and revenue per file code on the chosen basis. It keeps
 * accounts at or above the minimum, names them from Account, and collects the Contacts rows of
 * those accounts only into a numbered table sorted by file code. TopAccts builds the request from
 * the form's controls, copies both tables into the form's memory tables, and rebuilds the grid
 * table with captioned columns.
 */
#include "reports/tools/top_accounts.h"

#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "platform/core/text.h"
#include "platform/sql/client_query.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/tools/table_copy.h"

namespace reports::tools {
namespace {

using core::Value;
using ds::FieldType;

// The order matters: entry 0 is the lookup key, and the entries fill positions 1–16 of
// contactTableFields, just after LOCCODE.
const char* const kContactFields[] = {"FILE_CODE", "SALES_ID", "ACCT_NAME", "ADDR1",  "ADDR2",  "CITY",
                                      "STATE",     "ZIP",      "C_SAL",     "C_FIRST", "C_LAST", "C_TITLE",
                                      "C_PHONE",   "EMAIL",    "SEGMENT",   "DONOTEMAIL"};

// The positions must stay in step with kContactFields: LOCCODE, then 16 contact fields, then TAG
// at 17 and ROWNO at 18.
std::vector<ds::FieldDef> contactTableFields() {
    return {{"LOCCODE", FieldType::String, 5},  {"FILE_CODE", FieldType::String, 10}, {"SALES_ID", FieldType::String, 3},
            {"ACCT_NAME", FieldType::String, 50}, {"ADDR1", FieldType::String, 40},   {"ADDR2", FieldType::String, 40},
            {"CITY", FieldType::String, 25},    {"STATE", FieldType::String, 2},      {"ZIP", FieldType::String, 10},
            {"C_SAL", FieldType::String, 4},    {"C_FIRST", FieldType::String, 15},   {"C_LAST", FieldType::String, 20},
            {"C_TITLE", FieldType::String, 40}, {"C_PHONE", FieldType::String, 15},   {"EMAIL", FieldType::String, 50},
            {"SEGMENT", FieldType::String, 4},  {"DONOTEMAIL", FieldType::String, 1}, {"TAG", FieldType::Boolean},
            {"ROWNO", FieldType::Integer}};
}

// Blank text gives 0, so every account qualifies. " 50 " gives 50, and "5O" throws with the
// untrimmed text in the message.
int64_t minimumRooms(const std::string& text) {
    std::string t = core::trimmed(text);
    if (t.empty()) return 0;
    int64_t v;
    if (!core::parseInt(t, v)) throw std::invalid_argument("Room Nights: '" + text + "' is not a whole number.");
    return v;
}

std::pair<const char*, const char*> basisColumns(RoomBasis b) {
    switch (b) {
        case RoomBasis::Net: return {"wash_rms", "net_rm_rev"};
        case RoomBasis::Gross: return {"rooms", "est_rm_rev"};
        case RoomBasis::Actual: break;
    }
    // Actual, and any value outside the three cases, reads pick_up and act_rm_rev.
    return {"pick_up", "act_rm_rev"};
}

std::unique_ptr<sql::ClientQuery> openQuery(sql::ClientConnectionPool& pool, const std::string& database,
                                            const std::string& statement) {
    auto q = std::make_unique<sql::ClientQuery>(&pool);
    q->setRequestDatabase(database);
    q->setQuery(statement);
    // The query is opened immediately, so any failure to open propagates to the caller.
    q->open();
    return q;
}

struct AccountTotal {
    std::string fileCode;
    int64_t rooms = 0;
    double revenue = 0;
};

std::vector<ds::FieldDef> accountTableFields() {
    return {{"FILE_CODE", FieldType::String, 10}, {"SALES_ID", FieldType::String, 3}, {"ACCT_NAME", FieldType::String, 50},
            {"SEGMENT", FieldType::String, 4},    {"ROOMS", FieldType::Integer},        {"RMREV", FieldType::Float},
            {"ADR", FieldType::Float}};
}

// Account names by file code; the first row of a code wins.
std::unordered_map<std::string, std::string> accountNames(sql::ClientConnectionPool& pool, const std::string& database) {
    auto q = openQuery(pool, database, "select FILE_CODE, ACCT_NAME from Account order by FILE_CODE");
    const int code = q->fieldByName("FILE_CODE").index(), name = q->fieldByName("ACCT_NAME").index();
    std::unordered_map<std::string, std::string> names;
    // emplace leaves an existing key unchanged, so later duplicates of a code are ignored.
    for (q->first(); !q->eof(); q->next()) names.emplace(q->value(code).toString(), q->value(name).toString());
    return names;
}

}  // namespace

std::string topAccountsStatement(const TopAccountsRequest& r) {
    std::string where = SqlDateRange("\"trans_date\"", {r.from, r.to});
    // The emptiness test trims the code, but the literal quotes it as given.
    if (!core::trimmed(r.locCode).empty()) where = SqlAnd(where, "loccode = " + SqlLiteral(r.locCode));
    return "Select * From DailyRm " + where + " Order By \"Trans_DATE\", EVENT_NO";
}

TopAccounts GatherTopAccounts(const TopAccountsRequest& request, sql::ClientConnectionPool& pool,
                              const std::string& database) {
    // The minimum is parsed first, so a bad number throws before any query is opened.
    const int64_t minimum = minimumRooms(request.minimum);
    auto tracking = openQuery(pool, database, topAccountsStatement(request));
    const auto names = accountNames(pool, database);

    // Room nights per account, accounts in the order they first appear.
    std::vector<AccountTotal> accounts;
    std::unordered_map<std::string, size_t> accountAt;
    const auto [roomsField, revenueField] = basisColumns(request.basis);
    const int fileCode = tracking->fieldByName("file_code").index(), rooms = tracking->fieldByName(roomsField).index(),
              revenue = tracking->fieldByName(revenueField).index();
    for (tracking->first(); !tracking->eof(); tracking->next()) {
        std::string code = tracking->value(fileCode).toString();
        // A repeated code returns its existing slot. For example, ZED, ALP, ZED gives [ZED, ALP]
        // with ZED's rooms at 30+20.
        auto [it, added] = accountAt.emplace(code, accounts.size());
        if (added) accounts.push_back({code});
        accounts[it->second].rooms += tracking->value(rooms).toInt();
        accounts[it->second].revenue += tracking->value(revenue).toDouble();
    }
    TopAccounts out;
    out.accounts = std::make_unique<ds::MemTable>(accountTableFields());
    out.accounts->open();
    std::unordered_map<std::string, std::vector<std::vector<Value>>> contactsOf;
    for (const auto& a : accounts) {
        // The test is strict less-than, so an account exactly at the minimum, such as 50 against
        // 50, is kept.
        if (a.rooms < minimum) continue;
        auto name = names.find(a.fileCode);
        // SALES_ID, SEGMENT and ADR (positions 1, 3 and 6) are left as default values.
        std::vector<Value> row(7);
        row[0] = a.fileCode;
        row[2] = name == names.end() ? std::string("Unknown Account") : name->second;
        row[4] = a.rooms;
        row[5] = a.revenue;
        out.accounts->appendRow(std::move(row));
        // operator[] creates an empty contact list, which marks this account as listed for the
        // contacts pass below.
        contactsOf[a.fileCode];
    }

    // The contacts are read in one pass and kept for the listed accounts only.
    auto contacts = openQuery(pool, database, "Select * from Contacts");
    std::vector<int> columns;
    for (const char* f : kContactFields) columns.push_back(contacts->fieldByName(f).index());
    for (contacts->first(); !contacts->eof(); contacts->next()) {
        // columns[0] is FILE_CODE; contacts of unlisted or unknown codes are skipped.
        auto it = contactsOf.find(contacts->value(columns[0]).toString());
        if (it == contactsOf.end()) continue;
        std::vector<Value> row;
        for (int c : columns) row.push_back(contacts->value(c));
        it->second.push_back(std::move(row));
    }

    out.contacts = std::make_unique<ds::MemTable>(contactTableFields());
    out.contacts->open();
    int64_t rowNo = 0;
    // Numbering follows account first-appearance order and then contact read order. The sort that
    // follows reorders the rows but keeps these numbers, so ZED's 1–3 can appear after ALP's 4–5.
    for (const auto& a : accounts) {
        if (a.rooms < minimum) continue;
        for (auto& contact : contactsOf[a.fileCode]) {
            // LOCCODE stays empty; the contact's fields; TAG; ROWNO.
            std::vector<Value> row(contact.size() + 3);
            // Contact values are moved out of contactsOf, which is not read again.
            std::move(contact.begin(), contact.end(), row.begin() + 1);
            row[contact.size() + 1] = false;
            row[contact.size() + 2] = ++rowNo;
            out.contacts->appendRow(std::move(row));
        }
    }
    out.contacts->sortOn({"FILE_CODE"});
    return out;
}

namespace {

// The grid's columns, in its order, with their captions.
void fillGridRows(ds::MemTable& contacts, ds::MemTable& grid) {
    const std::pair<const char*, const char*> columns[] = {
        {"Row #", "ROWNO"},       {"Tag", "TAG"},         {"Do Not Email", "DONOTEMAIL"}, {"Account Name", "ACCT_NAME"},
        {"Mr./Mrs.", "C_SAL"},    {"First", "C_FIRST"},   {"Last", "C_LAST"},             {"Title", "C_TITLE"},
        {"Sales ID", "SALES_ID"}, {"Email", "EMAIL"},     {"File Code", "FILE_CODE"},     {"Address Line 1", "ADDR1"},
        {"Address Line 2", "ADDR2"}, {"City", "CITY"},    {"State", "STATE"},             {"Zip", "ZIP"},
        {"Phone", "C_PHONE"},     {"Segment", "SEGMENT"}};
    std::vector<ds::FieldDef> defs;
    std::vector<int> from;
    // The grid's field definitions copy the contacts' sizes and types under the caption names, in
    // the listed order.
    for (auto [caption, field] : columns) {
        int i = contacts.fieldIndex(field);
        ds::FieldDef d = contacts.fieldDefs()[static_cast<size_t>(i)];
        d.name = caption;
        // DONOTEMAIL is a one-character string in the contacts table but shows as a boolean in the
        // grid.
        if (std::string(field) == "DONOTEMAIL") d.type = FieldType::Boolean;
        defs.push_back(d);
        from.push_back(i);
    }
    grid.close();
    grid.setFieldDefs(defs);
    grid.open();
    const int doNotEmail = contacts.fieldIndex("DONOTEMAIL");
    for (const auto& row : contacts.rows()) {
        std::vector<Value> r;
        // Only "Y" becomes true; every other DONOTEMAIL text becomes false.
        for (int i : from) r.push_back(i == doNotEmail ? Value(row[size_t(i)].toString() == "Y") : row[size_t(i)]);
        grid.appendRow(std::move(r));
    }
}

}  // namespace

void TopAccts(TReports2& form, sql::ClientConnectionPool& pool, const std::string& database) {
    TopAccountsRequest request;
    request.from = form.date("RzDateTimeEdit5");
    request.to = form.date("RzDateTimeEdit6");
    request.minimum = form.text("RzEdit1");
    // If both buttons are ticked, button 1 wins; if neither is, the basis is Actual.
    request.basis = form.isTicked("RzRadioButton1")   ? RoomBasis::Net
                    : form.isTicked("RzRadioButton2") ? RoomBasis::Gross
                                                      : RoomBasis::Actual;
    request.locCode = form.text("RzButtonEditLoccode");
    // The Hourglass object lives until TopAccts returns.
    Hourglass busy;
    // An exception here, such as a bad minimum, leaves every form table untouched.
    auto found = GatherTopAccounts(request, pool, database);
    ds::MemTable& accounts = form.memTable("kbmMemTable6");
    ds::MemTable& contacts = form.memTable("kbmMemTable3");
    copyRows(*found.accounts, accounts);
    copyRows(*found.contacts, contacts);
    ds::MemTable& shown = form.memTable("cxGridDBTableView2");
    // The grid is built from the form's copy of the contacts, not from found.contacts.
    fillGridRows(contacts, shown);
    form.showInGrid("cxGridDBTableView2", shown);
}

}  // namespace reports::tools
