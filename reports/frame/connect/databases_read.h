#pragma once
// The databases a report has read, by what they are (DatabaseName), for the
// rows a database of several hotels holds for none of them: listed once,
// under the first ticked hotel of that database. A database not told by what
// it is (a server of a build before the request that tells it) is read as one
// of its own, and the report says which hotels' databases could not be told
// apart, never listing such rows twice without a word: in its book, too, under
// the total that may count them twice, marking those that may be listed twice.

#include <string>
#include <vector>

#include "reports/frame/connect/hotel_connection.h"

namespace reports {

// After the hotel of a row that may be listed twice; the label of the line
// under a total that adds such rows up.
inline constexpr const char* kMayRepeatMark = " *";
inline constexpr const char* kMayRepeatLine = "Marked *: may be counted twice";

class DatabasesRead {
public:
    // Whether the database `session` points at, hotel `code`'s, is read here
    // for the first time. Only databases of several hotels (`multiProperty`)
    // are counted: the rows of no hotel are theirs alone.
    bool first(const std::string& code, HotelSession& session, bool multiProperty);

    // Where a counted database could not be told apart from the others: which
    // hotels', why, and that `rows` ("the agreements that name no hotel") may
    // be listed under each of them; "" where every one was.
    std::string notice(const std::string& rows) const;

    // The hotels whose databases, not told by what they are, may be one
    // another hotel read lists the rows of no hotel of: such rows listed under
    // them may be listed twice. None where notice() is "".
    std::vector<std::string> untold() const;

    // notice() for the book, under the total that counts such rows: those
    // listed under untold() are marked kMayRepeatMark, and may be counted twice.
    std::string bookNote(const std::string& rows) const;

private:
    struct Read {
        std::string code;
        DatabaseName database;
    };
    std::vector<Read> read_;  // the first hotel of each database counted
};

}  // namespace reports
