#pragma once
// The GUID key fill: every row of a "VA1" hotel whose SGUID is empty gets a new
// GUID, table by table, in every ticked hotel (report code "20").
//
// Each table's rows without a GUID are read and their new keys collected
// (the changes alone are kept, not the rows), then the hotel's tables are
// written as one post: when it is refused the tool stops with an error and
// the hotel is left as it was, so a hotel is either filled or left as it was.
// A post that is saved but not yet written to every table (another program
// holds one, the disk is full) is said so and the tool goes on: the hotel's
// next read writes the rest.

#include <functional>
#include <string>
#include <vector>

#include "reports/tools/tool_run.h"

namespace reports {
class TReports;
}

namespace reports::tools {

// A table of the first pass: its label text, statement (after the prefix) and name.
struct GuidPassTable {
    const char* label;
    const char* statement;
    const char* table;
};
const std::vector<GuidPassTable>& guidFirstPass();
// The tables of the second pass, in order (some come twice).
const std::vector<std::string>& guidSecondPass();

struct GuidFillOptions {
    // Makes each new key; an empty answer stops that table with an error.
    std::function<std::string()> newGuid;
};

void FillGuidKeys(const ToolRun& run, const GuidFillOptions& options = {});

// The routine of report code "20".
void CheckGUID(TReports& form);

}  // namespace reports::tools
