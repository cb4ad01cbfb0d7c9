#include "reports/frame/connect/hotel_failure.h"

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include <unistd.h>

#include "platform/core/files.h"
#include "platform/sql/errors.h"
#include "reports/frame/error_text.h"

namespace reports {
namespace {

constexpr std::string_view kUntick = "untick the hotel and run the report again.";

// A reason as a sentence of its own, ending in a full stop.
std::string sentence(std::string reason) {
    while (!reason.empty() && (reason.back() == ' ' || reason.back() == '\n')) reason.pop_back();
    if (!reason.empty() && reason.back() != '.') reason += '.';
    return reason;
}

// Whether the failure is one of access: the folder may not be used as the step
// did (listed and entered; for a write also changed), or the system refused a
// file in it.
bool accessRefused(const std::string& folder, const std::string& reason, HotelAccess access) {
    if (folder.empty()) return false;
    const int wanted = access == HotelAccess::Write ? R_OK | W_OK | X_OK : R_OK | X_OK;
    if (::access(folder.c_str(), wanted) != 0 && errno == EACCES) return true;
    return reason.find(std::strerror(EACCES)) != std::string::npos;
}

bool refusedStatement(const std::exception& cause) {
    const auto* e = dynamic_cast<const sql::SqlError*>(&cause);
    return e && !e->statement().empty() && !dynamic_cast<const sql::TimeoutError*>(e) &&
           !dynamic_cast<const sql::ConnectionError*>(e) && !dynamic_cast<const sql::AccessError*>(e);
}

}  // namespace

bool namesFolder(std::string_view text, std::string_view folder) {
    if (folder.empty()) return false;
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    for (size_t at = text.find(folder); at != std::string_view::npos; at = text.find(folder, at + 1)) {
        const size_t end = at + folder.size();
        if (end == text.size() || std::string_view("/'\" :,.)").find(text[end]) != std::string_view::npos)
            return true;
    }
    return false;
}

std::string hotelLabel(const std::string& code, const std::string& name) {
    return name.empty() ? "hotel " + code : "hotel " + code + " (" + name + ")";
}

HotelFailure describeHotelFailure(std::string_view failed, const std::string& folder, const std::exception& cause,
                                  std::string_view refusedAdvice, std::string_view outcome, HotelAccess access) {
    const ErrorText shown = errorText(cause);
    std::string reason = sentence(shown.text);
    std::string advice;
    if (accessRefused(folder, reason, access)) {
        // The folder's own wording asks for access already: one request, with the way round it.
        const std::string asked = std::string(core::kAskForReadAccess) + ".";
        if (reason.ends_with(asked)) reason = sentence(reason.substr(0, reason.size() - asked.size()));
        // A folder the text names already is pointed back at, not repeated.
        const std::string where =
            namesFolder(failed, folder) || namesFolder(reason, folder) ? "that folder" : "the folder " + folder;
        advice = std::string("Ask for ") + (access == HotelAccess::Write ? "write" : "read") + " access to " + where +
                 ", or " + std::string(kUntick);
    } else if (refusedStatement(cause)) {
        advice = refusedAdvice;
    } else {
        advice = "Untick the hotel to run the report without it.";
    }
    if (!outcome.empty()) reason += " " + std::string(outcome);
    return {std::string(failed) + ": " + reason + " " + advice, shown.details};
}

void throwHotelFailure(const HotelFailure& failure) {
    if (!failure.statement.empty()) throw sql::SqlError(failure.text, failure.statement);
    throw std::runtime_error(failure.text);
}

}  // namespace reports
