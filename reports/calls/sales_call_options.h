#pragma once
// The options of the "Sales Call Report" tab of the first report form and the
// statement on SALECALL built from them, shared by the sales call report and
// the call counts per sales person.

#include <string>

#include "platform/core/date.h"
#include "reports/frame/connect/dialect.h"

namespace reports {
class ReportForm;
}

namespace reports::calls {

enum class CallOrder { None, DateThenPerson, PersonThenDate };

struct SalesCallOptions {
    core::Date from;              // RzDateTimeEdit28 "Beginning Date:"
    core::Date to;                // RzDateTimeEdit29 "Ending Date:"
    std::string bestFaceToFace;   // RzButtonEditUserFld4 "Best Face2Face": u_code4 must equal it
    std::string salesPerson;      // Edit7 "Sales Person": sales_id must equal it
    std::string leadSource;       // Edit9 "Lead Source:": lead must equal it
    CallOrder order = CallOrder::DateThenPerson;  // RadioButton5 / RadioButton6

    DateRange range() const { return {from, to}; }
};

SalesCallOptions readSalesCallOptions(const ReportForm& form);

// Which parts of the condition a statement carries: the call list takes them
// all, the call counts neither the sales person nor the order.
enum class ConditionScope { CallList, CallCounts };

// The date range on "date", then each typed value whose trimmed text is not
// empty (as typed, quoted as a literal), then the order.
std::string salesCallCondition(const SalesCallOptions& o, ConditionScope scope);
// sqlPrefix + "select * From SaleCall " + the condition.
std::string salesCallStatement(const std::string& sqlPrefix, const SalesCallOptions& o, ConditionScope scope);

}  // namespace reports::calls
