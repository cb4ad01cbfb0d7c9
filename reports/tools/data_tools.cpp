/*
 * Binds the data-tool routines to their names on the two report forms, and on each TReports2 setup
 * connects the browse and cancel buttons. The routines themselves live in the tool files included
 * above.
 */
#include "reports/tools/data_tools.h"

#include <QPushButton>

#include "reports/frame/reports_forms.h"
#include "reports/frame/routines.h"

#include "reports/tools/call_goal_descriptions.h"
#include "reports/tools/code_tables.h"
#include "reports/tools/column_check.h"
#include "reports/tools/document_upload.h"
#include "reports/tools/guid_fill.h"
#include "reports/tools/lost_business_check.h"
#include "reports/tools/sql_runner.h"
#include "reports/tools/table_structure.h"

namespace reports::tools {

void registerDataTools() {
    registerReportsRoutine("CheckGUID", [](TReports& f) { CheckGUID(f); });
    registerReportsRoutine("SetCallGoalDescription", [](TReports& f) { SetCallGoalDescription(f); });
    registerReportsRoutine("CheckLostBusiness", [](TReports& f) { CheckLostBusiness(f); });
    registerReportsRoutine("RunSQL", [](TReports& f) { RunSQL(f); });
    registerReportsRoutine("CheckColumn", [](TReports& f) { CheckColumn(f); });
    registerReportsRoutineWithText("ListCodes", [](TReports& f, const std::string& table) { ListCodes(f, table); });
    registerReports2Routine("UploadDocument", [](TReports2& f) { UploadDocument(f); });
    registerReports2Routine("ListTableStructure", [](TReports2& f) { ListTableStructure(f); });

    // The static flag stops the button setup from being added twice if registerDataTools runs
    // again; the routine registrations above repeat on every call.
    static bool buttonsAdded = false;
    if (buttonsAdded) return;
    buttonsAdded = true;
    addReports2Setup([](TReports2& f) {
        // The form is captured by reference and also passed as the context object, so each
        // connection ends with its form.
        QObject::connect(f.button("BitBtn3"), &QPushButton::clicked, &f, [&f] { BitBtn3Click(f); });
        QObject::connect(f.button("cxButton5"), &QPushButton::clicked, &f, [&f] { cxButton5Click(f); });
    });
}

}  // namespace reports::tools
