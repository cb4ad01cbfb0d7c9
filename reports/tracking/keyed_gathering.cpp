/*
 * Turns each hotel's SALES records into keyed tracking rows for the by-sales-person and by-account
 * reports. gatherKeyedRows asks `ruleFor` for a RowRule per hotel, then reads the keyed SALES
 * statement. It adds each record's rooms and revenue to the row of its hotel code and key.
 * accountRowRule is the rule the account reports pass.
 */
#include "reports/tracking/keyed_gathering.h"

#include <memory>

#include "reports/tracking/statements.h"

namespace reports::tracking {

RowRule accountRowRule(SqlHotel& h, std::function<void(TrackingRow&, const AccountFacts&)> fill) {
    // Shared, so both lambdas and every copy std::function makes of them use one lookup, built
    // once per hotel from the open account query.
    auto accounts = std::make_shared<AccountLookup>(h.accounts, h.accountKeyField());
    // Keyed by account name, so numbers whose trimmed names match merge: "Acme " under C1 and "
    // Acme" under C2 make one row.
    return RowRule{&SalesRecord::corpNo, [accounts](const SalesRecord& r) { return accounts->nameOf(r.corpNo); },
                   [accounts, fill = std::move(fill)](const SalesRecord& r, const std::string& name) {
                       TrackingRow row;
                       row.salesId = r.salesId;
                       row.accountNo = r.corpNo;
                       row.label = name;
                       if (const AccountFacts* a = accounts->find(r.corpNo)) fill(row, *a);
                       return row;
                   }};
}

std::vector<TrackingRow> gatherKeyedRows(UnitState& unit, const std::string& routine, const std::string& condition,
                                         const HotelReads& reads, const HotelProgress& progress,
                                         const std::function<RowRule(SqlHotel&)>& ruleFor) {
    RowBook book;
    forEachSqlHotel(unit, routine, condition, reads, progress, [&](SqlHotel& h) {
        const RowRule rule = ruleFor(h);
        auto start = [&](const SalesRecord& r, const std::string& key) {
            TrackingRow row = rule.rowOf(r, key);
            row.hotel = h.step.name;
            row.hotelCode = h.step.code;
            row.region = h.step.region;
            book.append(key, std::move(row));
            return book.rows().size() - 1;
        };
        // Calls keyOf once per distinct field value. For example, records AB, XY, XY, AB start two
        // rows that gather 1+8 and 2+4 rooms.
        core::TextMap<size_t> rowOfField;  // this hotel's key field -> row
        bool first = true;
        readSales(h.sales, keyedSalesStatement(unit.SqlPrefix, h.salesWhere), false, [&](const SalesRecord& r) {
            const std::string_view field = r.*rule.keyField;
            auto known = rowOfField.find(field);
            size_t at;
            if (known != rowOfField.end()) {
                at = known->second;
            } else {
                const std::string key = rule.keyOf(r);
                // The search is by hotel code, not name, so same-named hotels keep separate rows.
                // A new field value whose key already has a row here, such as a second number with
                // the same account name, joins that row.
                const TrackingRow* found = book.find(h.step.code, key);
                at = found ? static_cast<size_t>(found - book.rows().data()) : start(r, key);
                rowOfField.emplace(field, at);
            }
            first = false;
            book.rows()[at].add(r.rooms, r.revenue);
        });
        // A hotel with no records still gets one row from an empty record, with zero totals and a
        // label such as "Unknown Sales Person" or "-Unknown Account".
        if (first) {
            const SalesRecord none;
            start(none, rule.keyOf(none));
        }
    });
    return std::move(book.rows());
}

}  // namespace reports::tracking
