#include "reports/tools/hotel_words.h"

namespace reports::tools {

std::string hotelsNamed(const std::vector<std::string>& codes) {
    std::string out = codes.size() == 1 ? "hotel " : "hotels ";
    for (size_t i = 0; i < codes.size(); ++i) out += (i == 0 ? "" : i + 1 == codes.size() ? " and " : ", ") + codes[i];
    return out;
}

std::string capitalised(std::string text) {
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
