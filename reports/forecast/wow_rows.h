#pragma once
// What the sales activity workbook gathers hotel by hotel, in hotel order,
// and writes to its sheets afterwards.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/core/date.h"

namespace reports::forecast {

// Calls of a hotel by call type; the code tells hotels apart, two may share a name.
struct CallCount {
    std::string hotel, hotelCode, callType;
    int64_t count = 0;
};

struct TopAccount {
    std::string hotelName, hotelCode, corpNo, accountName, salesId;
    int64_t rooms = 0;
    double revenue = 0, adr = 0;
};

// A group in house or turned definite.
struct TopGroup {
    std::string hotelName, hotelCode, eventNo, bookName, salesId, status;
    core::Date arrival, departure, booked, definite;
    int64_t rooms = 0, los = 0;
    double revenue = 0, adr = 0, food = 0, beverage = 0, rent = 0, av = 0;
};

struct Agreement {
    std::string hotelName, hotelCode, fileCode, accountName, salesId, los, dow;
    core::Date created, start, end;
    int64_t rooms = 0;
    double adr = 0, revenue = 0;
    bool namesNoHotel = false;  // listed under the first ticked hotel of its database
    // Of no hotel, from a database that could not be told apart from others
    // read: it may be listed under another hotel too.
    bool mayRepeat = false;
};

// Figures of one year of a key account.
struct KeyYear {
    int64_t rooms = 0, hotelRooms = 0;
    double revenue = 0, adr = 0, share = 0;
};

struct KeyAccount {
    std::string hotelCode, hotelName, accountName, corpNo, salesId, notes;
    int64_t rowNo = 0;
    core::Date modified;
    KeyYear thisYear, lastYear;
    // Variances; the rate one over rates rounded to whole numbers.
    int64_t varRooms = 0;
    double varRevenue = 0, varAdr = 0, varShare = 0;
};

struct WowData {
    std::vector<CallCount> calls;
    std::vector<TopAccount> topAccounts;  // up to ten per hotel
    std::vector<TopGroup> inHouse;        // up to five per hotel
    std::vector<TopGroup> booked;         // up to five per hotel
    std::vector<Agreement> agreements;
    std::vector<KeyAccount> keyAccounts;
    // Call types counted that no ticked code names, in the order first met.
    std::vector<std::string> unmatchedCallTypes;
    std::string lastHotelName;  // of the last ticked hotel in the hotel list
    // Which hotels' databases could not be told apart, their agreements of no hotel listed under each; "" for none.
    std::string databasesNotice;
    // The same for the book, under the agreements' total; "" for none.
    std::string agreementsNote;
    bool anyHotelRead = false;
};

// Placeholders of a hotel without rows.
inline constexpr const char* kNoGroupsInhouse = "No Groups Inhouse";
inline constexpr const char* kNoGroupsBooked = "No Groups Booked";
inline constexpr const char* kNoAgreements = "No Agreements";
inline constexpr const char* kNoKeyAccounts = "No Key Accounts";
inline constexpr const char* kUnknownAccount = "Unknown Account";

}  // namespace reports::forecast
