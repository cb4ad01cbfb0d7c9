#pragma once
// The SQL runner (report code "23", administrator mode only): the typed text
// goes as it stands to every ticked hotel, executed, or opened as a query
// whose rows the grid shows when "Select Dataset" is ticked.

#include <functional>
#include <memory>
#include <string>

#include "reports/tools/tool_run.h"

namespace reports {
class TReports;
}

namespace reports::tools {

inline constexpr const char* kAdministratorsOnly = "Execute SQL is available in administrator mode only.";

struct SqlRun {
    std::string text;           // the memo's text
    bool selectDataset = false;  // CheckBox32
    // Receives each hotel's opened rows (select dataset only).
    std::function<void(std::unique_ptr<sql::ClientQuery>)> showRows;
};

// The memo's lines, each followed by a line break; "" for an empty memo.
std::string memoText(const std::string& plainText);

void RunSqlText(const ToolRun& run, const SqlRun& request);

void RunSQL(TReports& form);

}  // namespace reports::tools
