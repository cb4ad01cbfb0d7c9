/*
 * Turns the opened results of one hotel's statements into report rows: call counts per type, top
 * accounts and groups by rooms, agreements, and key accounts compared with last year. Each gather
 * function walks its dataset from first to eof and appends to a vector owned by the caller, so
 * calling it hotel after hotel builds one table for all hotels. An AccountIndex, built from the
 * account list, supplies names and sales ids to the top accounts and the agreements. Groups,
 * agreements and key accounts add a named placeholder row when a hotel returns nothing.
 * gatherKeyAccounts also reworks rates and variances over rows that earlier hotels appended.
 */
#include "reports/forecast/wow_gathering.h"

#include <algorithm>
#include <cmath>

#include "platform/core/text.h"

namespace reports::forecast {

namespace {

// These cut-offs apply per hotel, because appendTop sorts and trims one hotel's rows at a time.
constexpr size_t kTopAccounts = 10;
constexpr size_t kTopGroups = 5;

// Column indexes of a result, by name, once per result.
class Columns {
public:
    // Each name is looked up once with fieldByName. Accessors take the name's position in the
    // list, not the dataset's field index.
    Columns(ds::Dataset& d, std::initializer_list<const char*> names) : d_(d) {
        for (const char* n : names) index_.push_back(d.fieldByName(n).index());
    }
    core::Value value(size_t i) const { return d_.value(index_[i]); }
    std::string text(size_t i) const { return value(i).toString(); }
    // Null becomes 0, 0.0 or a default date. text() has no special case for null.
    int64_t whole(size_t i) const { return value(i).isNull() ? 0 : value(i).toInt(); }
    double number(size_t i) const { return value(i).isNull() ? 0.0 : value(i).toDouble(); }
    core::Date date(size_t i) const { return value(i).isNull() ? core::Date() : value(i).toDate(); }

private:
    ds::Dataset& d_;
    std::vector<int> index_;
};

// The rate is 0 unless there is at least one room and positive revenue. For example, 3000 and 40
// give 75, while 1000 and 0 rooms give 0.
double rate(double revenue, int64_t rooms) { return rooms >= 1 && revenue > 0 ? revenue / double(rooms) : 0.0; }

// Rooms descending; rows of equal rooms keep their order.
template <class Row>
void appendTop(std::vector<Row>& rows, size_t count, std::vector<Row>& out) {
    // The sort is stable, so rows with equal rooms keep their statement order.
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.rooms > b.rooms; });
    if (rows.size() > count) rows.resize(count);
    // The rows are moved out, so `rows` is left holding moved-from elements.
    out.insert(out.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
}

// A separator between the parts keeps pairs such as ("A", "BC") and ("AB", "C") as different keys.
std::string joinKey(const std::string& a, const std::string& b) { return a + '\x1f' + b; }

}  // namespace

std::string WowHotel::rowCode(const std::string& loccode) const {
    // In a database of several hotels, every row is credited to this hotel whatever its loccode
    // says.
    if (multiProperty) return code;
    return loccode.empty() ? code : loccode;
}

AccountIndex::AccountIndex(ds::Dataset& d) {
    Columns c(d, {"File_Code", "Corp_no", "Acct_Name", "Sales_Id", "Generic"});
    for (d.first(); !d.eof(); d.next()) {
        // Every row is stored. generic is true only for exactly "Y".
        accounts_.push_back({c.text(2), c.text(3), c.text(4) == "Y"});
        const size_t at = accounts_.size() - 1;
        // try_emplace keeps the first row for a repeated key. Empty keys are never indexed, so a
        // lookup of "" finds nothing.
        if (std::string file = c.text(0); !file.empty()) fileCode_.try_emplace(std::move(file), at);
        if (std::string corp = c.text(1); !corp.empty()) corpNo_.try_emplace(std::move(corp), at);
    }
}

// The pointer points into accounts_, which does not change after construction. It stays valid
// while the index lives.
const AccountIndex::Account* AccountIndex::byCorpNo(const std::string& corpNo) const {
    auto it = corpNo_.find(corpNo);
    return it == corpNo_.end() ? nullptr : &accounts_[it->second];
}

const AccountIndex::Account* AccountIndex::byFileCode(const std::string& fileCode) const {
    auto it = fileCode_.find(fileCode);
    return it == fileCode_.end() ? nullptr : &accounts_[it->second];
}

std::string statusWord(const std::string& status) {
    // The match is exact and case-sensitive; "d" gives "".
    if (status == "D") return "Definite";
    if (status == "T") return "Tentative";
    if (status == "P") return "Prospect";
    return {};
}

