/*
 * Builds the sales activity workbook. gatherWow reads each processed hotel that has an SQL path
 * into one WowData, and writeWowWorkbook lays that data out on seven named sheets. Eight queries
 * are reused across all hotels. DatabasesRead reports, per hotel, whether it is the first one read
 * from its database; that flag goes into the agreements statement, and the notice and agreements
 * note are taken from DatabasesRead after the loop. runDeroWow gathers under the hourglass, writes
 * and releases the workbook, then shows its notices and "All Finished!".
 */
#include "reports/forecast/dero_wow.h"

#include <algorithm>
#include <stdexcept>

#include "platform/sql/client_query.h"
#include "platform/workbook/workbook.h"
#include "reports/forecast/wow_gathering.h"
#include "reports/forecast/wow_sheets.h"
#include "reports/forecast/wow_statements.h"
#include "reports/frame/connect/databases_read.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/date_order.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"

namespace reports::forecast {

namespace {

constexpr const char* kRoutine = "DERO_Wow";
constexpr const char* kProgressLabel = "Label5";
constexpr int kSheetCount = 7;

void send(sql::ClientQuery& q, std::string statement) {
    q.close();
    q.setQuery(std::move(statement));
    q.open();
}

struct WowQueries {
    sql::ClientQuery calls, accounts, sales, groups, agreements, keyAccounts, keySales, keySalesLastYear;
    std::vector<sql::ClientQuery*> all() {
        return {&calls, &accounts, &sales, &groups, &agreements, &keyAccounts, &keySales, &keySalesLastYear};
    }
};

// Order matters here. The account index must exist before top accounts and agreements look
// accounts up in it. The groups query carries two statements in turn. The three key statements are
// all open at once when gatherKeyAccounts reads them, which is why they need separate queries.
void readHotel(WowQueries& q, const std::string& prefix, const WowOptions& o, const WowPeriods& p,
               const WowHotel& hotel, WowData& data) {
    // The hotel condition of a database that holds several hotels.
    const std::string only = hotel.multiProperty ? hotel.code : std::string();
    // The calls and accounts statements take no hotel condition; only the later statements get
    // `only`, which is empty for a single-hotel database.
    send(q.calls, callsStatement(prefix, p, o.callCodes));
    countCalls(q.calls, o.callCodes, hotel, data.calls, data.unmatchedCallTypes);
    send(q.accounts, accountsStatement(prefix));
    const AccountIndex accounts(q.accounts);
    send(q.sales, salesStatement(prefix, p, only));
    gatherTopAccounts(q.sales, accounts, hotel, o.excludeGeneric, data.topAccounts);
    send(q.groups, inHouseGroupsStatement(prefix, p, only));
    gatherInHouseGroups(q.groups, hotel, o.actuals, data.inHouse);
    // This send closes the in-house result, so gatherInHouseGroups must finish reading before it.
    send(q.groups, bookedGroupsStatement(prefix, p, only));
    gatherBookedGroups(q.groups, hotel, data.booked);
    send(q.agreements, agreementsStatement(prefix, p, only, hotel.firstOfDatabase));
    gatherAgreements(q.agreements, accounts, hotel, data.agreements);
    // With key accounts unticked, the three key queries are never sent and data.keyAccounts gains
    // nothing from this hotel.
    if (!o.keyAccounts) return;
    send(q.keyAccounts, keyAccountsStatement(prefix));
    send(q.keySales, keySalesStatement(prefix, p, false, o.keyHotel, only));
    send(q.keySalesLastYear, keySalesStatement(prefix, p, true, o.keyHotel, only));
    gatherKeyAccounts(q.keyAccounts, q.keySales, q.keySalesLastYear, hotel, o.withoutNotes, data.keyAccounts);
}

// Activates and selects the sheet, then returns it so it can be passed straight to a writer.
wb::Worksheet& enter(wb::Worksheet& s) {
    s.activate();
    s.select();
    return s;
}

// For types {"A", "B"} the list reads "A", "B" with each name quoted and separated by a comma.
std::string unmatchedNotice(const std::vector<std::string>& types) {
    std::string list;
    for (const std::string& t : types) list += (list.empty() ? "\"" : ", \"") + t + "\"";
    return "Calls of type " + list + " match no ticked call type and are left off the Activity Stats sheet.";
}

}  // namespace

WowData gatherWow(UnitState& unit, const WowOptions& o, const WowProgress& progress) {
    const WowPeriods p = wowPeriods(o);
    WowData data;
    HotelSession session;
    WowQueries queries;
    DatabasesRead databasesRead;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep step = ConnectToHotel(unit, session, kRoutine, code, queries.all());
        // Set for every code the hotel list knows, even one skipped below, so it names the last
        // known hotel rather than the last one read.
        if (step.unread != Unread::UnknownCode) data.lastHotelName = step.name;
        if (!step.process || !step.sqlPath) continue;
        // Worked out before the hotel is read, because the agreements statement takes this flag.
        const bool firstOfDatabase = databasesRead.first(step.code, session, unit.MultiProperty);
        const WowHotel hotel{step.code, step.name, unit.MultiProperty, firstOfDatabase};
        readingHotel(step, "the sales activity", [&] { readHotel(queries, unit.SqlPrefix, o, p, hotel, data); });
        // Set only after readHotel returns; a throw inside leaves it unchanged.
        data.anyHotelRead = true;
    }
    const std::string rows = "the new agreements that name no hotel";
    data.databasesNotice = databasesRead.notice(rows);
    data.agreementsNote = databasesRead.bookNote(rows);
    const std::vector<std::string> untold = databasesRead.untold();
    // Runs once all hotels are read. An agreement is flagged only when it names no hotel and its
    // hotel code is one of those DatabasesRead reports as untold.
    for (Agreement& a : data.agreements)
        a.mayRepeat = a.namesNoHotel && std::find(untold.begin(), untold.end(), a.hotelCode) != untold.end();
    return data;
}

