#include "reports/frame/connect/hotel_failure.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include <unistd.h>

#include "platform/core/files.h"
#include "platform/core/write_failure.h"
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

// What the system refused, when it refused access: a file of the folder the
// reason names that the user may not use as the step did, else the folder
// itself (listed and entered; for a write also changed).
struct Refusal {
    bool refused = false;
    std::string file;  // empty: the folder
};

// Whether `text` names `name` as a word of its own, not as part of a longer name.
bool namesFile(std::string_view text, std::string_view name) {
    const auto edge = [](char c) { return std::string_view(" '\"(:,/").find(c) != std::string_view::npos; };
    for (size_t at = text.find(name); at != std::string_view::npos; at = text.find(name, at + 1)) {
        const size_t end = at + name.size();
        if ((at == 0 || edge(text[at - 1])) && (end == text.size() || edge(text[end]) || text[end] == '.' ||
                                                text[end] == ')'))
            return true;
    }
    return false;
}

Refusal accessRefused(const std::string& folder, const std::string& reason, HotelAccess access) {
    if (folder.empty()) return {};
    const int wanted = access == HotelAccess::Write ? R_OK | W_OK | X_OK : R_OK | X_OK;
    const bool folderRefused = ::access(folder.c_str(), wanted) != 0 && errno == EACCES;
    // A reason that asks for access already was a refusal too (a table open read-only).
    if (!folderRefused && reason.find(std::strerror(EACCES)) == std::string::npos &&
        reason.find("Ask for read access") == std::string::npos &&
        reason.find("Ask for write access") == std::string::npos)
        return {};
    // A file named in the reason that the user may not read (or write) is the one to ask for.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const int fileWanted = access == HotelAccess::Write ? R_OK | W_OK : R_OK;
        if (namesFile(reason, name) && ::access(it->path().c_str(), fileWanted) != 0 && errno == EACCES)
            return {true, name};
    }
    return {true, {}};
}

// Whether the reason says a disk (or quota) had no room left; a database may
// say only "disk I/O error", so the folder's room is asked too.
bool diskFull(const std::string& reason) {
    for (const std::string& mark : {std::string("disk is full"), std::string(std::strerror(ENOSPC)),
                                    std::string(std::strerror(EDQUOT))})
        if (reason.find(mark) != std::string::npos) return true;
    return false;
}

// The reason without a closing request for access of its own: the advice makes one, naming what to ask for.
std::string withoutAccessRequest(std::string reason) {
    const size_t at = reason.rfind("Ask for ");
    if (at != std::string::npos && (at == 0 || (at >= 2 && reason.compare(at - 2, 2, ". ") == 0)) &&
        reason.find(". ", at) == std::string::npos)
        reason = sentence(reason.substr(0, at));
    return reason;
}

}  // namespace

bool isRefusedStatement(const std::exception& cause) {
    const auto* e = dynamic_cast<const sql::SqlError*>(&cause);
    return e && !e->statement().empty() && !dynamic_cast<const sql::TimeoutError*>(e) &&
           !dynamic_cast<const sql::ConnectionError*>(e) && !dynamic_cast<const sql::AccessError*>(e);
}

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

std::string hotelsNamed(const std::vector<std::string>& codes, std::string_view last) {
    std::string out = codes.size() == 1 || last == "or" ? "hotel " : "hotels ";
    for (size_t i = 0; i < codes.size(); ++i)
        out += (i == 0 ? std::string() : i + 1 == codes.size() ? " " + std::string(last) + " " : ", ") + codes[i];
    return out;
}

HotelFailure describeHotelFailure(std::string_view failed, const std::string& folder, const std::exception& cause,
                                  std::string_view refusedAdvice, std::string_view outcome, HotelAccess access,
                                  Untick untick) {
    const ErrorText shown = errorText(cause);
    std::string reason = sentence(shown.text);
    const Refusal refusal = accessRefused(folder, reason, access);
    if (refusal.refused) reason = withoutAccessRequest(reason);
    // A folder the text names already is pointed back at, not repeated.
    const std::string where = namesFolder(failed, folder) || namesFolder(reason, folder) ? "that folder"
                                                                                          : "the folder " + folder;
    const bool offer = untick == Untick::Offer;
    const std::string orUntick = offer ? ", or " + std::string(kUntick) : ".";
    std::string advice;
    if (refusal.refused) {
        const std::string what = refusal.file.empty() ? where : "the file " + refusal.file + " in " + where;
        advice = std::string("Ask for ") + (access == HotelAccess::Write ? "write" : "read") + " access to " + what +
                 orUntick;
    } else if (diskFull(reason) || (!folder.empty() && core::noRoomLeftIn(folder))) {
        advice = folder.empty() ? "Have space freed on the disk of the hotel's database on its server" + orUntick
                                : "Free some space in " + where + orUntick;
    } else if (isRefusedStatement(cause)) {
        advice = refusedAdvice;
    } else if (offer) {
        advice = "Untick the hotel to run the report without it.";
    }
    if (!outcome.empty()) reason += " " + std::string(outcome);
    return {std::string(failed) + ": " + reason + (advice.empty() ? "" : " " + advice), shown.details};
}

void throwHotelFailure(const HotelFailure& failure) {
    if (!failure.statement.empty()) throw sql::SqlError(failure.text, failure.statement);
    throw std::runtime_error(failure.text);
}

}  // namespace reports
