/*
 * Reads the selected hotels' SQL data for the tracking reports. forEachSqlHotel connects to each
 * hotel in turn and, when asked, loads the MASTPER names and the location type together with the
 * ACCOUNT statement. It then passes the caller a SqlHotel of references. The caller runs readSales
 * on its SALES query and may build an AccountLookup from the open account query, keyed by
 * accountKeyField. The SqlHotel, its look-ups and each SalesRecord's views are valid only inside
 * the callback that receives them.
 */
#include "reports/tracking/hotel_reading.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "reports/tracking/statements.h"
#include "reports/tracking/tracking_options.h"

namespace reports::tracking {

void KeyedTexts::add(const std::string& key, std::string text) {
    // Empty keys are dropped, and try_emplace leaves an existing entry untouched, so the first
    // text for a key wins.
    if (!key.empty()) texts_.try_emplace(key, std::move(text));
}

const std::string* KeyedTexts::find(std::string_view key) const {
    auto it = texts_.find(key);
    return it == texts_.end() ? nullptr : &it->second;
}

KeyedTexts salesPersonNames(ds::Dataset& mastPer) {
    KeyedTexts names;
    const int sid = mastPer.fieldByName("SALES_ID").index(), first = mastPer.fieldByName("SFIRST").index(),
              last = mastPer.fieldByName("SLAST").index();
    // First " Ann " and last "Bell " give "Ann Bell"; a record with both parts empty still gives a
    // single space.
    for (mastPer.first(); !mastPer.eof(); mastPer.next())
        names.add(mastPer.value(sid).toString(),
                  core::trimmed(mastPer.value(first).toString()) + " " + core::trimmed(mastPer.value(last).toString()));
    return names;
}

std::string salesPersonOf(const KeyedTexts& people, std::string_view salesId) {
    const std::string* name = people.find(salesId);
    return name ? *name : std::string("Unknown Sales Person");
}

AccountLookup::AccountLookup(ds::Dataset& accounts, const char* keyField) {
    const int key = accounts.fieldByName(keyField).index(), name = accounts.fieldByName("ACCT_NAME").index();
    // A negative index means the statement lacks that column, and the fact then stays empty for
    // every account.
    const int generic = accounts.fieldIndex("GENERIC"), referred = accounts.fieldIndex("REFERREDBY");
    for (accounts.first(); !accounts.eof(); accounts.next()) {
        std::string number = accounts.value(key).toString();
        if (number.empty() || byNumber_.count(number)) continue;
        AccountFacts f{core::trimmed(accounts.value(name).toString()),
                       generic >= 0 ? accounts.value(generic).toString() : std::string(),
                       referred >= 0 ? accounts.value(referred).toString() : std::string()};
        byNumber_.emplace(std::move(number), std::move(f));
    }
}

const AccountFacts* AccountLookup::find(std::string_view corpNo) const {
    if (corpNo.empty()) return nullptr;
    auto it = byNumber_.find(corpNo);
    return it == byNumber_.end() ? nullptr : &it->second;
}

std::string AccountLookup::nameOf(std::string_view corpNo) const {
    const AccountFacts* f = find(corpNo);
    // For "C9" with no account this gives "C9-Unknown Account"; an empty number gives just
    // "-Unknown Account".
    return f ? f->name : std::string(corpNo) + "-Unknown Account";
}

const char* SqlHotel::accountKeyField() const {
    // CORP_NO2 is used only when the type is "KOB", the unit is multi-property and this hotel's
    // code is the second LOCCODE of the hotels query. Every other hotel, including the first of a
    // KOB database, uses CORP_NO.
    return location.kob(multiProperty) && step.code == location.secondLocCode ? "CORP_NO2" : "CORP_NO";
}

namespace {

LocationType readLocationType(sql::ClientQuery& locInfo, sql::ClientQuery& hotels2) {
    LocationType t;
    // The design statement, sent without the prefix.
    reopen(locInfo, kLocInfoStatement);
    locInfo.first();
    if (!locInfo.eof()) t.locType = locInfo.fieldByName("LOC_TYPE").asString();
    locInfo.close();
    // Any other type, or fewer than two hotels, leaves both codes empty, so accountKeyField cannot
    // pick CORP_NO2.
    if (t.locType != "KOB" || hotels2.recordCount() < 2) return t;
    const int code = hotels2.fieldByName("LOCCODE").index();
    // The codes come from the hotels query's first two records in its own order, and the query is
    // left at the second record.
    hotels2.first();
    t.firstLocCode = hotels2.value(code).toString();
    hotels2.next();
    t.secondLocCode = hotels2.value(code).toString();
    return t;
}

}  // namespace

void forEachSqlHotel(UnitState& unit, const std::string& routine, const std::string& condition,
                     const HotelReads& reads, const HotelProgress& progress,
                     const std::function<void(SqlHotel&)>& read) {
    HotelSession session;
    sql::ClientQuery qSales, qMastPer, qAccounts, qLocInfo;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, routine, code, {&qSales, &qMastPer, &qAccounts, &qLocInfo});
        // Progress has already shown the code. A hotel the connection step declines gets no rows
        // at all, not even the empty first row that gatherKeyedRows adds.
        if (!hotel.process) continue;
        KeyedTexts people;
        LocationType location;
        const bool withAccounts = !reads.accountStatement.empty();
        readingHotel(hotel, "the sales persons and accounts", [&] {
            if (reads.people) {
                reopen(qMastPer, kMastPerStatement);
                people = salesPersonNames(qMastPer);
                qMastPer.close();
            }
            if (withAccounts) {
                location = readLocationType(qLocInfo, session.qHotels2());
                reopen(qAccounts, unit.SqlPrefix + reads.accountStatement);
            }
        });
        if (withAccounts) {
            unit.LocType = location.locType;
            unit.FirstHotels2LocCode = location.firstLocCode;
            unit.SecondHotels2LocCode = location.secondLocCode;
        }
        // `h` holds references to this iteration's `people` and `location`, so nothing taken from
        // it may outlive `read`.
        SqlHotel h{hotel, unit.MultiProperty, hotelCondition(condition, unit.MultiProperty, hotel.code),
                   qSales, qAccounts, people, location};
        readingHotel(hotel, "the tracking rows", [&] { read(h); });
    }
    // MASTPER and LOCINFO are closed after each use inside the loop; the sales and account queries
    // get a final close here.
    qSales.close();
    qAccounts.close();
}