void writeWowWorkbook(wb::Workbook& book, const WowData& data, const WowOptions& o) {
    wb::Sheets sheets = book.sheets();
    wb::Worksheet& first = sheets.item(1);
    writeActivitySheet(first, data.calls, o);
    while (book.sheetCount() < kSheetCount) sheets.addAfter(sheets.item(book.sheetCount()));
    const std::vector<std::string> names = wowSheetNames(o.actuals);
    // Indexes names 0 to 6, so wowSheetNames must return at least seven names.
    for (int i = 0; i < kSheetCount; ++i) sheets.item(i + 1).setName(names[static_cast<size_t>(i)]);
    writeTopAccountsSheet(enter(sheets.item(2)), data.topAccounts, o);
    writeKeyComparisonSheet(enter(sheets.item(3)), data.keyAccounts, o);
    writeInHouseSheet(enter(sheets.item(4)), data.inHouse, o);
    writeBookedSheet(enter(sheets.item(5)), data.booked, o);
    writeAgreementsSheet(enter(sheets.item(6)), data.agreements, data.agreementsNote, o);
    // Without key accounts the seventh sheet is named but left empty.
    if (!o.keyAccounts) return;
    // The hotel code comes from the last gathered agreement, and is an empty text when there are
    // no agreements.
    const std::string firstHotel = data.agreements.empty() ? std::string() : data.agreements.back().hotelCode;
    writeKeySummarySheet(enter(sheets.item(7)), data.keyAccounts, o, data.lastHotelName, firstHotel);
}

void runDeroWow(UnitState& unit, const WowOptions& o, wb::Application& app, const WowProgress& progress) {
    WowData data;
    {
        Hourglass busy;
        data = gatherWow(unit, o, progress);
    }
    {
        ExcelOutput out(app);
        writeWowWorkbook(out.workbook(), data, o);
        out.release();  // saved before the run says it is done: a failed save ends it here
    }
    // These notices come only after the workbook has been saved and handed over.
    if (!data.unmatchedCallTypes.empty()) screen().message(unmatchedNotice(data.unmatchedCallTypes));
    if (!data.databasesNotice.empty()) screen().message(data.databasesNotice);
    screen().beep();
    screen().message("All Finished!");
}

void DERO_Wow(TReports2& form) {
    // The date order is checked first. A failed check ends the routine before the options are
    // read.
    if (!RequireDatesInOrder(form, "RzDateTimeEdit1", "RzDateTimeEdit2")) return;
    const WowOptions o = readWowOptions(form, form.unit().SelectedCallCodes);
    // A missing date ends the routine with a beep and a prompt, before anything is gathered.
    if (!o.from || !o.to) {
        screen().beep();
        screen().message("Please Choose Dates for Report!");
        return;
    }
    runDeroWow(form.unit(), o, wb::Application::shared(),
               [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::forecast
