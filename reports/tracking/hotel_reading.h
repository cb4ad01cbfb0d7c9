#pragma once
// How the tracking reports read a hotel through the middleware, whatever its
// dialect: the connection step, the SALES rows of the hotel's condition (only
// the columns the reports use), and the look-ups of sales persons and accounts,
// with the rule by which a "KOB" database's hotels find their accounts.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "platform/core/text_map.h"

#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/unit_state.h"

namespace reports::tracking {

// Receives each hotel code as its hotel is processed (the form's Label74).
using HotelProgress = std::function<void(const std::string& code)>;

// One SALES record as the reports use it. Its texts are views of the record
// being handed over, valid until the next one.
struct SalesRecord {
    std::string_view locCode;
    std::string_view salesId;
    std::string_view corpNo;
    int64_t rooms = 0;    // whole numbers: a fractional value rounds half to even
    int64_t revenue = 0;
};

// Texts found by a key; the first record with a key wins and an empty key finds nothing.
class KeyedTexts {
public:
    void add(const std::string& key, std::string text);
    const std::string* find(std::string_view key) const;

private:
    core::TextMap<std::string> texts_;
};

// SALES_ID -> Trim(sfirst) + " " + Trim(slast).
KeyedTexts salesPersonNames(ds::Dataset& mastPer);
// The name, or "Unknown Sales Person".
std::string salesPersonOf(const KeyedTexts& people, std::string_view salesId);

// What the account reports take from ACCOUNT.
struct AccountFacts {
    std::string name;  // Trim(acct_name)
    std::string generic;
    std::string referredBy;
};
// Accounts by the number in `keyField` ("CORP_NO" or "CORP_NO2"): first wins, empty numbers never match.
class AccountLookup {
public:
    AccountLookup(ds::Dataset& accounts, const char* keyField);
    const AccountFacts* find(std::string_view corpNo) const;
    // The account's name, or the number followed by "-Unknown Account".
    std::string nameOf(std::string_view corpNo) const;

private:
    core::TextMap<AccountFacts> byNumber_;
};

// The database's location type and its first two hotels (account reports).
struct LocationType {
    std::string locType;
    std::string firstLocCode, secondLocCode;
    bool kob(bool multiProperty) const { return locType == "KOB" && multiProperty; }
};

// One hotel as the tracking reports read it through the middleware.
struct SqlHotel {
    const HotelStep& step;
    bool multiProperty;
    std::string salesWhere;           // the report's condition, with this hotel's code when needed
    sql::ClientQuery& sales;          // free for the report's SALES statement
    sql::ClientQuery& accounts;       // holds the account statement when one was given
    const KeyedTexts& people;         // empty unless asked for
    const LocationType& location;     // empty unless accounts were asked for

    // The look-up field of the account look-up: CORP_NO2 for the second hotel of a "KOB" database.
    const char* accountKeyField() const;
};

struct HotelReads {
    bool people = false;           // MASTPER
    std::string accountStatement;  // without the prefix; empty: no ACCOUNT, LOCINFO
};

// For each selected hotel: progress, the connection step, the look-ups asked
// for, then `read`. Errors name the hotel; the unit's location texts keep the
// last hotel's values.
void forEachSqlHotel(UnitState& unit, const std::string& routine, const std::string& condition,
                     const HotelReads& reads, const HotelProgress& progress,
                     const std::function<void(SqlHotel&)>& read);

// Sends `statement` on `q` and hands each record over, columns taken by name
// (LOCCODE only when `withLocCode`).
void readSales(sql::ClientQuery& q, const std::string& statement, bool withLocCode,
               const std::function<void(const SalesRecord&)>& each);

}  // namespace reports::tracking
