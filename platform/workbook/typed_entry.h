#pragma once
// How a text written as a cell value is entered, as the spreadsheet enters
// typed text in a US-English locale: number texts become numbers, month-first
// date texts become dates shown in the form they were typed, TRUE/FALSE become
// Booleans, and a leading apostrophe keeps the rest as text.

#include <string>
#include <string_view>

namespace wb {

struct TypedEntry {
    enum class Kind { Text, Number, Boolean };
    Kind kind = Kind::Text;
    double number = 0;         // Number (dates as serial numbers) and Boolean (1/0)
    std::string text;          // Text, without a leading apostrophe
    std::string numberFormat;  // the format the entry gives a cell still in "General", or ""
};

TypedEntry interpretTypedText(std::string_view text);

// The serial number of a day as the spreadsheet counts (1900-01-01 is 1,
// keeping its phantom 29 February 1900); nullopt-like -1 before 1900 or for a
// day that does not exist.
double spreadsheetSerial(int year, int month, int day);

}  // namespace wb
