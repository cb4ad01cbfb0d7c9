#pragma once
// The statements of the new groups report: the selection condition built per
// hotel from the options, the GROUPS read and the catering read (two statements
// in one text: the selected events into a temporary table, then their DAILYFB
// rows). Typed filters are quoted; the memo is the user's own condition: the
// report runs only when the GROUPS statement it makes is a single read, and the
// catering text reuses that same condition.

#include <string>

#include "reports/groups/new_groups_options.h"

namespace reports::groups {

// The hotel code that takes no hotel-code condition.
inline constexpr const char* kAllHotelsCode = "VALMERE";

// "Where ((book_date >= DATE '...') ..." up to the hotel-code condition and the memo.
std::string groupsCondition(const NewGroupsOptions& o, const std::string& hotelCode);
std::string groupsStatement(const std::string& sqlPrefix, const NewGroupsOptions& o, const std::string& condition);
std::string cateringStatement(const std::string& condition);

}  // namespace reports::groups
