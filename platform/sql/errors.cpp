/*
 * Builds and takes apart the texts that carry an SQL failure: a statement shortened to one line, a
 * text value cut at a character boundary, and the " in statement ..." quote put after a server's
 * message. answerText and statementQuote build that quote; withoutStatementQuote takes off exactly
 * the form they build, reading back the failed statement's number and whether
 * kNothingChangedBefore stood before it.
 */
#include "platform/sql/errors.h"

#include "platform/core/text.h"
#include "platform/sql/statement_text.h"

namespace sql {

// Each run of whitespace becomes one space, written only before the next visible character, so no
// space leads or trails: "SELECT  *\n FROM t" gives "SELECT * FROM t".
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
        // "..." is added only when a further character remains, so a text of exactly `max`
        // characters comes back whole.
        if (out.size() >= max) return out + "...";
        out.push_back(c);
    }
    return out;
}

std::string valueQuote(const core::Value& v, size_t max) {
    const auto* text = std::get_if<std::string>(&v.variant());
    if (!text) return v.toString();
    if (text->size() <= max) return *text;
    size_t cut = max;
    while (cut > 0 && (static_cast<unsigned char>((*text)[cut]) & 0xc0) == 0x80) --cut;  // not within a character
    return text->substr(0, cut) + "...";
}

std::string statementOf(const std::exception& e) {
    const auto* refused = dynamic_cast<const SqlError*>(&e);
    return refused ? refused->statement() : std::string();
}

std::string statementQuote(std::string_view statement, int failedStatement) {
    if (failedStatement <= 0) return " in statement \"" + statementStart(statement) + "\"";
    return " in statement " + std::to_string(failedStatement) + " \"" +
           statementStart(writtenStatement(statement, failedStatement)) + "\"";
}

std::string answerText(const SqlError& e) {
    if (e.statement().empty()) return e.what();
    // Only a failed statement after the first has statements before it to speak of.
    const bool nothingBefore = e.failedStatement() > 1 && !e.changedBefore();
    return e.what() + std::string(nothingBefore ? kNothingChangedBefore : "") +
           statementQuote(e.statement(), e.failedStatement());
}

std::string withoutStatementQuote(std::string message, std::string_view statement, int* failedStatement,
                                  bool* changedBefore) {
    // Set first so that every early return leaves 0 and true.
    if (failedStatement) *failedStatement = 0;
    if (changedBefore) *changedBefore = true;
    const auto endsWith = [&](const std::string& quote) {
        return message.size() >= quote.size() &&
               message.compare(message.size() - quote.size(), quote.size(), quote) == 0;
    };
    std::string quote = statementQuote(statement);
    // The numbered quote is rebuilt from `statement` and must match the message's end exactly; a
    // stray " in statement 3" elsewhere leaves the message as it is.
    if (!endsWith(quote)) {
        // " in statement N \"...\"": N read, then the quote checked against the text's statement N.
        const size_t at = message.rfind(" in statement ");
        if (at == std::string::npos) return message;
        const size_t digits = at + std::string_view(" in statement ").size();
        int number = 0;
        size_t end = digits;
        while (end < message.size() && end - digits < 6 && message[end] >= '0' && message[end] <= '9')
            number = number * 10 + (message[end++] - '0');
        if (end == digits || number <= 0) return message;
        quote = statementQuote(statement, number);
        if (!endsWith(quote)) return message;
        if (failedStatement) *failedStatement = number;
        message.resize(message.size() - quote.size());
        // As answerText, the words are looked for only after a statement numbered above 1.
        if (number > 1 && message.ends_with(kNothingChangedBefore)) {
            message.resize(message.size() - kNothingChangedBefore.size());
            if (changedBefore) *changedBefore = false;
        }
        return message;
    }
    message.resize(message.size() - quote.size());
    return message;
}

}  // namespace sql
