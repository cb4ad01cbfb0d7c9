/*
 * Turns each hotel's group and catering query results into report rows whose texts live in a
 * per-hotel TextPool, then merges every hotel's rows into one ordered list. cateringByEvent sums
 * the catering records per event first, so appendHotelGroups can attach those sums to each group
 * row by event number while it reads the groups. A hotel whose group query is empty gets
 * noNewGroupsRow instead. orderNewGroupRows ranks the rows by a text key built from the chosen
 * GroupOrder and places them with a stable counting pass. release frees the finished list in small
 * steps, with a heartbeat between them.
 */
#include "reports/groups/new_group_rows.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "platform/core/heartbeat.h"
#include "platform/core/text.h"
#include "reports/frame/schema/codes.h"

namespace reports::groups {

namespace {

// Revenue over rooms, both read as whole numbers; 0 unless both are above 0.
core::Value rate(const core::Value& revenue, const core::Value& rooms) {
    const int64_t rev = revenue.toInt(), n = rooms.toInt();
    // For example, revenue 1500 over 12 rooms gives 125.0, while a revenue of 0 or rooms of -1
    // gives the value 0.
    if (rev > 0 && n > 0) return core::Value(static_cast<double>(rev) / static_cast<double>(n));
    return core::Value(0);
}

// A caption of the schema's own, which outlives every row.
std::string_view statusWord(std::string_view code) {
    auto status = schema::bookingStatusFromCode(code);
    // An unknown code yields an empty view, so the row shows a blank status.
    return status ? schema::caption(*status) : std::string_view();
}

// Both ends are inclusive, and a null date is never within, so a record without the date drops out
// whenever the range is tested.
bool within(core::Date d, core::Date from, core::Date to) { return !d.isNull() && d >= from && d <= to; }

}  // namespace

std::unordered_map<std::string, CateringSums> cateringByEvent(ds::Dataset& catering) {
    std::unordered_map<std::string, CateringSums> sums;
    // Field 0 is the event, and fields 1 to 6 map in order to the six sums, forecast first and
    // then actual.
    FieldReader f(catering, {"EVENT_NO", "FOOD_REV", "BEV_REV", "RENT_REV", "AFOOD_REV", "ABEV_REV", "ARENT_REV"});
    for (catering.first(); !catering.eof(); catering.next()) {
        const std::string event = f.text(0);
        // Records with an empty event key are skipped, so they are never summed into any group.
        if (isEmptyKey(event)) continue;
        // The first record of an event starts a zeroed array, and later records of the same event
        // add to it.
        CateringSums& s = sums.try_emplace(event, CateringSums{}).first->second;
        for (size_t i = 0; i < 6; ++i) s[i] += f.value(i + 1).toDouble();
    }
    return sums;
}

void appendHotelGroups(ds::Dataset& groups, const NewGroupsOptions& o, const HotelLabel& hotel,
                       const KeyedTexts& salesPeople, const std::unordered_map<std::string, CateringSums>& catering,
                       TextPool& texts, std::vector<NewGroupRow>& rows) {
    // These are positions in the name list given to f below, so they must stay in the same order
    // as those names.
    enum : size_t {
        kSales, kFile, kBook, kAcct, kEvent, kFirst, kLast, kPhone, kEmail, kCancel, kCanCode, kStatus, kSegment,
        kBooked, kDef, kArr, kDep, kPick, kActRev, kRooms, kRoomRev, kCount
    };
    FieldReader f(groups, {"SALES_ID", "FILE_CODE", "BOOK_NAME", "ACCT_NAME", "EVENT_NO", "CON1_FIRST", "CON1_LAST",
                      "CON1_PHONE", "EMAIL", "CANCEL", "CAN_CODE", "STATUS", "SEGMENT", "BOOK_DATE", "DEFDATE",
                      "ARR_DATE", "DEP_DATE", "PICK_UP", "ACT_RM_REV", o.netRooms ? "WASH_RMS" : "RM_BLOCK",
                      o.netRooms ? "NET_RM_REV" : "EST_RM_REV"});
    // Guards that the enumerators and the twenty-one names above stay the same count.
    static_assert(kCount == 21);
    // The address columns are read only when contact information was asked for; without it, the
    // rows' address views stay empty.
    std::optional<FieldReader> address;
    if (o.contactInfo) address.emplace(groups, std::initializer_list<const char*>{"ADDR1", "CITY", "STATE", "ZIP"});
    // Every text field of a row passes through texts.keep, so the row views the pool rather than
    // the dataset.
    const auto keep = [&](size_t field) { return texts.keep(f.textView(field)); };

    // Reserves no more than the row limit: with a top count of 5 and 200 records, room for 5 more
    // rows is added.
    rows.reserve(rows.size() + static_cast<size_t>(std::min<int64_t>(groups.recordCount(), o.rowLimit())));
    int read = 0;
    for (groups.first(); !groups.eof() && read < o.rowLimit(); groups.next()) {
        // The count rises before the arrival filter, so a dropped record still uses up the limit.
        // With a top count of 5, only five records are read, even if just two of them arrive in
        // range and become rows.
        ++read;
        const core::Date arrival = f.value(kArr).toDate();
        if (o.arrivalRangeGiven() && !within(arrival, o.arrivalFrom, o.arrivalTo)) continue;
        NewGroupRow r;
        r.hotelName = hotel.name;
        r.hotelCode = hotel.code;
        r.region = hotel.region;
        r.sortOrder = hotel.sortOrder;
        const std::string salesId = f.text(kSales);
        r.salesId = texts.keep(salesId);
        const std::string* person = salesPeople.find(salesId);
        // A salesperson id missing from MastPer shows as the fixed literal "Unknown Salesperson",
        // which needs no copy in the pool.
        r.salesPersonName = person ? texts.keep(*person) : std::string_view("Unknown Salesperson");
        r.fileCode = keep(kFile);
        r.bookName = keep(kBook);
        r.statusWord = statusWord(f.textView(kStatus));
        r.segment = keep(kSegment);
        const core::Value booked = f.value(kBooked);
        // For the booked kind, a group booked outside the booked range is shown by its DEFDATE
        // text instead, matching the "BOOKED or" / "or DEFDATE" heading. Every other row shows its
        // booking date.
        if (o.kind == DateKind::Booked && !within(booked.toDate(), o.bookedFrom, o.bookedTo))
            r.shownDate = keep(kDef);
        else
            r.shownDate = texts.keep(booked.toString());
        r.arrivalDate = keep(kArr);
        r.departureDate = keep(kDep);
        // Rooms and room revenue are kept as the column texts, and the sheet parses them again
        // when it sums.
        const core::Value rooms = f.value(kRooms), roomRevenue = f.value(kRoomRev);
        r.rooms = texts.keep(rooms.toString());
        r.roomRevenue = texts.keep(roomRevenue.toString());
        r.adr = rate(roomRevenue, rooms);
        const core::Value pickUp = f.value(kPick), actual = f.value(kActRev);
        // Pick-up is stored as an integer and actual revenue as a double, which are the kinds the
        // sheet's sums add directly without going through text.
        r.pickUp = core::Value(pickUp.toInt());
        r.actualRevenue = core::Value(actual.toDouble());
        // Actual ADR divides actual revenue by picked-up rooms, with the same zero rule as the
        // forecast ADR.
        r.actualAdr = rate(actual, pickUp);
        r.accountName = keep(kAcct);
        r.contactFirst = keep(kFirst);
        r.contactLast = keep(kLast);
        r.contactPhone = keep(kPhone);
        r.email = keep(kEmail);
        const std::string event = f.text(kEvent);
        r.eventNo = texts.keep(event);
        // Only a group whose event has catering sums gets them; otherwise the six catering values
        // stay default.
        if (!isEmptyKey(event)) {
            auto it = catering.find(event);
            if (it != catering.end())
                for (size_t i = 0; i < 6; ++i) r.catering[i] = core::Value(it->second[i]);
        }
        if (address) {
            r.street = texts.keep(address->textView(0));
            r.city = texts.keep(address->textView(1));
            r.state = texts.keep(address->textView(2));
            r.zip = texts.keep(address->textView(3));
        }
        r.cancel = keep(kCancel);
        r.cancelCode = keep(kCanCode);
        rows.push_back(std::move(r));
    }
}

NewGroupRow noNewGroupsRow(const HotelLabel& hotel) {
    const std::string_view blank = " ";
    NewGroupRow r;
    r.hotelName = hotel.name;
    r.hotelCode = hotel.code;
    r.region = hotel.region;
    r.sortOrder = hotel.sortOrder;
    // Every text field, the address and cancel ones included, becomes a single space.
    for (std::string_view* s : {&r.salesId, &r.fileCode, &r.bookName, &r.statusWord, &r.segment, &r.shownDate,
                                &r.arrivalDate, &r.departureDate, &r.rooms, &r.roomRevenue, &r.accountName,
                                &r.contactFirst, &r.contactLast, &r.contactPhone, &r.email, &r.eventNo, &r.street,
                                &r.city, &r.state, &r.zip, &r.cancel, &r.cancelCode})
        *s = blank;
    r.salesPersonName = "No New Groups";
    // The numeric columns hold the text " ", which the sheet's sums trim to empty and add nothing
    // for, while the catering zeros add zero.
    r.adr = r.pickUp = r.actualAdr = r.actualRevenue = core::Value(blank);
    r.catering.fill(core::Value(0));
    return r;
}

void NewGroupList::release() {
    // Destroying the rows walks a list of some hundred MB: beats between them.
    while (!rows.empty()) {
        rows.pop_back();
        core::heartbeat();
    }
    // Swapping with an empty vector returns the rows' buffer now, rather than when the list is
    // destroyed.
    std::vector<NewGroupRow>().swap(rows);
    // The pools are freed only after every row is gone, since the rows view their texts.
    while (!texts.empty()) {
        core::heartbeatNow();
        texts.pop_front();
    }
    core::heartbeatNow();
}

namespace {

// The order's key of a row: the listed texts joined.
void appendKey(std::string& key, const NewGroupRow& r, GroupOrder order) {
    // The texts are joined without separators. Region and sort order come first, so hotels group
    // in their sort order.
    const auto hotel = [&] { key.append(r.region).append(r.sortOrder).append(r.hotelName).append(r.hotelCode); };
    switch (order) {
        case GroupOrder::SalesPersonStatus: hotel(), key.append(r.salesPersonName).append(r.statusWord); break;
        case GroupOrder::StatusSalesPerson: hotel(), key.append(r.statusWord).append(r.salesPersonName); break;
        case GroupOrder::ArrivalDate: hotel(), key.append(r.arrivalDate); break;
        // The account order has no hotel part, so rows of all hotels mix by account name.
        case GroupOrder::AccountOnly: key.append(r.accountName); break;
        // Top rooms order by hotel name and code, then by the text of the rooms column.
        case GroupOrder::TopRooms: key.append(r.hotelName).append(r.hotelCode).append(r.rooms); break;
    }
}

// Each row's rank among the distinct keys. Many rows share a key, so the
// distinct keys are few to sort, and the rows then go by their rank alone.
std::vector<uint32_t> keyRanks(const std::vector<NewGroupRow*>& rows, GroupOrder order) {
    std::unordered_map<std::string, uint32_t> ids;
    std::vector<uint32_t> rankOf(rows.size());
    std::string key;
    for (size_t i = 0; i < rows.size(); ++i) {
        core::heartbeat();
        key.clear();
        appendKey(key, *rows[i], order);
        // A key gets the next id the first time it is seen, and later rows with the same key reuse
        // that id.
        rankOf[i] = ids.try_emplace(key, static_cast<uint32_t>(ids.size())).first->second;
    }
    std::vector<const std::string*> keys(ids.size());
    // The map is not changed after this point, so its keys stay in place and pointers to them can
    // stand in for copies during the sort.
    for (const auto& [text, id] : ids) keys[id] = &text;
    std::vector<uint32_t> byText(keys.size());
    std::iota(byText.begin(), byText.end(), uint32_t{0});
    std::sort(byText.begin(), byText.end(), [&](uint32_t a, uint32_t b) { return *keys[a] < *keys[b]; });
    std::vector<uint32_t> rank(keys.size());
    // Example: keys seen as "B", "A", "B" get ids 0, 1, 0. Sorting gives byText [1, 0], so rank[1]
    // = 0 and rank[0] = 1, and the rows' ranks become 1, 0, 1.
    for (uint32_t r = 0; r < byText.size(); ++r) rank[byText[r]] = r;
    for (uint32_t& id : rankOf) id = rank[id];
    return rankOf;
}

}  // namespace

std::vector<NewGroupRow> orderNewGroupRows(std::vector<std::vector<NewGroupRow>> hotels, GroupOrder order) {
    // These are pointers into each hotel's vector. No vector is resized until the rows are moved
    // out, so the pointers stay valid.
    std::vector<NewGroupRow*> rows;
    for (auto& hotel : hotels)
        for (NewGroupRow& r : hotel) rows.push_back(&r);
    const std::vector<uint32_t> rank = keyRanks(rows, order);
    // Counted into place: rows of one rank keep the order they came in.
    std::vector<size_t> start(rows.size() + 1);
    // Each rank is below the count of distinct keys, which is at most the row count, so r + 1
    // always fits. Ranks 1, 0, 1 count to [0, 1, 2, 0], and the partial sum gives each rank's
    // first slot: [0, 1, 3, 3].
    for (uint32_t r : rank) ++start[r + 1];
    std::partial_sum(start.begin(), start.end(), start.begin());
    std::vector<NewGroupRow*> placed(rows.size());
    // Continuing the example, row 0 goes to slot 1, row 1 to slot 0 and row 2 to slot 2, with each
    // rank's slot advancing as it fills.
    for (size_t i = 0; i < rows.size(); ++i) placed[start[rank[i]]++] = rows[i];
    std::vector<NewGroupRow> ordered;
    ordered.reserve(rows.size());
    for (NewGroupRow* r : placed) {
        core::heartbeat();
        // The rows are moved out, so the hotel vectors hold emptied rows until they are freed
        // below.
        ordered.push_back(std::move(*r));
    }
    // Let go of the emptied lists hotel by hotel, so the window is served between them.
    for (auto& hotel : hotels) {
        std::vector<NewGroupRow>().swap(hotel);
        core::heartbeatNow();
    }
    return ordered;
}

}  // namespace reports::groups
