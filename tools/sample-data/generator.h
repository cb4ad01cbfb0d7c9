#pragma once
// Realistic hotel sales-and-catering data from a seed: sales people, accounts
// with contacts, calls of several types over two years, traces, group bookings
// in every status with nightly room blocks and catering, the change log, the
// authorised-rooms calendar, lost business, tracking rows, budgets and goals,
// accounting calendars, pace snapshots and the settings tables. The awkward
// rows real databases hold are always among them: nulls, empty and blank-only
// keys, cancelled bookings, texts with a quote, an AUTOID of 0, and (by
// database) tables lacking an optional column.
//
// The same seed, set position and day give the same rows, whatever sink (and
// so whatever storage form) receives them.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/date.h"
#include "tools/sample-data/sink.h"

namespace sample {

// Rows per table: calls per database; room nights and tracking rows per hotel.
struct Scale {
    int accounts = 40;
    int calls = 200;
    int roomNights = 200;
    int tracking = 200;
    int traces = 60;
    // One knob for all: `rows` calls, room nights and tracking rows.
    static Scale fromRows(int rows);
};

struct HotelInfo {
    std::string code;  // LOCCODE, at most 5 characters
    std::string name;
    std::string city;
    std::string state;
    int region = 1;
    std::string brand;
    // No pace snapshots for this many months before this one (a hotel whose
    // snapshot tool did not run: the pace reports calculate its last year).
    int monthsWithoutSnapshots = 0;
};

struct DatabasePlan {
    std::string name;              // the database name (and folder name) of the SQL form
    std::vector<HotelInfo> hotels;  // one row each in HOTELS2
    int index = 0;                 // position in the set: selects the random streams
    // Optional columns this database has.
    bool hasBeoComplete = true;
    bool hasExcludeCon = true;
    bool hasAdminColumn = true;
    std::string misc2 = "N";
    std::string excludeCon = "N";
    // Accounting periods from the 28th of the month before to the 27th.
    bool periodsFrom28th = false;
    // USERS also holds the help desk's "Support" log-in and a user away for months.
    bool helpDeskUsers = false;
};

// Settings of a database by its position (which optional columns it lacks...).
DatabasePlan databaseVariation(int index);

void generateDatabase(const DatabasePlan& db, const Scale& scale, uint64_t seed, core::Date today,
                      TableSink& sink);

}  // namespace sample
