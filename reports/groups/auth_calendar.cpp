/*
 * Recounts the seven counters of every AUTH_TOT record in one folder from its DAILYRM rows.
 * countsProspects reads SYSTEM to decide whether prospect bookings count. countDailyRooms then
 * sums the rows in memory, keyed by hotel and night. rebuildAuthCalendar walks AUTH_TOT in its
 * DATE index and collects the physical record number and new counters of each record that differs.
 * Counting finishes before AUTH_TOT is opened, and the table's files are copied aside only when
 * there is something to write.
 */
#include "reports/groups/auth_calendar.h"

#include <array>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/xbase/table.h"
#include "reports/frame/progress_pace.h"
#include "reports/frame/schema/codes.h"
#include "reports/frame/schema/schema.h"
#include "reports/frame/writes/table_file_copies.h"

namespace reports::groups {

namespace {

using CountersByKey = std::unordered_map<std::string, CalendarCounters>;

// Field i here takes slot i of counterSlots, so the two orders must stay alike.
const char* const kCounterFields[] = {"BOOK_SG", "BOOK_DB", "BOOK_RMS", "NET_RMS", "PICK_SG", "PICK_DB", "PICK_RMS"};

std::array<int64_t*, 7> counterSlots(CalendarCounters& c) {
    return {&c.bookSg, &c.bookDb, &c.bookRms, &c.netRms, &c.pickSg, &c.pickDb, &c.pickRms};
}

// SYSTEM MISC2 of the record the table opens on; an empty table counts no prospects.
bool countsProspects(const std::string& folder) {
    xbase::Table system(folder, "system.dbf");
    system.setReadOnly(true);
    system.open();
    system.first();
    if (system.eof()) return false;
    return schema::codes::misc2Flag(system["MISC2"].asString(), schema::codes::kMisc2CountProspects);
}

// What every counted DAILYRM row adds, by the AUTH_TOT key of its hotel and night.
CountersByKey countDailyRooms(const std::string& folder, bool prospects, const RebuildProgress& progress) {
    xbase::Table daily(folder, "Dailyrm.DBF");
    daily.setReadOnly(true);
    daily.open();
    std::vector<int> at;
    // Positions in at follow this list: 0 LOCCODE, 1 TRANS_DATE, 2 STATUS, 3 CANCEL, 4 SING, 5 to
    // 7 MULTI, TRIP and QUAD, 8 to 11 the N_ fields, and 12 to 15 the PICK_ fields.
    for (const char* n : {"LOCCODE", "TRANS_DATE", "STATUS", "CANCEL", "SING", "MULTI", "TRIP", "QUAD", "N_SING",
                          "N_MULTI", "N_TRIP", "N_QUAD", "PICK_SG", "PICK_DB", "PICK_TR", "PICK_QD"})
        at.push_back(daily.fieldByName(n).index());
    const int event = daily.fieldByName("EVENT_NO").index();
    auto n = [&](size_t i) { return daily.value(at[i]).toInt(); };
    const std::string prospect(schema::code(schema::BookingStatus::Prospect));

    CountersByKey counts;
    ProgressPace pace;
    for (daily.first(); !daily.eof(); daily.next()) {
        // Cancelled rows never count; prospect rows count only when SYSTEM allows them.
        if (schema::codes::isCancelled(daily.value(at[3]).toString())) continue;
        if (!prospects && daily.value(at[2]).toString() == prospect) continue;
        const core::Date night = daily.value(at[1]).toDate();
        // Progress is reported before the null-date skip, so rows without a date can still show a
        // line.
        if (progress && pace.due())
            progress("Posting " + daily.value(event).toString() + " For " + core::shortDate(night));
        if (night.isNull()) continue;  // a night without a date has no calendar record
        // The first row of a key creates its zeroed counters.
        CalendarCounters& c = counts[schema::authTotKey(daily.value(at[0]).toString(), night)];
        // SING 2, MULTI 3, TRIP 1 and QUAD 0 add 2 to bookSg, 4 to bookDb and 6 to bookRms. netRms
        // adds the four N_ fields.
        const int64_t sing = n(4), multi = n(5) + n(6) + n(7);
        const int64_t pickSg = n(12), pickDb = n(13) + n(14) + n(15);
        c.bookSg += sing;
        c.bookDb += multi;
        c.bookRms += sing + multi;
        c.netRms += n(8) + n(9) + n(10) + n(11);
        c.pickSg += pickSg;
        c.pickDb += pickDb;
        c.pickRms += pickSg + pickDb;
    }
    return counts;
}

void writeChanges(xbase::Table& calendar, const std::vector<std::pair<int64_t, CalendarCounters>>& changes,
                  const std::vector<int>& fields) {
    // Each change's counters are copied, so counterSlots, which needs a non-const object, can
    // point into the copy.
    for (auto [recNo, counters] : changes) {
        // Records are found by the physical number kept during the scan. A missing one throws, and
        // the caller then puts the copies back.
        if (!calendar.gotoRecord(recNo)) throw std::runtime_error("record " + std::to_string(recNo) + " is gone");
        calendar.edit();
        const auto slots = counterSlots(counters);
        for (size_t i = 0; i < slots.size(); ++i) calendar.setValue(fields[i], core::Value(*slots[i]));
        calendar.post();
    }
}

}  // namespace

int rebuildAuthCalendar(const std::string& folder, const RebuildProgress& progress) {
    auto show = [&](const std::string& line) {
        if (progress) progress(line);
    };
    show("Resetting Calendar Totals...");
    const std::string failed = "Cannot rebuild the authorization calendar AUTH_TOT in '" + folder + "'";
    CountersByKey counts;
    try {
        counts = countDailyRooms(folder, countsProspects(folder), progress);
    } catch (const std::exception& e) {
        throw std::runtime_error(failed + ": " + e.what());
    }

    constexpr const char* kCopySuffix = kAuthCalendarCopySuffix;
    xbase::Table calendar(folder, "Auth_Tot.DBF");
    calendar.setExclusive(true);
    calendar.setIndexName("DATE");
    std::vector<std::pair<int64_t, CalendarCounters>> changes;  // record number, new counters
    std::vector<int> fields;
    try {
        TableFileCopies::openForRewrite(calendar, kCopySuffix);  // a rebuild cut off earlier is undone first
        const int loc = calendar.fieldByName("LOCCODE").index(), day = calendar.fieldByName("BLK_DATE").index();
        for (const char* n : kCounterFields) fields.push_back(calendar.fieldByName(n).index());
        for (calendar.first(); !calendar.eof(); calendar.next()) {
            CalendarCounters now;
            const auto slots = counterSlots(now);
            for (size_t i = 0; i < slots.size(); ++i) *slots[i] = calendar.value(fields[i]).toInt();
            // The first record of a key in the tag takes the key's rooms; later ones are reset.
            CalendarCounters wanted;
            auto it = counts.find(schema::authTotKey(calendar.value(loc).toString(), calendar.value(day).toDate()));
            // std::exchange zeroes the entry once taken, so later records of the same key get
            // zeros, as do records with no DAILYRM rows. Keys with no calendar record are not
            // written anywhere.
            if (it != counts.end()) wanted = std::exchange(it->second, CalendarCounters{});
            // Only records that differ are queued, so an up-to-date calendar makes no copies and
            // returns 0.
            if (!(wanted == now)) changes.emplace_back(calendar.physicalRecNo(), wanted);
        }
    } catch (const xbase::TableInUseError&) {
        throw std::runtime_error(openElsewhereRefusal(failed, {}, "run the report again"));
    } catch (const std::exception& e) {
        throw std::runtime_error(failed + ": " + e.what());
    }
    if (!changes.empty()) {
        TableFileCopies copies(calendar.path(), kCopySuffix);
        try {
            writeChanges(calendar, changes, fields);
            try {
                calendar.close();
            } catch (const xbase::StoredWithNote&) {
                // The counters are on the disk, the index rebuilt from them at the next open: the copies may go.
            }
            copies.finish();
        } catch (const std::exception& e) {
            try {
                // An edit left open by writeChanges is cancelled before closing.
                if (calendar.state() == ds::Dataset::State::Edit) calendar.cancel();
                calendar.close();
            } catch (const std::exception&) {
                // The copies go back whatever state the table was left in.
            }
            copies.failRun("Rebuild of AUTH_TOT in " + folder, e);
        }
    }
    show("All Finished...");
    return static_cast<int>(changes.size());
}

}  // namespace reports::groups
