/*
 * Runs the new groups report. Each selected hotel is connected in turn, its groups, salespeople
 * and catering are queried, and its rows are gathered, then all rows are ordered together and
 * written to a new sheet. The three queries are reused for every hotel and closed once all hotels
 * are read. The rows view texts held in the list's per-hotel pools, so the list is released only
 * after the sheet is written.
 */
#include "reports/groups/new_groups_report.h"

#include <stdexcept>

#include "platform/core/text.h"
#include "reports/frame/excel/excel_output.h"
#include "reports/frame/reports_forms.h"
#include "reports/frame/screen.h"
#include "reports/groups/new_groups_sheet.h"
#include "reports/groups/new_groups_statements.h"

namespace reports::groups {

namespace {

constexpr const char* kProgressLabel = "Label96";
constexpr const char* kRoutine = "NewGroups";

KeyedTexts salesPeople(ds::Dataset& mastPer) {
    KeyedTexts names;
    FieldReader f(mastPer, {"SALES_ID", "SFIRST", "SLAST"});
    for (mastPer.first(); !mastPer.eof(); mastPer.next())
        names.add(f.text(0), core::trimmed(f.text(1)) + " " + core::trimmed(f.text(2)));
    return names;
}

}  // namespace

NewGroupList gatherNewGroups(UnitState& unit, const NewGroupsOptions& o, const HotelProgress& progress) {
    NewGroupList list;
    std::vector<std::vector<NewGroupRow>> hotels;  // each hotel's rows apart: no big list grows and moves
    HotelSession session;
    sql::ClientQuery qGroups, qMastPer, qDailyFB;
    for (const std::string& code : unit.SelectedLocCodes) {
        if (progress) progress(code);
        const HotelStep hotel = ConnectToHotel(unit, session, kRoutine, code, {&qGroups, &qMastPer, &qDailyFB});
        if (!hotel.process) continue;
        // A deque keeps earlier pools in place as new ones are added, so the views handed out
        // before stay valid.
        TextPool& texts = list.texts.emplace_back();
        // A hotel without a region is filed under "01".
        const HotelLabel label{texts.keep(hotel.name), texts.keep(hotel.region.empty() ? "01" : hotel.region),
                               texts.keep(hotel.sortOrder), texts.keep(hotel.code)};
        std::vector<NewGroupRow>& rows = hotels.emplace_back();
        readingHotel(hotel, "the new groups", [&] {
            const std::string condition = groupsCondition(o, hotel.code);
            reopen(qGroups, groupsStatement(unit.SqlPrefix, o, condition));
            // An empty result gives the hotel its "No New Groups" row and skips the salesperson
            // and catering queries.
            if (qGroups.isEmpty()) {
                rows.push_back(noNewGroupsRow(label));
                return;
            }
            reopen(qMastPer, "Select SALES_ID, SFIRST, SLAST From MastPer");
            reopen(qDailyFB, cateringStatement(condition));
            // The salesperson names and catering sums are rebuilt for each hotel from that hotel's
            // own queries.
            appendHotelGroups(qGroups, o, label, salesPeople(qMastPer), cateringByEvent(qDailyFB), texts, rows);
        });
    }
    qGroups.close();
    qMastPer.close();
    qDailyFB.close();
    list.rows = orderNewGroupRows(std::move(hotels), o.order);
    return list;
}

void runNewGroups(UnitState& unit, const NewGroupsOptions& o, wb::Application& app, const HotelProgress& progress) {
    if (!datesChosen(!o.datesMissing())) return;
    // The statement is checked, built with an empty hotel code, before anything is read; a refusal
    // returns with nothing gathered.
    if (!readsOnly(groupsStatement(unit.SqlPrefix, o, groupsCondition(o, {})), "new groups report")) return;
    Hourglass busy;
    NewGroupList list = gatherNewGroups(unit, o, progress);
    ExcelOutput out(app);
    writeNewGroupsSheet(out.sheet(), list.rows, o);
    // The list is freed only after the sheet is written, since the rows view its pools.
    list.release();
    out.release();
}

void NewGroups(TReports& form) {
    const auto options = readNewGroupsOptions(form);
    if (!options) return;
    runNewGroups(form.unit(), *options, wb::Application::shared(),
                 [&form](const std::string& code) { form.setProgress(kProgressLabel, code); });
}

}  // namespace reports::groups
