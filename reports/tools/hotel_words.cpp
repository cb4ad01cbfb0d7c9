/*
 * Builds message text: capitalises a first letter and joins sentences with single spaces.
 */
#include "reports/tools/hotel_words.h"

namespace reports::tools {

std::string capitalised(std::string text) {
    // Only a to z changes; empty text returns as is.
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

std::string sentences(const std::vector<std::string>& said) {
    std::string out;
    for (const std::string& sentence : said)
        if (!sentence.empty()) out += (out.empty() ? "" : " ") + sentence;
    return out;
}

}  // namespace reports::tools
