/*
 * Reads the Sales Call Report tab into SalesCallOptions and turns those options into SQL on
 * SaleCall. readSalesCallOptions fills the options from the form's controls. salesCallCondition
 * starts from the date range, ANDs on each non-blank typed filter, and adds an order only for the
 * call list scope. salesCallStatement puts the caller's prefix in front of the select.
 */
#include "reports/calls/sales_call_options.h"

#include "platform/core/text.h"
#include "reports/frame/report_form.h"

namespace reports::calls {

SalesCallOptions readSalesCallOptions(const ReportForm& form) {
    SalesCallOptions o;
    o.from = form.date("RzDateTimeEdit28");
    o.to = form.date("RzDateTimeEdit29");
    o.bestFaceToFace = form.text("RzButtonEditUserFld4");
    o.salesPerson = form.text("Edit7");
    o.leadSource = form.text("Edit9");
    // With neither radio button ticked the order is None, so no Order By is added, although the
    // struct's own default is DateThenPerson.
    o.order = form.isTicked("RadioButton5")   ? CallOrder::DateThenPerson
              : form.isTicked("RadioButton6") ? CallOrder::PersonThenDate
                                              : CallOrder::None;
    return o;
}

std::string salesCallCondition(const SalesCallOptions& o, ConditionScope scope) {
    std::string where = SqlDateRange("\"date\"", o.range());
    auto equals = [&](const char* column, const std::string& typed) {
        // Only the blank test uses the trimmed text. The literal keeps the text as typed, so " AB"
        // filters on sales_id = ' AB'.
        if (!core::trimmed(typed).empty()) where = SqlAnd(where, std::string(column) + " = " + SqlLiteral(typed));
    };
    equals("u_code4", o.bestFaceToFace);
    if (scope == ConditionScope::CallList) equals("sales_id", o.salesPerson);
    equals("lead", o.leadSource);
    if (scope == ConditionScope::CallList) {
        // Each Order By is appended after every AND, so it must stay the last step.
        if (o.order == CallOrder::DateThenPerson) where += " Order By \"DATE\", Sales_Id";
        if (o.order == CallOrder::PersonThenDate) where += " Order By Sales_Id, \"DATE\"";
    }
    return where;
}

std::string salesCallStatement(const std::string& sqlPrefix, const SalesCallOptions& o, ConditionScope scope) {
    return sqlPrefix + "select * From SaleCall " + salesCallCondition(o, scope);
}

}  // namespace reports::calls
