/*
 * Maps four routine names to the group report functions through registerReportsRoutine. Each
 * lambda only forwards the TReports form it receives, so "LostBus" and "LostBus2" run the same
 * function.
 */
#include "reports/groups/groups_routines.h"

#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"
#include "reports/groups/allotment_variance.h"
#include "reports/groups/lost_business.h"
#include "reports/groups/new_groups_report.h"

namespace reports {

void registerGroupRoutines() {
    registerReportsRoutine("NewGroups", [](TReports& f) { groups::NewGroups(f); });
    registerReportsRoutine("LostBus", [](TReports& f) { groups::LostBus(f); });
    // The same report under its second name, which nothing calls.
    registerReportsRoutine("LostBus2", [](TReports& f) { groups::LostBus(f); });
    registerReportsRoutine("CheckAllotment", [](TReports& f) { groups::CheckAllotment(f); });
}

}  // namespace reports
