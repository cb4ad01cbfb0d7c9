#pragma once
// What a message box shows of an error: its text, and a refused statement for
// the details part the user may open ("Show Details"), never in the text.

#include <exception>
#include <string>

namespace reports {

struct ErrorText {
    std::string text;
    std::string details;  // the statement a database refused; empty for other errors
};

// An sql::SqlError's statement goes to the details, and the part of its text
// that quotes the statement's start is left out; other errors are their what().
ErrorText errorText(const std::exception& e);

}  // namespace reports
