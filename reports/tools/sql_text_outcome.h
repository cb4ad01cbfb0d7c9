#pragma once
// What the SQL runner tells the user when a text fails at a hotel. Each
// statement of a text is saved as it ends, so the message says which
// statement failed and what was saved before it in that hotel's database and
// in those of the other ticked hotels, and what to run where next, lest the
// user run a saved change again. A hotel took what its database took: hotels
// kept in one database are told together.

#include <exception>
#include <string>
#include <vector>

namespace reports::tools {

// What one hotel's database took of the text.
enum class Took { Whole, Part, None, Unknown };

struct TextFailure {
    int statements = 0;  // in the text, those its database refuses too; 0 when it cannot be split
    int failed = 0;      // the statement that failed (1 the first); 0 when not known or the text has one
    Took took = Took::None;
    bool sent = true;  // false: nothing of the text reached the hotel's database
};

// From the failure `cause` of `text` at a hotel.
TextFailure textFailure(const std::string& text, const std::exception& cause);

// What failed, for the message's start: "Cannot run statement 2 of 2
// ("UPDATE X SET A = 1") at <hotel>", "Cannot run the text at <hotel>" (a
// text of several, the failed one not known) or "Cannot run the statement at <hotel>".
std::string failedStatementText(const std::string& text, const TextFailure& failure, const std::string& hotel);

// The other ticked hotels, by what their databases took (codes, in ticked order).
struct OtherHotels {
    std::vector<std::string> sharing;  // kept in the failing hotel's database
    std::vector<std::string> whole;    // in a database that took the whole text
    std::vector<std::string> none;     // in a database the text did not reach
    // In a database that cannot be told apart from one that took some of it
    // (a connection that cannot be made, a server that cannot say which folder it serves).
    std::vector<std::string> unknown;
    // Where nothing of the text ran at the failing hotel: the hotel through
    // which its database took the whole text (the failing hotel is then among
    // `whole`), or whether its database cannot be told apart from one that took
    // it or from one of `none`'s.
    std::string stoppedTookThrough;
    bool stoppedUnknown = false;
};

// What the failing hotel's database and the others took, said after the
// reason; "" when there is nothing to tell.
std::string outcomeText(const TextFailure& failure, const OtherHotels& others);

// What to run where next: `refused`, the hotel's database refused the failed
// statement (correct it first); else another failure (a connection, another
// user holding a table), after which the same statements run again.
std::string nextSteps(const TextFailure& failure, const OtherHotels& others, bool refused);

}  // namespace reports::tools
