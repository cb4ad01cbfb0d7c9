/*
 * Trims the code columns of each ticked hotel's LOSTBUS table. For each selected code it connects,
 * reads the three code columns keyed by SGUID, lets RowRewrite collect each row's trimmed values,
 * then sends the rewrite as one post and reports the rows it skipped.
 */
#include "reports/tools/lost_business_check.h"

#include "reports/frame/connect/hotel_failure.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/writes/rewrite_sent.h"
#include "reports/frame/writes/row_rewrite.h"
#include "reports/frame/writes/skipped_rows.h"

namespace reports::tools {

std::string trimControls(std::string_view text) {
    // Every byte up to space counts as blank, so tabs, line breaks and other control bytes go too;
    // the unsigned cast keeps bytes above 127, negative as plain char, from being taken as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    size_t b = 0, e = text.size();
    while (b < e && blank(text[b])) ++b;
    while (e > b && blank(text[e - 1])) --e;
    return std::string(text.substr(b, e - b));
}

void TrimLostBusinessCodes(const ToolRun& run) {
    for (const std::string& code : run.unit.SelectedLocCodes) {
        HotelStep step = ConnectToHotel(run.unit, run.session, "CheckLostBusiness", code);
        // The label is shown before the process check, so a hotel that is skipped still appears.
        if (!step.code.empty()) run.show("Label68", "Processing " + step.code);
        if (!step.process) continue;
        auto lost = run.hotelQuery(run.unit.SqlPrefix + "Select Trace_Code, Call_Type, Lost_Code, SGUID From LOSTBUS ",
                                   "LOSTBUS", "SGUID");
        lost->open();
        const int columns[] = {lost->fieldByName("call_type").index(), lost->fieldByName("TRACE_CODE").index(),
                               lost->fieldByName("LOST_CODE").index()};
        RowRewrite rewrite(*lost, "SGUID");
        rewrite.run([&](ds::Dataset& row) {
            RowRewrite::Values v;
            for (int c : columns) {
                // A null code stays null: there is nothing to trim.
                if (row.value(c).isNull()) continue;
                v.emplace_back(c, trimControls(row.value(c).toString()));
            }
            return v;
        });
        sendRewrite(rewrite, "The trimmed lost-business codes of " + hotelLabel(step.code, step.name));
        reportSkippedRows(rewrite, "LOSTBUS", step.code);
    }
    run.show("Label68", "All Finished");
}

void CheckLostBusiness(TReports& form) {
    HotelSession session;
    TrimLostBusinessCodes(formRun(form, session));
}

}  // namespace reports::tools
