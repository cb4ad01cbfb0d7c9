/*
 * Builds the contact quick-save export. gatherQuickSave runs one contact statement per ticked
 * hotel and fills one ContactRecord per contact, in the field order of kContactCsvFields. With
 * "Include Website" it first reads that hotel's accounts into a FILE_CODE to WEBSITE map.
 * contactCsv turns the records into the file text, quoting each assigned value through csvValue,
 * and runListContacts2 creates the export folder and writes that text in one piece.
 */
#include "reports/accounts/contact_csv.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <unordered_map>

#include "platform/core/files.h"
#include "platform/core/text.h"
#include "platform/core/write_failure.h"
#include "reports/accounts/account_reading.h"
#include "reports/accounts/contacts.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "session/settings.h"

namespace reports::accounts {

// This order is the column order of the file and also the index of each value in a ContactRecord.
// The widths are counted after conversion to code page 1252.
const std::array<CsvField, kCsvFields> kContactCsvFields = {{{"PROPERTY", 50},
                                                             {"C_SAL", 4},
                                                             {"C_FIRST", 15},
                                                             {"C_LAST", 20},
                                                             {"ACCT_NAME", 50},
                                                             {"EMAIL", 40},
                                                             {"DONOTEMAIL", 1},
                                                             {"ADDR1", 40},
                                                             {"ADDR2", 40},
                                                             {"CITY", 25},
                                                             {"STATE", 2},
                                                             {"ZIP", 10},
                                                             {"C_TITLE", 40},
                                                             {"C_PHONE", 20},
                                                             {"SALES_ID", 3},
                                                             {"SEGMENT", 4},
                                                             {"WEBSITE", 50}}};

namespace {

// These are record indexes into kContactCsvFields. The nine address columns start at kAddr1, so
// ADDR1 to SEGMENT land at 7 to 15, and kWebsite is the last field.
enum Field : size_t { kProperty, kSal, kFirst, kLast, kAcctName, kEmail, kDoNotEmail, kAddr1 = 7, kWebsite = 16 };
// Contact columns read with "Include Address", in the order of fields ADDR1..SEGMENT.
const std::initializer_list<const char*> kAddressColumns = {"ADDR1",   "ADDR2",   "CITY",     "STATE",  "ZIP",
                                                            "C_TITLE", "C_PHONE", "SALES_ID", "SEGMENT"};

const char* const kSaved = "Contacts Saved!";

// FILE_CODE -> WEBSITE of the first account with that code; empty codes left out.
std::unordered_map<std::string, std::string> websites(ds::Dataset& accounts) {
    std::unordered_map<std::string, std::string> out;
    FieldReader c(accounts, {"FILE_CODE", "WEBSITE"});
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        const std::string code = c.text(0);
        // try_emplace keeps the first account's website when several accounts share a code.
        if (isKey(code)) out.try_emplace(code, c.text(1));
    }
    return out;
}

}  // namespace

QuickSaveOptions readQuickSaveOptions(const ReportForm& form) {
    return {form.isTicked("CheckBox33"), form.isTicked("CheckBox42"), form.isTicked("CheckBox43"),
            form.text("Memo1")};
}

// The text is converted first and cut after, so width counts single-byte code page 1252
// characters. Escaping comes after the cut, so the quoted result can be longer than width. For
// example, a"b% with width 3 is cut to a"b and written as "a""b" inside its enclosing quotes.
std::string csvValue(const std::string& utf8, size_t width) {
    std::string text = core::utf8ToCp1252(utf8);
    if (text.size() > width) text.resize(width);
    std::string out = "\"";
    for (char ch : text) {
        switch (ch) {
            case '%': out += "%%"; break;
            case '\r': out += "%c"; break;
            case '\n': out += "%n"; break;
            case '\0': out += "%0"; break;
            case '"': out += "\"\""; break;
            default: out += ch;
        }
    }
    return out + "\"";
}

std::string contactCsv(const std::vector<ContactRecord>& records) {
    std::string out;
    for (size_t i = 0; i < kCsvFields; ++i) out += (i ? ",\"" : "\"") + std::string(kContactCsvFields[i].name) + "\"";
    out += "\r\n";
    for (const ContactRecord& r : records) {
        for (size_t i = 0; i < kCsvFields; ++i) {
            if (i) out += ',';
            // An unassigned value leaves nothing between its commas, while an assigned empty
            // string is written as two quotes. A record with only PROPERTY set ends in sixteen
            // bare commas.
            if (r[i]) out += csvValue(*r[i], kContactCsvFields[i].width);
        }
        out += "\r\n";
    }
    return out;
}

