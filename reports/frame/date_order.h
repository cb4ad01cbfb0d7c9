#pragma once
// A date range whose start lies after its end would give negative goals and
// counts as if valid: every routine that reads a range refuses it before any
// hotel. The dispatch checks the pairs it date-checks; a routine that reads a
// range of its own calls RequireDatesInOrder first.

#include <string>

namespace reports {

class ReportForm;

// The name a user reads beside a date edit ("Beginning Date"), or, for an edit
// without its own caption, the label before it with "(from)" / "(to)".
std::string DateFieldName(const ReportForm& form, const std::string& editName, bool isStart);

// "Beginning Date 03/31/24 is after Ending Date 03/01/24. Please choose the dates in order."
std::string DatesOutOfOrderMessage(const ReportForm& form, const std::string& fromEdit, const std::string& toEdit);

// True when either edit is empty or the start is not after the end; otherwise
// beeps, shows the message naming both fields and returns false.
bool RequireDatesInOrder(const ReportForm& form, const std::string& fromEdit, const std::string& toEdit);

}  // namespace reports
