#pragma once
// Words the data tools build their messages of: hotels named in a list, and
// sentences put together.

#include <string>
#include <vector>

#include "reports/frame/connect/hotel_failure.h"  // hotelsNamed

namespace reports::tools {

// The text with its first letter a capital.
std::string capitalised(std::string text);

// Sentences joined by a space, empty ones left out.
std::string sentences(const std::vector<std::string>& said);

}  // namespace reports::tools
