#pragma once
// Words the data tools build their messages of: hotels named in a list, and
// sentences put together.

#include <string>
#include <vector>

namespace reports::tools {

// "hotel BOS01", "hotels BOS01 and CHI01", "hotels BOS01, BOS02 and CHI01".
std::string hotelsNamed(const std::vector<std::string>& codes);

// The text with its first letter a capital.
std::string capitalised(std::string text);

// Sentences joined by a space, empty ones left out.
std::string sentences(const std::vector<std::string>& said);

}  // namespace reports::tools
