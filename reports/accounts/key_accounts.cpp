/*
 * Gathers key and national account production for each ticked VA1 hotel. For each hotel, the SALES
 * rows of the period and of the same dates a year earlier are read once. Each ticked table then
 * adds the hotel's flagged accounts and sums the sales into the first row with the same hotel and
 * corporate number. derive computes rates, shares and variances once all hotels are in. The
 * profile report reuses this path with key accounts only and no sales.
 */
#include "reports/accounts/key_accounts.h"

#include <unordered_map>

#include "platform/core/text.h"
#include "reports/accounts/key_accounts_sheet.h"
#include "reports/frame/connect/dialect.h"
#include "reports/frame/report_form.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "session/my_globals.h"

namespace reports::accounts {

namespace {

// A text cut to a field's width in characters (UTF-8 kept whole).
std::string cut(const std::string& text, size_t width) {
    // Only lead bytes are counted, continuation bytes are skipped, and the cut falls just before
    // the lead byte of character width + 1. For example, "héllo" with width 2 gives "hé", which is
    // three bytes.
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
        if (chars++ == width) return text.substr(0, i);
    }
    return text;
}

// One table of the report with its look-up of the first row per hotel code and
// corporate number.
struct AccountTable {
    const char* flagColumn;   // KEYACCT / NATIONALACCT
    const char* placeholder;  // "No Key Accounts"
    // This is the caller's KeyAccountTables vector. Rows of every hotel go into it in the order
    // they are read.
    std::vector<KeyAccountRow>& rows;
    // Indexes are kept rather than pointers, because rows grows and may reallocate. The map points
    // to the first row for each hotel and corporate number, so a corporate number listed twice for
    // one hotel gets its sales only once.
    std::unordered_map<std::string, size_t> firstRow{};

    // The control character between the parts keeps pairs such as "A1"/"2" and "A"/"12" apart.
    static std::string key(const std::string& loc, const std::string& corp) { return loc + '\x1f' + corp; }

    KeyAccountRow& append(const HotelStep& hotel) {
        KeyAccountRow& r = rows.emplace_back();
        r.locCode = cut(hotel.code, 5);
        r.locName = cut(hotel.name, 50);
        return r;
    }
    void addAccounts(const HotelStep& hotel, ds::Dataset& accounts, bool withNotes, int64_t total,
                     int64_t lyTotal) {
        FieldReader c(accounts, {"CORP_NO", "ACCT_NAME", "MEMO"});
        for (accounts.first(); !accounts.eof(); accounts.next()) {
            // Numbers run on across hotels within one table. Each is taken from the row's position
            // before it is appended.
            const int64_t rowNo = static_cast<int64_t>(rows.size()) + 1;
            KeyAccountRow& r = append(hotel);
            r.rowNo = rowNo;
            r.corpNo = cut(c.text(0), 9);
            r.acctName = cut(c.text(1), 50);
            if (withNotes) r.notes = c.text(2);
            r.totalRooms = total;
            r.lyTotalRooms = lyTotal;
            // The key uses the row's locCode, which is the hotel code cut to five characters.
            if (isKey(r.corpNo)) firstRow.try_emplace(key(r.locCode, r.corpNo), rows.size() - 1);
        }
    }
    KeyAccountRow* find(const std::string& loc, const std::string& corp) {
        // A corporate number that isKey rejects never matches, so its sales are dropped.
        if (!isKey(corp)) return nullptr;
        auto it = firstRow.find(key(loc, corp));
        return it == firstRow.end() ? nullptr : &rows[it->second];
    }
    // A hotel without flagged accounts still gets a row, with the placeholder as its account name.
    void addPlaceholder(const HotelStep& hotel) { append(hotel).acctName = placeholder; }
};

struct SalesRow {
    std::string loc, corp;
    int64_t rooms;
    double revenue;
};

// The rows of a SALES statement and the sum of their ROOMS.
std::vector<SalesRow> readSales(ds::Dataset& sales, int64_t& total) {
    std::vector<SalesRow> rows;
    total = 0;
    FieldReader c(sales, {"LOCCODE", "CORP_NO", "ROOMS", "RMREV"});
    for (sales.first(); !sales.eof(); sales.next()) {
        rows.push_back({c.text(0), c.text(1), c.value(2).toInt(), c.value(3).toDouble()});
        // total counts every SALES row the statement returns, not only those of flagged accounts.
        // It is the denominator of each row's share.
        total += rows.back().rooms;
    }
    return rows;
}

void derive(std::vector<KeyAccountRow>& rows) {
    for (KeyAccountRow& r : rows) {
        // Each rate and share is set only when both of its parts are positive; otherwise it stays
        // 0. For example, 40 rooms and 4000 revenue give an ADR of 100, and 40 rooms out of a
        // 200-room total give a share of 0.2.
        if (r.ytdRooms > 0 && r.ytdRevenue > 0) r.ytdAdr = r.ytdRevenue / static_cast<double>(r.ytdRooms);
        if (r.lyRooms > 0 && r.lyRevenue > 0) r.lyAdr = r.lyRevenue / static_cast<double>(r.lyRooms);
        if (r.ytdRooms > 0 && r.totalRooms > 0) r.ytdShare = double(r.ytdRooms) / double(r.totalRooms);
        if (r.lyRooms > 0 && r.lyTotalRooms > 0) r.lyShare = double(r.lyRooms) / double(r.lyTotalRooms);
        r.varRooms = r.ytdRooms - r.lyRooms;
        r.varRevenue = r.ytdRevenue - r.lyRevenue;
        // The ADR variance is the difference of the two rates after core::roundHalfEven, not their
        // raw difference.
        r.varAdr = double(core::roundHalfEven(r.ytdAdr) - core::roundHalfEven(r.lyAdr));
        r.varShare = r.ytdShare - r.lyShare;
    }
}

std::string accountStatement(const std::string& prefix, const char* flagColumn) {
    return prefix + " select corp_no, acct_name, keyacct, memo from account where " + core::toLower(flagColumn) +
           " = 'Y'";
}

// The "VA1" hotels of the ticked codes; others add nothing.
void forEachVa1Hotel(UnitState& unit, HotelSession& session, const std::string& routine,
                     const std::vector<sql::ClientQuery*>& queries, const Progress& progress,
                     const std::function<void(const HotelStep&)>& read) {
    forEachHotel(unit, session, routine, queries, "the key accounts", read, [&](const std::string& code) {
        if (progress) progress("Label5", code);
        const THotelEntry* entry = unit.findHotel(code);
        // A code with no hotel entry is kept, while a known hotel of another dialect is skipped.
        return !entry || entry->dialect() == kDialectVa1;
    });
}

}  // namespace

