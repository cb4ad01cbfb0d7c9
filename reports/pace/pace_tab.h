#pragma once
// Option checks the pace reports share.

#include <optional>
#include <string>

namespace reports::pace {

// The month number of a month box's text (1..12). An empty or other text tells
// the user which box needs a month and gives nullopt: the report stops before
// reading any hotel.
std::optional<int> reportMonth(const std::string& text, const std::string& caption);

}  // namespace reports::pace
