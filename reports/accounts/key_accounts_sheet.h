#pragma once
// The workbook of the key and national account summary: the first two sheets
// of a new workbook, "Key Accounts" and "National Accts", each account a block
// of five rows under a shaded row with its hotel's name; then a beep and
// "All Finished!".

#include <string>
#include <vector>

#include "platform/workbook/application.h"
#include "reports/accounts/key_accounts.h"

namespace reports::accounts {

struct KeySheetStyle {
    const char* name;     // "Key Accounts"
    const char* heading;  // "Key Account Production Summary"
    int shade;            // colour index of the hotel rows
};
extern const KeySheetStyle kKeySheet, kNationalSheet;

void writeKeyAccountSheet(wb::Worksheet& s, const KeySheetStyle& style, const std::vector<KeyAccountRow>& rows,
                          const std::string& fromText, const std::string& toText);
void writeKeyAccountWorkbook(const KeyAccountTables& tables, const KeyAccountOptions& o, wb::Application& app);

}  // namespace reports::accounts
