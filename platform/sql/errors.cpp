#include "platform/sql/errors.h"

#include "platform/core/text.h"

namespace sql {

std::string statementStart(std::string_view text, size_t max) {
    std::string out;
    bool blank = false;
    for (char c : core::trimmed(text)) {
        bool space = c == ' ' || c == '\t' || c == '\r' || c == '\n';
        if (space) {
            blank = true;
            continue;
        }
        if (blank && !out.empty()) out.push_back(' ');
        blank = false;
        if (out.size() >= max) return out + "...";
        out.push_back(c);
    }
    return out;
}

}  // namespace sql