KeyAccountOptions readKeyAccountOptions(const ReportForm& form) {
    KeyAccountOptions o;
    o.from = form.date("RzDateTimeEdit3");
    o.to = form.date("RzDateTimeEdit4");
    o.keyAccounts = form.isTicked("CheckBox7");
    o.nationalAccounts = form.isTicked("CheckBox8");
    o.locCode = form.text("RzButtonEditLoccode");
    o.withoutNotes = form.isTicked("CheckBox2");
    return o;
}

core::Date lastYear(core::Date d) {
    if (d.isNull()) return d;
    const int year = d.year() - 1;
    return core::Date::fromYmd(year, d.month(), std::min(d.day(), core::Date::daysInMonth(year, d.month())));
}

std::string keySalesStatement(const std::string& prefix, const char* dateColumn, core::Date from, core::Date to,
                              const KeyAccountOptions& o, const std::string& multiPropertyCode) {
    const std::string column = std::string("\"") + dateColumn + "\"";
    std::string where = SqlDateRange(column, {from, to});
    // A database of several hotels: only the hotel's own rows.
    if (!multiPropertyCode.empty()) where = SqlLocCodeFilter(where, multiPropertyCode);
    const bool byLocCode = !core::trimmed(o.locCode).empty();
    // A typed location code narrows the rows further and orders them by LOCCODE first. A blank one
    // leaves the ordering by CORP_NO alone.
    if (byLocCode) where = SqlLocCodeFilter(where, o.locCode);
    return prefix + "select LOCCODE, CORP_NO, \"DATE\", ROOMS, RMREV from sales " + where +
           (byLocCode ? " Order By LOCCODE, CORP_NO" : " Order By CORP_NO");
}