// With withEmailOnly and a memo tail, the statement gets this Where first, then the tail, then the
// " AND ((EMAIL > ''))" that withContactTail appends.
std::string quickSaveStatement(const std::string& prefix, const QuickSaveOptions& o) {
    std::string statement = prefix;
    if (o.includeAddress)
        statement += "Select FILE_CODE, C_SAL, C_FIRST, C_LAST, ACCT_NAME, ADDR1, ADDR2, CITY, STATE, ZIP, C_PHONE, "
                     "C_Title, SALES_ID, SEGMENT, Email, DONOTEMAIL From Contacts ";
    else
        statement += "Select FILE_CODE, C_SAL, C_FIRST, C_LAST, ACCT_NAME, Email, DONOTEMAIL From Contacts ";
    // Without the address columns the statement has two blanks before Where.
    if (o.withEmailOnly) statement += o.includeAddress ? "Where EMAIL > ''" : " Where EMAIL > ''";
    return withContactTail(std::move(statement), o.tail, o.withEmailOnly);
}

std::vector<ContactRecord> gatherQuickSave(UnitState& unit, const QuickSaveOptions& o,
                                           const Progress& progress) {
    const std::string statement = quickSaveStatement(unit.SqlPrefix, o);  // checked before any hotel
    HotelSession session;
    sql::ClientQuery qContacts, qAccount;
    std::vector<ContactRecord> records;
    forEachHotel(
        unit, session, "ListContacts2", {&qContacts, &qAccount}, "the contacts",
        [&](const HotelStep& hotel) {
            // The map is built anew for each hotel, because each hotel's Account table holds its
            // own codes. It stays empty when the website is not wanted.
            std::unordered_map<std::string, std::string> sites;
            if (o.includeWebsite) {
                reopen(qAccount, unit.SqlPrefix + "Select File_Code, Website from Account");
                sites = websites(qAccount);
            }
            reopen(qContacts, statement);
            FieldReader c(qContacts, {"FILE_CODE", "C_SAL", "C_FIRST", "C_LAST", "ACCT_NAME", "EMAIL", "DONOTEMAIL"});
            std::unique_ptr<FieldReader> address;
            // Only with includeAddress does the statement select ADDR1 to SEGMENT. So the second
            // reader exists only then, and the address fields otherwise stay unassigned.
            if (o.includeAddress) address = std::make_unique<FieldReader>(qContacts, kAddressColumns);
            for (qContacts.first(); !qContacts.eof(); qContacts.next()) {
                // This client-side check comes on top of the statement's EMAIL condition and drops
                // rows whose EMAIL reads as empty.
                if (o.withEmailOnly && c.text(5).empty()) continue;
                ContactRecord r;
                r[kProperty] = hotel.name;
                // Reader columns 1 to 5 (C_SAL to EMAIL) match record fields 1 to 5 one to one, so
                // the same index serves both. Column 0, FILE_CODE, is never written to the file.
                for (size_t i = 1; i <= 5; ++i) r[i] = c.text(i);
                // Any DONOTEMAIL other than exactly "Y" becomes an assigned empty string, which is
                // written as two quotes rather than nothing.
                r[kDoNotEmail] = c.text(6) == "Y" ? "Y" : "";
                if (address)
                    for (size_t i = 0; i < kAddressColumns.size(); ++i) r[kAddr1 + i] = address->text(i);
                if (o.includeWebsite) {
                    auto site = sites.find(c.text(0));
                    // A code with no account, or one left out of the map, leaves WEBSITE
                    // unassigned.
                    if (site != sites.end()) r[kWebsite] = site->second;
                }
                records.push_back(std::move(r));
            }
        },
        showCode(progress, "Label65"));
    qContacts.close();
    qAccount.close();
    return records;
}

void runListContacts2(UnitState& unit, const QuickSaveOptions& o,
                      const Progress& progress) {
    Hourglass busy;
    const std::vector<ContactRecord> records = gatherQuickSave(unit, o, progress);
    const std::filesystem::path file = session::settings().contactExportFile;
    // On a fresh machine the export folder does not exist yet.
    if (file.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(file.parent_path(), ec);
        // If the folder cannot be made, the run ends with a std::runtime_error before anything is
        // written.
        if (ec)
            throw std::runtime_error(
                core::cannotSaveMessage("the contact export", file, core::WriteFailure::fromErrno(ec.value())));
    }
    // A zero result shows kSaved. Any other count goes to core::notFlushed for the longer message
    // that names the file.
    const int unflushed = core::writeFileAtomically(file, contactCsv(records), "the contact export");
    if (unflushed == 0) return screen().message(kSaved);
    screen().message("The contact export is saved as " + file.string() +
                     core::notFlushed("it", unflushed, "it may be as it was before") + ".");
}

void ListContacts2(TReports& form) {
    runListContacts2(form.unit(), readQuickSaveOptions(form), formProgress(form));
}

}  // namespace reports::accounts
