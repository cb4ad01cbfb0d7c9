#pragma once
// The contact quick save (code "27" with "Quick Save To CVS Only"): every
// ticked hotel's contacts, optionally with address and sales columns and their
// account's website, written whole to the contact export file as CSV.
//
// The file: code page 1252 without a byte-order mark (a character outside it
// becomes "?"), CR LF after every line, a header line of the seventeen field
// names, each value cut to its field's width; an assigned value stands in
// double quotes with "%" written "%%", CR "%c", LF "%n", NUL "%0" and a quote
// doubled; an unassigned value is written as nothing.

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "reports/accounts/account_reading.h"
#include "reports/frame/unit_state.h"

namespace reports {
class TReports;
class ReportForm;
}  // namespace reports

namespace reports::accounts {

struct QuickSaveOptions {
    bool withEmailOnly = false;   // CheckBox33
    bool includeAddress = false;  // CheckBox42
    bool includeWebsite = false;  // CheckBox43
    std::string tail;             // Memo1's text
};
QuickSaveOptions readQuickSaveOptions(const ReportForm& form);

struct CsvField {
    const char* name;
    size_t width;
};
inline constexpr size_t kCsvFields = 17;
extern const std::array<CsvField, kCsvFields> kContactCsvFields;  // PROPERTY .. WEBSITE

// One saved contact: a value per field, nullopt when unassigned. Texts are UTF-8.
using ContactRecord = std::array<std::optional<std::string>, kCsvFields>;

// A value as the file holds it: cut to `width` characters, in code page 1252,
// escaped and quoted.
std::string csvValue(const std::string& utf8, size_t width);
// The whole file: header line and one line per record.
std::string contactCsv(const std::vector<ContactRecord>& records);

std::string quickSaveStatement(const std::string& prefix, const QuickSaveOptions& o);
std::vector<ContactRecord> gatherQuickSave(UnitState& unit, const QuickSaveOptions& o,
                                           const Progress& progress = {});

// Gathers, writes the file named by the settings in one piece, then shows
// "Contacts Saved!". A failure leaves an earlier file as it was.
void runListContacts2(UnitState& unit, const QuickSaveOptions& o,
                      const Progress& progress = {});
void ListContacts2(TReports& form);

}  // namespace reports::accounts
