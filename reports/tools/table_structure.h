#pragma once
// The table-structure list (code "6" of the second report form): for every
// ticked hotel, where one column of one table sits in the database engine's
// field catalogue ("#fields"), one sheet row per hotel.
//
// Each hotel is asked in its own database. A hotel that cannot answer (an
// xBase hotel has no field catalogue; an unreachable server; a refused
// statement) gets a row that says it is not available, and the list goes on.

#include <string>
#include <vector>

#include "platform/workbook/worksheet.h"
#include "reports/tools/tool_run.h"

namespace reports {
class TReports2;
}

namespace reports::tools {

inline constexpr const char* kFieldNotFound = "Not Found";
inline constexpr const char* kNotAvailable = "Not Available";

struct FieldInfoRow {
    std::string hotelName, table, field;
    std::string position = " ";  // Field_Index, a blank when not found
    std::string size = " ";      // Field_Units
    std::string type;            // Field_Type_Nexus, "Not Found" or the not-available text
    std::string code, serverIp;
};

std::vector<FieldInfoRow> GatherTableStructure(const ToolRun& run, const std::string& table,
                                               const std::string& field);
void WriteTableStructure(wb::Worksheet& s, const std::string& table, const std::vector<FieldInfoRow>& rows);

void ListTableStructure(TReports2& form);

}  // namespace reports::tools
