/*
 * Builds the select statements for the budget and forecast tables of one hotel and reads their
 * results into a ForecastRow. One column list per table, made of the key columns followed by each
 * prefix for each of the three report months, serves both for the select list and for finding
 * field indexes, so month k's column c sits at keys + k × prefixes + c. The budget read adds every
 * row of a month's year, while the forecast read takes only the first row per year. The people
 * come from the first LocInfo row.
 */
#include "reports/forecast/read_forecast_hotel.h"

#include <cmath>

#include "platform/core/text.h"
#include "reports/frame/connect/dialect.h"

namespace reports::forecast {

namespace {

// A figure read as a whole number (money columns round to the nearest unit).
int64_t whole(const core::Value& v) {
    // A null gives 0; other values round to the nearest integer in the current rounding mode,
    // where by default 2.5 gives 2.
    if (v.isNull()) return 0;
    return static_cast<int64_t>(std::nearbyint(v.toDouble()));
}

// Per report month, in this order: the budget's revenue and rooms, and the
// forecast's figures. Named once for the select lists and the look-ups.
const char* const kBudgetPrefixes[] = {"rmrev_", "occrm_"};
// The enum's order must match kBudgetPrefixes, because its values are used as offsets, and
// kBudgetColumns is the count per month.
enum BudgetColumn { kBudgetRevenue, kBudgetRooms, kBudgetColumns };
const char* const kForecastPrefixes[] = {"fore_rm_", "avrm_",      "fore_rate_", "fore_rmrev_", "OTB_rm_",
                                         "OTB_rate_", "OTB_rmrev_", "shortterm_", "midterm_",   "longterm_"};
// This enum must likewise stay in the order of kForecastPrefixes.
enum ForecastColumn { kForeRm, kAvRm, kForeRate, kForeRev, kOtbRm, kOtbRate, kOtbRev, kShort, kMid, kLong, kForecastColumns };

// The key columns, then each prefix with each report month's number.
template <size_t N>
std::vector<std::string> columnsOf(std::initializer_list<const char*> keys, const char* const (&prefixes)[N],
                                   const ForecastMonths& months) {
    std::vector<std::string> columns(keys.begin(), keys.end());
    // The month is the outer loop, so begin month "12" gives rmrev_12, occrm_12, rmrev_1, occrm_1,
    // and so on.
    for (int k = 0; k < 3; ++k)
        for (const char* p : prefixes) columns.push_back(p + months.monthText(k));
    return columns;
}

std::string selectList(const std::vector<std::string>& columns) {
    std::string list;
    for (const std::string& c : columns) list += (list.empty() ? "" : ", ") + c;
    return list;
}

// Indexes of the columns in the result, in the order named.
std::vector<int> indexesOf(ds::Dataset& d, const std::vector<std::string>& columns) {
    std::vector<int> out;
    for (const std::string& c : columns) out.push_back(d.fieldByName(c).index());
    return out;
}

std::vector<std::string> budgetColumns(const ForecastMonths& m) { return columnsOf({"YEAR"}, kBudgetPrefixes, m); }
std::vector<std::string> forecastColumns(const ForecastMonths& m) {
    return columnsOf({"year", "lastupdated"}, kForecastPrefixes, m);
}

}  // namespace

std::string hotelCondition(bool multiProperty, const std::string& code) {
    // Empty for a single-hotel database; otherwise it starts with a space, so it can follow the
    // table name directly.
    return multiProperty ? " " + SqlLocCodeFilter("", code) : std::string();
}

std::string budgetStatement(const std::string& prefix, const ForecastMonths& months, const std::string& condition) {
    // The prefix goes in verbatim; the table name is followed by a space even when the condition
    // is empty.
    return prefix + "select " + selectList(budgetColumns(months)) + " From SgBud " + condition;
}

std::string forecastStatement(const std::string& prefix, const ForecastMonths& months, const std::string& condition) {
    return prefix + "select " + selectList(forecastColumns(months)) + " From RmForecast " + condition;
}

void readLocInfo(ds::Dataset& d, ForecastRow& row) {
    // Only the first row is used; an empty result gives four empty strings.
    d.first();
    const char* const names[4] = {"owner", "Regional", "Revmgr", "VP"};
    for (size_t i = 0; i < 4; ++i) row.people[i] = d.eof() ? std::string() : d.fieldByName(names[i]).asString();
}

void readBudget(ds::Dataset& d, const ForecastMonths& months, ForecastRow& row) {
    const std::vector<int> at = indexesOf(d, budgetColumns(months));
    // at[0] is YEAR, so month 2's rooms are at 1 + 2 × 2 + 1 = 6.
    auto column = [&](int k, BudgetColumn c) { return at[static_cast<size_t>(1 + k * kBudgetColumns + c)]; };
    for (d.first(); !d.eof(); d.next()) {
        const std::string y = d.value(at[0]).toString();
        for (int k = 0; k < 3; ++k) {
            // One row adds to every report month of its year, for example both November and
            // December 2013.
            if (y != months.yearText(k)) continue;
            MonthFigures& m = row.months[static_cast<size_t>(k)];
            m.budgetRevenue += whole(d.value(column(k, kBudgetRevenue)));
            m.budgetRooms += whole(d.value(column(k, kBudgetRooms)));
        }
    }
    // The ADR needs both sums to be at least 1: 4000 over 40 rooms gives 100, and 500 revenue with
    // 0 rooms gives 0.
    for (MonthFigures& m : row.months)
        m.budgetAdr = m.budgetRevenue >= 1 && m.budgetRooms >= 1
                          ? static_cast<double>(m.budgetRevenue) / static_cast<double>(m.budgetRooms)
                          : 0.0;
}

void readForecast(ds::Dataset& d, const ForecastMonths& months, ForecastRow& row) {
    const std::vector<int> at = indexesOf(d, forecastColumns(months));
    // Marks the months already taken, so later rows of the same year never overwrite them.
    bool found[3] = {false, false, false};
    for (d.first(); !d.eof(); d.next()) {
        const std::string y = d.value(at[0]).toString();
        for (int k = 0; k < 3; ++k) {
            if (found[k] || y != months.yearText(k)) continue;
            found[k] = true;  // the first row of the year supplies the month
            // The offset of 2 skips the year and lastupdated columns.
            auto value = [&](ForecastColumn c) { return d.value(at[static_cast<size_t>(2 + k * kForecastColumns + c)]); };
            MonthFigures& m = row.months[static_cast<size_t>(k)];
            m.forecastRooms = whole(value(kForeRm));
            m.availableRooms = whole(value(kAvRm));
            m.forecastAdr = value(kForeRate).toDouble();
            m.forecastRevenue = whole(value(kForeRev));
            m.otbRooms = whole(value(kOtbRm));
            m.otbAdr = value(kOtbRate).toDouble();
            m.otbRevenue = whole(value(kOtbRev));
            // The term figures and the last-updated stamp come only from the first month's row and
            // its month columns.
            if (k == 0) {
                row.shortTerm = whole(value(kShort));
                row.midTerm = whole(value(kMid));
                row.longTerm = whole(value(kLong));
                const core::Value u = d.value(at[1]);
                if (!u.isNull()) row.lastUpdated = u.toDateTime();
            }
        }
        // Stops reading once all three months are filled.
        if (found[0] && found[1] && found[2]) break;
    }
}

}  // namespace reports::forecast
