#pragma once
// What the SQL runner tells the user when a text fails at a hotel. Each
// statement of a text is saved as it ends, so the message says which
// statement failed and what was saved before it, at that hotel and at the
// other ticked hotels, lest the user run a saved change again.

#include <exception>
#include <string>
#include <vector>

namespace reports::tools {

// What one hotel took of the text.
enum class Took { Whole, Part, None, Unknown };

struct TextFailure {
    int statements = 0;  // in the text; 0 when the text cannot be parsed
    int failed = 0;      // the statement that failed (1 the first); 0 when not known or the text has one
    Took took = Took::None;
};

// From the failure `cause` of `text` at a hotel.
TextFailure textFailure(const std::string& text, const std::exception& cause);

// What failed, for the message's start: "Cannot run statement 2 of 2
// ("UPDATE X SET A = 1") at <hotel>", or "Cannot run the statement at <hotel>".
std::string failedStatementText(const std::string& text, const TextFailure& failure, const std::string& hotel);

// What was saved at the failing hotel and, with several hotels ticked, what
// the others took; "" when there is nothing to tell.
struct OtherHotels {
    std::vector<std::string> whole, none;  // codes
};
std::string savedText(const TextFailure& failure, const OtherHotels& others);

// What to do about a statement the hotel refused.
std::string correctionAdvice(const TextFailure& failure);

}  // namespace reports::tools
