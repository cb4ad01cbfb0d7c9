#pragma once
// The data tools of the report forms, registered by routine name so OK reaches
// them: on TReports the GUID key fill ("CheckGUID"), the call-goal
// descriptions, the lost-business check, the SQL runner, the column check and
// the code-table list ("ListCodes"); on TReports2 the document upload (with
// its browse and cancel buttons) and the table-structure list.
//
// `UpdateGUID` (appointment_guids.h) and the top accounts grid
// (top_accounts.h) have no report code and are not registered.

namespace reports::tools {

void registerDataTools();

}  // namespace reports::tools
