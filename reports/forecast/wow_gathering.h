#pragma once
// The sales activity workbook's reading of one "VA1" hotel: each step takes
// the opened result of its statement and appends to the gathered rows.

#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/dataset.h"
#include "reports/forecast/wow_options.h"
#include "reports/forecast/wow_rows.h"

namespace reports::forecast {

// The hotel being read.
struct WowHotel {
    std::string code, name;
    bool multiProperty = false;
    // In a database of several hotels: this is its first ticked hotel, which
    // lists the agreements that carry no hotel code.
    bool firstOfDatabase = false;
    // The hotel a SALES or GROUPS row belongs to: this hotel in a database of
    // several, else the row's own code, this hotel's when that is empty.
    std::string rowCode(const std::string& loccode) const;
};

// The account list of a hotel, looked up by corporate number or file code:
// the first account of each key in statement order. An empty key finds nothing.
class AccountIndex {
public:
    struct Account {
        std::string name, salesId;
        bool generic = false;
    };
    explicit AccountIndex(ds::Dataset& accounts);
    const Account* byCorpNo(const std::string& corpNo) const;
    const Account* byFileCode(const std::string& fileCode) const;

private:
    std::vector<Account> accounts_;
    std::unordered_map<std::string, size_t> corpNo_, fileCode_;
};

// One row per ticked code (0 when none was made), then one per other type met;
// such types are also listed in `unmatched` once.
void countCalls(ds::Dataset& calls, const std::vector<std::string>& codes, const WowHotel& hotel,
                std::vector<CallCount>& out, std::vector<std::string>& unmatched);

// The ten accounts with most rooms; generic ones left out when asked.
void gatherTopAccounts(ds::Dataset& sales, const AccountIndex& accounts, const WowHotel& hotel, bool excludeGeneric,
                       std::vector<TopAccount>& out);

// The five groups with most rooms; `actuals` counts picked-up rooms and actual
// revenue, else net. Booked groups (with their booking and definite dates)
// always count net.
void gatherInHouseGroups(ds::Dataset& groups, const WowHotel& hotel, bool actuals, std::vector<TopGroup>& out);
void gatherBookedGroups(ds::Dataset& groups, const WowHotel& hotel, std::vector<TopGroup>& out);

void gatherAgreements(ds::Dataset& agreements, const AccountIndex& accounts, const WowHotel& hotel,
                      std::vector<Agreement>& out);

// Appends the hotel's key accounts, credits this year's and last year's sales
// to them, and works out rates, shares and variances over the whole table.
void gatherKeyAccounts(ds::Dataset& keyAccounts, ds::Dataset& sales, ds::Dataset& lastYearSales,
                       const WowHotel& hotel, bool withoutNotes, std::vector<KeyAccount>& table);

// "Definite", "Tentative", "Prospect"; "" for any other code.
std::string statusWord(const std::string& status);

}  // namespace reports::forecast
