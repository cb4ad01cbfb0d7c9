#pragma once
// Small text and number helpers shared by every layer.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace core {

std::string toUpper(std::string_view s);  // ASCII letters only
std::string toLower(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
bool lessNoCase(std::string_view a, std::string_view b);
std::string trimmed(std::string_view s);       // blanks, tabs, CR, LF at both ends
std::string trimmedRight(std::string_view s);  // trailing blanks and NULs only
std::string trimmedLeft(std::string_view s);
bool startsWithNoCase(std::string_view s, std::string_view prefix);
std::vector<std::string> split(std::string_view s, char sep);
// A count with its noun in the number it takes: "1 row", "2 rows", "0 rows".
// `plural` defaults to `one` + "s".
std::string counted(int64_t n, std::string_view one, std::string_view plural = {});
// The system's reason for an error number, in lower case for the middle of a
// sentence ("permission denied").
std::string systemReason(int err);

// Whole-number reads of floating values round half to even (2.5 -> 2, 3.5 -> 4).
int64_t roundHalfEven(double v);

// Shortest text that reads back as the same double ("1.5", "3", "0.1").
std::string formatNumber(double v);
// Strict number parses; false on anything but a whole number / a number.
bool parseInt(std::string_view s, int64_t& out);
bool parseDouble(std::string_view s, double& out);

// Windows-1252 on disk, UTF-8 in the program.
std::string cp1252ToUtf8(std::string_view s);
std::string utf8ToCp1252(std::string_view s);  // unmappable characters become '?'

}  // namespace core
