#pragma once
// Hotels for the call list and trace report tests: any tables of the hotel
// database written in the hotel's dialect, listed in the first report form's
// hotel list, with the workbook of the last run read back.

#include <initializer_list>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/text.h"
#include "reports/calls/tests/call_fixture.h"

namespace reports::calls::testing {

using TableRows = std::vector<std::pair<const char*, std::vector<Row>>>;

inline Row trace(const core::Value& sid, const core::Value& code, core::Date dated, const std::string& status,
                 core::Date completed = {}) {
    return {{"SALES_ID", sid}, {"TRACE_CODE", code}, {"TRACE_DATE", dated}, {"STATUS", status},
            {"COMP_DATE", completed}, {"ACCT_NAME", "Acme"}};
}
inline Row traceCode(const std::string& code, const std::string& description) {
    return {{"TR_CODE", code}, {"TR_DESC", description}};
}

class ListsFixture : public CallsFixture {
protected:
    // HOTELS2 naming the hotel, then `tables`, in the dialect; `without` names
    // SALECALL columns the hotel's table lacks (SQL form).
    void addTables(const std::string& code, const std::string& name, const std::string& region, schema::Dialect d,
                   const TableRows& tables, const std::set<std::string>& without = {});

    // The text of a cell of the last workbook handed over.
    std::string text(int row, int column) { return shownText(row, column); }
    std::string text(const char* cell) { return shownText(cell); }
    double number(int row, int column) { return lastSheet().cells(row, column).value().toDouble(); }
    // The texts of columns first..last of a row, joined by "|".
    std::string rowTexts(int row, int first, int last) { return shownRow(row, first, last); }
};

}  // namespace reports::calls::testing
