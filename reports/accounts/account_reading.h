#pragma once
// What the account and contact reports share when they read hotels: the walk
// over the ticked hotels through the connection step and the sales person
// look-up (statements, fields, read errors and list order come from the
// frame's reading helpers).

#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/dataset/dataset.h"
#include "platform/sql/client_query.h"
#include "reports/frame/connect/hotel_connection.h"
#include "reports/frame/reading/field_reader.h"
#include "reports/frame/reading/hotel_reads.h"
#include "reports/frame/reading/stable_order.h"
#include "reports/frame/unit_state.h"

namespace reports {
class ReportForm;
}

namespace reports::accounts {

// Sets a progress label of the form ("Label91", text); empty without a form.
using Progress = std::function<void(const std::string& label, const std::string& text)>;
Progress formProgress(ReportForm& form);

// Sales person names by SALES_ID as MASTPER holds them: the first row of an id
// wins; an empty id names nobody.
class SalesPeople {
public:
    static SalesPeople read(ds::Dataset& mastPer);
    // Trim(SFIRST) + " " + Trim(SLAST), or "Unknown Salesperson".
    std::string nameOf(const std::string& salesId) const;

private:
    std::unordered_map<std::string, std::string> names_;
};
inline constexpr const char* kUnknownSalesperson = "Unknown Salesperson";

// Whether a key text can join rows: an empty or blank key matches nothing.
bool isKey(const std::string& key);

// For each ticked hotel in order: `before` with its code (a progress line;
// false passes the hotel over), the connection step for `routine` with
// `queries` pointed at the hotel, then `read` for a hotel it processes. An
// error of `read` names the hotel and `what` was being read.
using BeforeHotel = std::function<bool(const std::string& code)>;
void forEachHotel(UnitState& unit, HotelSession& session, const std::string& routine,
                  const std::vector<sql::ClientQuery*>& queries, const std::string& what,
                  const std::function<void(const HotelStep&)>& read, const BeforeHotel& before = {});
// A `before` that shows the code in a progress label.
BeforeHotel showCode(const Progress& progress, const std::string& label);

// An empty date edit reads as the zero date, 30 December 1899.
core::Date orZeroDate(core::Date d);

// A memo's text as a statement tail: every line followed by a line break; ""
// when the memo holds only blanks.
std::string memoTail(const std::string& memoText);

}  // namespace reports::accounts
