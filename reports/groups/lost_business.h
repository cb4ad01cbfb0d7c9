#pragma once
// The lost business report (code "15"; LostBus2 is the same routine): the
// LOSTBUS records of a lost-date range for every ticked hotel, with the
// lost-code description, the group's e-mail and hotel totals, written to the
// "Lost Business Report" sheet. Every hotel is read through SQL.

#include <string>
#include <vector>

#include "platform/core/date.h"
#include "platform/core/value.h"
#include "platform/workbook/application.h"
#include "platform/workbook/worksheet.h"
#include "reports/frame/unit_state.h"
#include "reports/groups/group_reading.h"

namespace reports {
class TReports;
}

namespace reports::groups {

struct LostBusinessOptions {
    core::Date from, to;
    std::string memo;  // a condition of the user's own (Memo3), appended as typed
};

struct LostRow {
    std::string hotel, hotelCode;  // the code parts the hotels: two may share a name
    std::string salesId, account, eventNo, lostCode, description;
    std::string lostOn, arrival, departure, first, last, phone, email;  // " " on a hotel's placeholder
    core::Value rate;                                                   // ADR as text; 0 on the placeholder
    int64_t rooms = 0, roomRevenue = 0, food = 0, beverage = 0, rent = 0;
    bool namesNoHotel = false;  // in a database of several hotels: listed under its first ticked one
    // Of no hotel, from a database that could not be told apart from others
    // read: it may be listed under another hotel too.
    bool mayRepeat = false;
};

// The three statements, built once for every hotel; `lostBus` reads a
// database of one hotel.
struct LostBusinessStatements {
    std::string lostBus, groups, lostCodes;
};
LostBusinessStatements lostBusinessStatements(const std::string& sqlPrefix, const LostBusinessOptions& o);
// The LOSTBUS statement with a hotel condition ahead of the user's memo; with
// one, the rows' hotel codes are read too.
std::string lostBusStatement(const std::string& sqlPrefix, const LostBusinessOptions& o,
                             const std::string& hotelCondition = {});

// Where databases could not be told apart: what the run and the book say of
// the rows that may be listed twice ("" for none).
struct LostDatabasesWords {
    std::string notice, bookNote;
};
std::vector<LostRow> gatherLostBusiness(UnitState& unit, const LostBusinessOptions& o,
                                        const HotelProgress& progress = {}, LostDatabasesWords* words = nullptr);
// Rows that may be listed twice are marked, added up under their hotel's
// total and said why by `note`.
void writeLostBusinessSheet(wb::Worksheet& s, const std::vector<LostRow>& rows, const LostBusinessOptions& o,
                            const std::string& note = {});

// Checks the dates and the memo, gathers under the hourglass and writes a new
// workbook of `app`. A refusal is a notice; nothing is sent then.
void runLostBusiness(UnitState& unit, const LostBusinessOptions& o, wb::Application& app,
                     const HotelProgress& progress = {});
void LostBus(TReports& form);

}  // namespace reports::groups