// Ticked codes are appended first, in their given order, each at 0. A call of an unticked type
// opens a new row for this hotel and adds each type to unmatched only once, though unmatched may
// hold types from earlier hotels. Each call then adds one to every row of its type. For example,
// codes {AP, AP} and two AP calls give two rows of 2.
void countCalls(ds::Dataset& calls, const std::vector<std::string>& codes, const WowHotel& hotel,
                std::vector<CallCount>& out, std::vector<std::string>& unmatched) {
    // Rows of this hotel by call type (a code ticked twice has two rows, both counted).
    std::unordered_map<std::string, std::vector<size_t>> rows;
    for (const std::string& code : codes) {
        // The stored positions index `out`, which only grows, so they stay valid through the loop.
        rows[code].push_back(out.size());
        out.push_back({hotel.name, hotel.code, code, 0});
    }
    const int type = calls.fieldByName("call_type").index();
    for (calls.first(); !calls.eof(); calls.next()) {
        const std::string t = calls.value(type).toString();
        // An empty call type is treated like any other: it gets its own row unless "" was ticked.
        auto [it, added] = rows.try_emplace(t);
        if (added) {
            it->second.push_back(out.size());
            out.push_back({hotel.name, hotel.code, t, 0});
            if (std::find(unmatched.begin(), unmatched.end(), t) == unmatched.end()) unmatched.push_back(t);
        }
        for (size_t i : it->second) ++out[i].count;
    }
}

// Sales are summed per row code and corporate number, and the rate is worked out again after each
// row, so it is final when the loop ends. For example, 20 rooms at 1000 plus 20 rooms at 2000 give
// 40 rooms, 3000 revenue and a rate of 75. A corporate number missing from the index is kept,
// under kUnknownAccount.
void gatherTopAccounts(ds::Dataset& sales, const AccountIndex& accounts, const WowHotel& hotel, bool excludeGeneric,
                       std::vector<TopAccount>& out) {
    std::vector<TopAccount> rows;
    std::unordered_map<std::string, size_t> byKey;
    Columns c(sales, {"Loccode", "Corp_no", "Rooms", "RmRev"});
    for (sales.first(); !sales.eof(); sales.next()) {
        const std::string corp = c.text(1);
        const AccountIndex::Account* account = accounts.byCorpNo(corp);
        // Generic accounts are dropped only when the account is found and exclusion was asked for.
        if (account && account->generic && excludeGeneric) continue;
        // Outside a database of several hotels, rows with different loccodes become separate
        // accounts even when they share a corporate number.
        const std::string code = hotel.rowCode(c.text(0));
        auto [it, added] = byKey.try_emplace(joinKey(code, corp), rows.size());
        if (added) {
            TopAccount a;
            a.hotelName = hotel.name;
            a.hotelCode = code;
            a.corpNo = corp;
            a.accountName = account ? account->name : kUnknownAccount;
            a.salesId = account ? account->salesId : std::string();
            rows.push_back(std::move(a));
        }
        TopAccount& a = rows[it->second];
        a.rooms += c.whole(2);
        a.revenue += c.number(3);
        a.adr = rate(a.revenue, a.rooms);
    }
    appendTop(rows, kTopAccounts, out);
}

namespace {

// The fields both group statements return.
enum GroupColumn : size_t { kLoc, kEvent, kName, kArrival, kDeparture, kSalesId, kStatus, kFood, kBev, kRent, kAv,
                            kWash, kNetRev, kPickUp, kActRev, kBooked, kDefinite };

// Rooms, revenue and rate are left for the caller to fill. The names lists in both group gather
// functions must follow GroupColumn's order, because accessors index by that enum. kBooked and
// kDefinite are read only by gatherBookedGroups.
TopGroup groupRow(const Columns& c, const WowHotel& hotel) {
    TopGroup g;
    g.hotelName = hotel.name;
    g.hotelCode = hotel.rowCode(c.text(kLoc));
    g.eventNo = c.text(kEvent);
    g.bookName = c.text(kName);
    g.salesId = c.text(kSalesId);
    g.arrival = c.date(kArrival);
    g.departure = c.date(kDeparture);
    // The stay length is the difference in days when both dates are set. For example, 1 March to 4
    // March gives 3.
    g.los = g.arrival && g.departure ? g.departure - g.arrival : 0;
    g.status = statusWord(c.text(kStatus));
    g.food = c.number(kFood);
    g.beverage = c.number(kBev);
    g.rent = c.number(kRent);
    g.av = c.number(kAv);
    return g;
}

// The placeholder has the hotel's own code and zero figures.
TopGroup placeholderGroup(const WowHotel& hotel, const char* name) {
    TopGroup g;
    g.hotelName = hotel.name;
    g.hotelCode = hotel.code;
    g.bookName = name;
    return g;
}

}  // namespace

