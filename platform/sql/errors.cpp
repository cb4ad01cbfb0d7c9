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

std::string statementOf(const std::exception& e) {
    const auto* refused = dynamic_cast<const SqlError*>(&e);
    return refused ? refused->statement() : std::string();
}

std::string statementQuote(std::string_view statement) {
    return " in statement \"" + statementStart(statement) + "\"";
}

std::string withoutStatementQuote(std::string message, std::string_view statement) {
    const std::string quote = statementQuote(statement);
    if (message.size() >= quote.size() && message.compare(message.size() - quote.size(), quote.size(), quote) == 0)
        message.resize(message.size() - quote.size());
    return message;
}

}  // namespace sql
