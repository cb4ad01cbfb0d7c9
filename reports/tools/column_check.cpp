/*
 * Lists in a new sheet the codes of the ticked hotels whose Groups query has a BEO_COMPLETE field.
 * HotelsWithBeoComplete connects to each hotel in turn and opens the query, WriteColumnCheck puts
 * the codes in column A from row 4, and CheckColumn runs both and then shows the end.
 */
#include "reports/tools/column_check.h"

#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/tools/list_sheet.h"

namespace reports::tools {

std::vector<std::string> HotelsWithBeoComplete(const ToolRun& run) {
    std::vector<std::string> codes;
    for (const std::string& code : run.unit.SelectedLocCodes) {
        HotelStep step = ConnectToHotel(run.unit, run.session, "CheckColumn", code);
        if (!step.process) continue;
        run.show("Label65", "Updating " + step.code);
        // Runs after ConnectToHotel for this code; only the query's fields are checked, never its
        // rows.
        auto groups = run.hotelQuery("Select * From Groups where event_no = 100");
        groups->open();
        if (groups->hasField("BEO_COMPLETE")) codes.push_back(step.code);
    }
    return codes;
}

void WriteColumnCheck(wb::Worksheet& s, const std::vector<std::string>& codes) {
    startListSheet(s, "List Codes - ");
    columnWidth(s, "B1", 1);
    columnWidth(s, "D1", 25);
    columnWidth(s, "E1", 11);
    columnWidth(s, "F1", 11);
    listSheetBody(s);
    // Row 4 onward, one code per row in column A, in the order the hotels were ticked.
    int row = 4;
    for (const std::string& code : codes) SetText(s.cells(row++, 1), code);
}

void CheckColumn(TReports& form) {
    HotelSession session;
    const ToolRun run = formRun(form, session);
    auto codes = HotelsWithBeoComplete(run);
    ExcelOutput out;
    WriteColumnCheck(out.sheet(), codes);
    out.release();  // saved before the label says it is done: a failed save ends the run here
    run.show("Label65", "All Finished...");
}

}  // namespace reports::tools