void gatherInHouseGroups(ds::Dataset& groups, const WowHotel& hotel, bool actuals, std::vector<TopGroup>& out) {
    Columns c(groups, {"Loccode", "Event_No", "Book_Name", "Arr_Date", "Dep_Date", "Sales_Id", "Status", "Tot_Fd_Rev",
                       "Tot_Bv_Rev", "Tot_RmRent", "Tot_AVRent", "Wash_Rms", "Net_Rm_Rev", "Pick_Up", "Act_Rm_Rev"});
    std::vector<TopGroup> rows;
    for (groups.first(); !groups.eof(); groups.next()) {
        TopGroup g = groupRow(c, hotel);
        // actuals picks picked-up rooms and actual revenue; otherwise wash rooms and net revenue.
        g.rooms = c.whole(actuals ? kPickUp : kWash);
        g.revenue = c.number(actuals ? kActRev : kNetRev);
        g.adr = rate(g.revenue, g.rooms);
        rows.push_back(std::move(g));
    }
    // The placeholder is added only when the statement returned nothing. It passes through
    // appendTop as a single row.
    if (rows.empty()) rows.push_back(placeholderGroup(hotel, kNoGroupsInhouse));
    appendTop(rows, kTopGroups, out);
}

void gatherBookedGroups(ds::Dataset& groups, const WowHotel& hotel, std::vector<TopGroup>& out) {
    // Pick_Up and Act_Rm_Rev are not in this statement: their slots repeat the net columns.
    Columns c(groups, {"Loccode", "Event_No", "Book_Name", "Arr_Date", "Dep_Date", "Sales_Id", "Status", "Tot_Fd_Rev",
                       "Tot_Bv_Rev", "Tot_RmRent", "Tot_AVRent", "Wash_Rms", "Net_Rm_Rev", "Wash_Rms", "Net_Rm_Rev",
                       "Book_Date", "Defdate"});
    std::vector<TopGroup> rows;
    for (groups.first(); !groups.eof(); groups.next()) {
        TopGroup g = groupRow(c, hotel);
        // The booking and definite dates sit at positions 15 and 16 of this names list only.
        g.booked = c.date(kBooked);
        g.definite = c.date(kDefinite);
        g.rooms = c.whole(kWash);
        g.revenue = c.number(kNetRev);
        g.adr = rate(g.revenue, g.rooms);
        rows.push_back(std::move(g));
    }
    if (rows.empty()) rows.push_back(placeholderGroup(hotel, kNoGroupsBooked));
    appendTop(rows, kTopGroups, out);
}

// Every agreement is kept in statement order, with no cut-off.
void gatherAgreements(ds::Dataset& d, const AccountIndex& accounts, const WowHotel& hotel,
                      std::vector<Agreement>& out) {
    Columns c(d, {"LOCCODE", "FILE_CODE", "CREATEDATE", "STARTDATE", "ENDDATE", "ROOMS", "ADR", "ROOMREV", "LOS",
                  "DOW"});
    // Comparing with this size tells whether this hotel added anything, since `out` already holds
    // earlier hotels' rows.
    const size_t before = out.size();
    for (d.first(); !d.eof(); d.next()) {
        Agreement a;
        a.hotelName = hotel.name;
        // A code that is empty or only whitespace is flagged, and the row takes this hotel's code.
        a.namesNoHotel = core::trimmed(c.text(0)).empty();
        a.hotelCode = a.namesNoHotel ? hotel.code : c.text(0);
        a.fileCode = c.text(1);
        a.created = c.date(2);
        a.start = c.date(3);
        a.end = c.date(4);
        a.rooms = c.whole(5);
        a.adr = c.number(6);
        a.revenue = c.number(7);
        a.los = c.text(8);
        a.dow = c.text(9);
        const AccountIndex::Account* account = accounts.byFileCode(a.fileCode);
        a.accountName = account ? account->name : kUnknownAccount;
        a.salesId = account ? account->salesId : std::string();
        out.push_back(std::move(a));
    }
    if (out.size() == before) {
        Agreement none;
        none.hotelName = hotel.name;
        none.hotelCode = hotel.code;
        none.accountName = kNoAgreements;
        out.push_back(std::move(none));
    }
}

