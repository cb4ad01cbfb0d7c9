#pragma once
// One wording for a hotel that cannot be read or written, whichever report or
// tool meets it: what failed and for which hotel, why, and what to do; a
// statement the hotel's database refused goes to the message's details.
//
//   Cannot read the accounts of hotel BOS01 (Boston): no such column:
//   Acct_name (server 127.0.0.1:3000, database 'BOS01'). The hotel's database
//   lacks a table or column this report reads: have it brought up to date, or
//   untick the hotel and run the report again.
//   [details: the statement]

#include <exception>
#include <string>
#include <string_view>
#include <vector>

namespace reports {

// What to do about a statement the hotel's database refused.
inline constexpr std::string_view kReportStatementRefused =
    "The hotel's database lacks a table or column this report reads: have it brought up to date, or untick the "
    "hotel and run the report again.";

// What the failed step did with the hotel's files: a refusal of a write asks
// for write access, one of a read for read access.
enum class HotelAccess { Read, Write };

// Whether the advice offers to untick the hotel (a report, which runs again
// without it), or leaves what to do with the ticked hotels to the caller (the
// SQL runner, whose other hotels may have taken the text).
enum class Untick { Offer, CallerSays };

struct HotelFailure {
    std::string text;
    // What the details show: the refused statement, or a list the text leaves
    // out (the tables of a refused post); empty when none.
    std::string statement;
};

// `failed` says what failed and names the hotel ("Cannot read the accounts of
// hotel BOS01 (Boston)"); `folder` is the hotel's folder on this machine
// (empty for a hotel read over a server). A folder or file the system refused
// asks for read access, or write access when `access` was a write: to the file
// the reason names when that file is what the user may not use, else to the
// folder, naming the folder once. A full disk asks for space in the folder. `outcome`, when given, is said after the
// reason ("Nothing of that hotel was changed."). Another user holding a
// table, a time-out or a connection gets no advice of its own beside the
// reason's and the untick.
HotelFailure describeHotelFailure(std::string_view failed, const std::string& folder, const std::exception& cause,
                                  std::string_view refusedAdvice = kReportStatementRefused,
                                  std::string_view outcome = {}, HotelAccess access = HotelAccess::Read,
                                  Untick untick = Untick::Offer);

// Whether the hotel's database refused the statement itself (a table or
// column it lacks, words it cannot read), which fails again until the
// statement or the database changes; not a connection, a time-out, another
// user holding a table or a refused access.
bool isRefusedStatement(const std::exception& cause);

// The error for a failure: an sql::SqlError carrying the statement when there
// is one (the screen shows it under the details), else a std::runtime_error.
[[noreturn]] void throwHotelFailure(const HotelFailure& failure);

// Whether `text` names the folder, with or without its closing separator: a
// message names a folder once.
bool namesFolder(std::string_view text, std::string_view folder);

// "hotel BOS01 (Boston)", or "hotel BOS01" without a name.
std::string hotelLabel(const std::string& code, const std::string& name);

// "hotel BOS01", "hotels BOS01 and CHI01", "hotels BOS01, BOS02 and CHI01";
// with `last` "or": "hotel BOS01 or CHI01".
std::string hotelsNamed(const std::vector<std::string>& codes, std::string_view last = "and");

}  // namespace reports