void readSales(sql::ClientQuery& q, const std::string& statement, bool withLocCode,
               const std::function<void(const SalesRecord&)>& each) {
    reopen(q, statement);
    const int sid = q.fieldByName("SALES_ID").index(), corp = q.fieldByName("CORP_NO").index(),
              rooms = q.fieldByName("ROOMS").index(), rev = q.fieldByName("RMREV").index();
    const int loc = withLocCode ? q.fieldByName("LOCCODE").index() : -1;
    // Texts are viewed where the row holds them; a field of another type is
    // written out once into its own scratch text.
    std::string scratch[3];
    // Each field has its own scratch slot, so converting the corp number cannot overwrite the text
    // the sales id view points into.
    const auto text = [&q](int field, std::string& spare) -> std::string_view {
        const core::ValueView v = q.view(field);
        if (v.isString()) return v.text();
        spare = v.toString();
        return spare;
    };
    // One record is reused for every row: its views point into the current row or the scratch
    // texts, so each callback must copy what it keeps before the next step.
    SalesRecord r;
    for (q.first(); !q.eof(); q.next()) {
        if (loc >= 0) r.locCode = text(loc, scratch[0]);
        r.salesId = text(sid, scratch[1]);
        r.corpNo = text(corp, scratch[2]);
        r.rooms = q.view(rooms).toInt();
        r.revenue = q.view(rev).toInt();
        each(r);
    }
    q.close();
}

}  // namespace reports::tracking