namespace {

// Credits the sales of one year to the key accounts of the table; returns the hotel's rooms.
int64_t creditSales(ds::Dataset& sales, const WowHotel& hotel,
                    const std::unordered_map<std::string, size_t>& byKey, std::vector<KeyAccount>& table,
                    KeyYear KeyAccount::*year) {
    Columns c(sales, {"LOCCODE", "CORP_NO", "ROOMS", "RMREV"});
    int64_t total = 0;
    for (sales.first(); !sales.eof(); sales.next()) {
        const int64_t rooms = c.whole(2);
        // Every row's rooms count toward the total, even rows left uncredited below. The total is
        // used later as the hotel's rooms for shares.
        total += rooms;
        const std::string corp = c.text(1);
        if (corp.empty()) continue;
        // byKey covers the whole table. A row's code can therefore match a key account that an
        // earlier hotel appended.
        auto it = byKey.find(joinKey(hotel.rowCode(c.text(0)), corp));
        if (it == byKey.end()) continue;
        // year selects whether thisYear or lastYear of the matched account is credited.
        KeyYear& y = table[it->second].*year;
        y.rooms += rooms;
        y.revenue += c.number(3);
    }
    return total;
}

void workOutRates(KeyYear& y) {
    // The rate and share are set only when their inputs are positive; otherwise the earlier values
    // stay. For example, 120 rooms of 600 give a share of 0.2.
    if (y.rooms > 0 && y.revenue > 0) y.adr = y.revenue / double(y.rooms);
    if (y.rooms > 0 && y.hotelRooms > 0) y.share = double(y.rooms) / double(y.hotelRooms);
}

}  // namespace

void gatherKeyAccounts(ds::Dataset& keyAccounts, ds::Dataset& sales, ds::Dataset& lastYearSales,
                       const WowHotel& hotel, bool withoutNotes, std::vector<KeyAccount>& table) {
    const size_t first = table.size();
    Columns c(keyAccounts, {"corp_no", "acct_name", "sales_id", "memo", "modified"});
    for (keyAccounts.first(); !keyAccounts.eof(); keyAccounts.next()) {
        KeyAccount k;
        k.hotelCode = hotel.code;
        k.hotelName = hotel.name;
        // The row number is the table position plus one. Numbering therefore runs on across hotels
        // and counts any earlier placeholder rows.
        k.rowNo = static_cast<int64_t>(table.size()) + 1;
        k.corpNo = c.text(0);
        k.accountName = c.text(1);
        k.salesId = c.text(2);
        // With withoutNotes set, notes stay empty.
        if (!withoutNotes) k.notes = c.text(3);
        k.modified = c.date(4);
        table.push_back(std::move(k));
    }
    // This must be checked before sales are credited, since the placeholder is added only at the
    // end.
    const bool none = table.size() == first;
    // Sales go to the first key account of their hotel and corporate number, of any hotel read so far.
    std::unordered_map<std::string, size_t> byKey;
    // The first row of each hotel and corporate number wins. Placeholders and accounts without a
    // corporate number have no key and are never credited.
    for (size_t i = 0; i < table.size(); ++i)
        if (!table[i].corpNo.empty()) byKey.try_emplace(joinKey(table[i].hotelCode, table[i].corpNo), i);
    const int64_t thisYear = creditSales(sales, hotel, byKey, table, &KeyAccount::thisYear);
    const int64_t lastYear = creditSales(lastYearSales, hotel, byKey, table, &KeyAccount::lastYear);
    // Only this hotel's rows get these totals; rows from earlier hotels keep theirs.
    for (size_t i = first; i < table.size(); ++i) {
        table[i].thisYear.hotelRooms = thisYear;
        table[i].lastYear.hotelRooms = lastYear;
    }
    // Every row of the table is reworked, including earlier hotels' rows.
    for (KeyAccount& k : table) {
        workOutRates(k.thisYear);
        workOutRates(k.lastYear);
        k.varRooms = k.thisYear.rooms - k.lastYear.rooms;
        k.varRevenue = k.thisYear.revenue - k.lastYear.revenue;
        // Each rate rounded to a whole number first, halves to the even neighbour.
        k.varAdr = std::nearbyint(k.thisYear.adr) - std::nearbyint(k.lastYear.adr);
        k.varShare = k.thisYear.share - k.lastYear.share;
    }
    // The placeholder is appended after all figures are worked out, so it stays at zero and has no
    // key.
    if (none) {
        KeyAccount k;
        k.hotelCode = hotel.code;
        k.hotelName = hotel.name;
        k.accountName = kNoKeyAccounts;
        table.push_back(std::move(k));
    }
}

}  // namespace reports::forecast
