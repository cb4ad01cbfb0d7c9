/*
 * Sets each call goal's description from its call type for every ticked hotel that connects.
 * SALECODE's codes and descriptions are loaded into a map. Every CALLGOAL row is then rewritten
 * through RowRewrite, keyed by SGUID. The rewrite is sent as one post, and its skipped rows are
 * reported for that hotel.
 */
#include "reports/tools/call_goal_descriptions.h"

#include <unordered_map>

#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/writes/rewrite_sent.h"
#include "reports/frame/writes/row_rewrite.h"
#include "reports/frame/writes/skipped_rows.h"

namespace reports::tools {

void DescribeCallGoals(const ToolRun& run) {
    for (const std::string& code : run.unit.SelectedLocCodes) {
        // A hotel that ConnectToHotel marks as not to be processed is passed over.
        HotelStep step = ConnectToHotel(run.unit, run.session, "SetCallGoalDescription", code);
        if (!step.process) continue;
        // The columns it reads and writes, not the goals' whole rows.
        auto goals = run.hotelQuery(run.unit.SqlPrefix + "Select SGUID, SALE_CODE, SALE_DESC From CALLGOAL ",
                                    "CALLGOAL", "SGUID");
        goals->open();
        auto types = run.hotelQuery(run.unit.SqlPrefix + "Select SALE_CODE, SALE_DESC From SALECODE ",
                                    "SALECODE", "SGUID");
        types->open();

        // The first row of a code wins, as a look-up from the top finds it.
        std::unordered_map<std::string, std::string> descriptions;
        const int typeCode = types->fieldByName("sale_code").index();
        const int typeDesc = types->fieldByName("sale_desc").index();
        for (types->first(); !types->eof(); types->next())
            descriptions.emplace(types->value(typeCode).toString(), types->value(typeDesc).toString());

        const int goalCode = goals->fieldByName("SALE_CODE").index();
        const int goalDesc = goals->fieldByName("sale_desc").index();
        // The callback returns only the new description for each row; the rewrite matches rows by
        // SGUID.
        RowRewrite rewrite(*goals, "SGUID");
        rewrite.run([&](ds::Dataset& row) {
            auto it = descriptions.find(row.value(goalCode).toString());
            // A code that isn't in the map, including an empty one, gets kUnknownCallType.
            return RowRewrite::Values{{goalDesc, it == descriptions.end() ? kUnknownCallType : it->second}};
        });
        sendRewrite(rewrite, "The call goals' descriptions of " + hotelLabel(step.code, step.name));
        // Skipped rows are reported after the send, under the hotel's code.
        reportSkippedRows(rewrite, "CALLGOAL", step.code);
    }
}

void SetCallGoalDescription(TReports& form) {
    HotelSession session;
    DescribeCallGoals(formRun(form, session));
}

}  // namespace reports::tools