KeyAccountTables gatherKeyAccounts(UnitState& unit, const KeyAccountOptions& o, const Progress& progress) {
    KeyAccountTables out;
    AccountTable tables[] = {{"KEYACCT", "No Key Accounts", out.key}, {"NATIONALACCT", "No National Accounts", out.national}};
    const bool passes[] = {o.keyAccounts, o.nationalAccounts};
    // With neither box ticked, no hotel is opened and fromText and toText stay empty.
    if (!o.keyAccounts && !o.nationalAccounts) return out;
    const core::Date from = orZeroDate(o.from), to = orZeroDate(o.to);
    HotelSession session;
    sql::ClientQuery qAccounts, qSales, qSalesLY;
    forEachVa1Hotel(unit, session, "KeyAccts", {&qAccounts, &qSales, &qSalesLY}, progress, [&](const HotelStep& hotel) {
        out.fromText = core::shortDate(from);
        out.toText = core::shortDate(to);
        const std::string own = unit.MultiProperty ? hotel.code : std::string();
        reopen(qSales, keySalesStatement(unit.SqlPrefix, "Date", from, to, o, own));
        reopen(qSalesLY, keySalesStatement(unit.SqlPrefix, "date", lastYear(from), lastYear(to), o, own));
        int64_t total = 0, lyTotal = 0;
        // Both periods are read once per hotel and reused by each ticked pass.
        const std::vector<SalesRow> period = readSales(qSales, total);
        const std::vector<SalesRow> before = readSales(qSalesLY, lyTotal);
        for (int p = 0; p < 2; ++p) {
            if (!passes[p]) continue;
            AccountTable& table = tables[p];
            reopen(qAccounts, accountStatement(unit.SqlPrefix, table.flagColumn));
            table.addAccounts(hotel, qAccounts, !o.withoutNotes, total, lyTotal);
            for (const SalesRow& s : period) {
                // In the period pass, a multi-property database or an empty LOCCODE credits the
                // sale to the current hotel. Otherwise the sale's own LOCCODE has to match a row's
                // locCode.
                const std::string& loc = unit.MultiProperty || s.loc.empty() ? hotel.code : s.loc;
                if (KeyAccountRow* r = table.find(loc, s.corp)) {
                    r->ytdRooms += s.rooms;
                    r->ytdRevenue += s.revenue;
                }
            }
            for (const SalesRow& s : before) {
                if (KeyAccountRow* r = table.find(s.loc.empty() ? hotel.code : s.loc, s.corp)) {
                    r->lyRooms += s.rooms;
                    r->lyRevenue += s.revenue;
                }
            }
            // This runs after the sales, so the placeholder row never receives any. It is added
            // only when the hotel's account statement returned no rows.
            if (qAccounts.recordCount() == 0) table.addPlaceholder(hotel);
        }
    });
    // Rates and shares are derived once, after all hotels, from the summed rooms and revenue.
    derive(out.key);
    derive(out.national);
    return out;
}

KeyAccountTables gatherAccountProfiles(UnitState& unit, const KeyAccountOptions& o, const Progress& progress) {
    KeyAccountTables out;
    AccountTable table{"KEYACCT", "No Key Accounts", out.key};
    HotelSession session;
    sql::ClientQuery qAccounts;
    forEachVa1Hotel(unit, session, "AcctProfile", {&qAccounts}, progress, [&](const HotelStep& hotel) {
        // Without key accounts every hotel is still walked, with progress shown, but nothing is
        // added.
        if (!o.keyAccounts) return;
        reopen(qAccounts, accountStatement(unit.SqlPrefix, table.flagColumn));
        // Totals of 0 and no call to derive leave every figure in the profile rows at 0.
        table.addAccounts(hotel, qAccounts, !o.withoutNotes, 0, 0);
        if (qAccounts.recordCount() == 0) table.addPlaceholder(hotel);
    });
    return out;
}

namespace {

using Gathering = KeyAccountTables (*)(UnitState&, const KeyAccountOptions&, const Progress&);

void runKeyAccountReport(TReports2& form, Gathering gather) {
    const KeyAccountOptions o = readKeyAccountOptions(form);
    KeyAccountTables tables;
    {
        Hourglass busy;  // given back before the workbook opens
        tables = gather(form.unit(), o, formProgress(form));
    }
    writeKeyAccountWorkbook(tables, o, wb::Application::shared());
}

}  // namespace

void KeyAccts(TReports2& form) { runKeyAccountReport(form, gatherKeyAccounts); }
void AcctProfile(TReports2& form) { runKeyAccountReport(form, gatherAccountProfiles); }

}  // namespace reports::accounts
