#pragma once
// Session state and the small text and date helpers shared by the whole program.
// Plain process-wide state, read and written on the user-interface thread only.

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/date.h"

namespace MyGlobals {

using core::Date;
using core::DateTime;

// Per-area rights of the logged-in user: 66 flags in ten groups, each loaded from
// the USERS column of the same name. Kept for the session only.
struct RightGroup {
    const char* name;
    std::vector<const char*> flags;
};

class TUserRights {
public:
    static const std::vector<RightGroup>& groups();
    static const std::vector<std::string>& flagNames();  // all 66, in order
    static constexpr int kFlagCount = 66;

    bool get(std::string_view flag) const;  // false for an unknown name
    void set(std::string_view flag, bool on);
    void clear() { flags_.fill(false); }
    bool operator==(const TUserRights&) const = default;

private:
    std::array<bool, kFlagCount> flags_{};
};

struct RegionEntry {
    std::string region;
    std::string description;
};

// --- session
extern std::string DataFolder;  // prefix for file names; normally ends with a separator
extern std::vector<RegionEntry> RegionList;
extern bool LoggedIn;
extern std::vector<std::string> UserNames;
extern std::string UserSid;
extern std::string UserFullName;
extern std::string UserLastName;
extern std::string UserDisplayName;
extern TUserRights UserRights;
extern bool AdminMode;

// --- current connection: whoever connects last overwrites it
extern std::string DataDialect;  // "VA1" or "ADS"
extern std::string HotelAliasPath;
extern std::string HotelAliasName;
extern std::string ServerIP;
extern int ServerPort;
extern std::string TransportFormat;  // "STANDARD" or "HTTP"
extern std::string ProxyURL;
extern std::string ConnectionType;  // "Remote" moves the connection pool onto TCP
extern std::string ConnectionDatabase;
extern std::string LocalDatabase;
// The folder an in-process connection reads for the current connection: empty
// while it is the login's (its local database serves it); a report's
// connection step sets the hotel's folder, so the user administration that
// follows the last hotel's connection reads that hotel.
extern std::string InProcessFolder;

// Back to the empty state of a fresh process (tests).
void ResetAll();

// --- helpers. Lengths and positions count characters (UTF-8 code points), 1-based.
std::string NewGuidString();  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", "" on failure
Date LastDayOfMonth(Date d);
Date LastDayOfMonth(const DateTime& dt);
std::string RightChars(std::string_view text, int count);
std::string DateToIsoText(Date d);   // "yyyy-mm-dd"
std::string DateToDtosText(Date d);  // "yyyymmdd"
int DayOfWeekNumber(Date d);         // Monday 1 .. Sunday 7
std::string DayNameOf(std::string_view text);    // "1".."7" -> "Monday".."Sunday", else ""
std::string MonthNameOf(std::string_view text);  // "1".."12" -> "January".."December", else ""
std::string FilledString(char c, int count);
std::string BlankString(int count);
std::string PadToWidth(std::string_view text, int width, std::string_view fill);
std::string SubText(std::string_view text, int start, int count);

}  // namespace MyGlobals
