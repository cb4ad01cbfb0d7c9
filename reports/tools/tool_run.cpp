/*
 * Builds queries aimed at the current connection database, ties a ToolRun to a form's progress
 * labels, and cuts error text to one line.
 */
#include "reports/tools/tool_run.h"

#include "session/my_globals.h"
#include "reports/frame/report_form.h"

namespace reports::tools {

std::unique_ptr<sql::ClientQuery> ToolRun::hotelQuery(const std::string& statement, const std::string& table,
                                                      const std::string& keyFields) const {
    auto q = std::make_unique<sql::ClientQuery>(&session.pool());
    q->setRequestDatabase(MyGlobals::ConnectionDatabase);
    q->setQuery(statement);
    q->setTableName(table);
    q->setKeyFields(keyFields);
    return q;
}

ToolRun formRun(ReportForm& form, HotelSession& session) {
    // The lambda holds the form by reference, so the ToolRun must not outlive the form.
    return {form.unit(), session,
            [&form](const std::string& label, const std::string& text) { form.setProgress(label, text); }};
}

// "a\r\nb" gives "a"; with no line break, npos keeps the whole text.
std::string firstLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace reports::tools
