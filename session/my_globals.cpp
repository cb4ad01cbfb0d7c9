/*
 * Defines the process-wide session and connection state with a reset to empty, the user rights
 * table, and small text, date and GUID helpers. Each rights flag sits in a fixed array slot given
 * by its position in the flattened groups() list; flagNames() flattens that list once, and
 * flagIndex maps a name to its slot. The text helpers count lengths and positions in UTF-8 code
 * points by skipping continuation bytes, so a cut never lands inside a multi-byte character.
 */
#include "session/my_globals.h"

#include <sys/random.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>

namespace MyGlobals {

std::string DataFolder;
std::vector<RegionEntry> RegionList;
bool LoggedIn = false;
std::vector<std::string> UserNames;
std::string UserSid;
std::string UserFullName;
std::string UserLastName;
std::string UserDisplayName;
TUserRights UserRights;
bool AdminMode = false;

std::string DataDialect;
std::string HotelAliasPath;
std::string HotelAliasName;
std::string ServerIP;
int ServerPort = 0;
std::string TransportFormat;
std::string ProxyURL;
std::string ConnectionType;
std::string ConnectionDatabase;
std::string LocalDatabase;
std::string InProcessFolder;

// Every global defined above goes back to the value it starts with; this list has to name each of
// them, or state would carry over between tests.
void ResetAll() {
    DataFolder.clear();
    RegionList.clear();
    LoggedIn = false;
    UserNames.clear();
    UserSid.clear();
    UserFullName.clear();
    UserLastName.clear();
    UserDisplayName.clear();
    UserRights.clear();
    AdminMode = false;
    DataDialect.clear();
    HotelAliasPath.clear();
    HotelAliasName.clear();
    ServerIP.clear();
    ServerPort = 0;
    TransportFormat.clear();
    ProxyURL.clear();
    ConnectionType.clear();
    ConnectionDatabase.clear();
    LocalDatabase.clear();
    InProcessFolder.clear();
}

const std::vector<RightGroup>& TUserRights::groups() {
    // The flat order of these names fixes each flag's slot in flags_, so inserting a name shifts
    // every later slot. The groups hold 4, 6, 6, 6, 8, 8, 6, 5, 6 and 11 names, which total
    // kFlagCount, 66.
    static const std::vector<RightGroup> g = {
        {"DailyTracking", {"dailytracking", "dailytracking_add", "dailytracking_edit", "dailytracking_delete"}},
        {"Accounts",
         {"accounts", "accounts_add", "accounts_edit", "accounts_delete", "accounts_edit_others",
          "accounts_delete_others"}},
        {"Contacts",
         {"contacts", "contacts_add", "contacts_edit", "contacts_delete", "contacts_edit_others",
          "contacts_delete_others"}},
        {"Calls",
         {"calls", "calls_add", "calls_edit", "calls_delete", "calls_edit_others", "calls_delete_others"}},
        {"Traces",
         {"traces", "traces_add", "traces_edit", "traces_delete", "traces_edit_others", "traces_delete_others",
          "traces_complete", "traces_complete_others"}},
        {"Bookings",
         {"bookings", "bookings_add", "bookings_edit", "bookings_delete", "bookings_edit_others",
          "bookings_delete_others", "bookings_cancel", "bookings_cancel_others"}},
        {"Catering",
         {"catering", "catering_add", "catering_edit", "catering_delete", "catering_edit_others",
          "catering_delete_others"}},
        {"HoldSpace", {"hold_add", "hold_edit", "hold_delete", "hold_edit_others", "hold_delete_others"}},
        {"LostBusiness",
         {"lostbus", "lostbus_add", "lostbus_edit", "lostbus_delete", "lostbus_edit_others",
          "lostbus_delete_others"}},
        {"Utilities",
         {"utilities", "util_backup", "util_index", "util_tablemaint", "util_programconfig", "util_advancedutil",
          "hold_all_space", "post_over_hold_all", "useraccess", "dashboard", "open_traces_startup"}},
    };
    return g;
}

const std::vector<std::string>& TUserRights::flagNames() {
    // Built once, on first use, from groups() in group order; a function-local static, so it is
    // initialised a single time.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const auto& g : groups())
            for (const char* f : g.flags) n.emplace_back(f);
        return n;
    }();
    return names;
}

namespace {
// A linear search that compares lengths first and then each caller byte, lowered, against the
// stored name. The stored names are all lowercase, so case in the caller's text is ignored:
// "Accounts_Add" finds slot 5. An unknown name gives -1.
int flagIndex(std::string_view flag) {
    const auto& names = TUserRights::flagNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i].size() == flag.size()) {
            bool same = true;
            for (size_t k = 0; k < flag.size() && same; ++k)
                same = std::tolower(static_cast<unsigned char>(flag[k])) == names[i][k];
            if (same) return static_cast<int>(i);
        }
    return -1;
}

// Byte offset of the code point with 0-based index `cp` (text size when past the end).
size_t offsetOf(std::string_view s, size_t cp) {
    // Each step passes one lead byte and then any continuation bytes (10xxxxxx). For "aéb", where
    // é takes two bytes, cp 2 gives byte offset 3, and a cp past the end stops at the text size.
    size_t i = 0;
    while (i < s.size() && cp > 0) {
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        --cp;
    }
    return i;
}

size_t lengthOf(std::string_view s) {
    // Counts every byte that is not a continuation byte, one per code point.
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}
}  // namespace

bool TUserRights::get(std::string_view flag) const {
    int i = flagIndex(flag);
    // An unknown name reads as false.
    return i >= 0 && flags_[size_t(i)];
}

void TUserRights::set(std::string_view flag, bool on) {
    int i = flagIndex(flag);
    // An unknown name is ignored, so no slot changes.
    if (i >= 0) flags_[size_t(i)] = on;
}

std::string NewGuidString() {
    try {
        // Sixteen bytes from the kernel's generator: a tool that fills a
        // million rows makes a million of these.
        uint64_t hi = 0, lo = 0;
        unsigned char bytes[16];
        size_t got = 0;
        // getrandom may return fewer bytes than asked or be interrupted. The loop retries on EINTR
        // and adds up partial reads until 16 bytes arrive, and it stops on any other error or a
        // zero return.
        while (got < sizeof bytes) {
            const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        if (got == sizeof bytes) {
            std::memcpy(&hi, bytes, 8);
            std::memcpy(&lo, bytes + 8, 8);
        } else {
            std::random_device rd;
            hi = uint64_t(rd()) << 32 | rd();
            lo = uint64_t(rd()) << 32 | rd();
        }
        hi = (hi & ~0xF000ull) | 0x4000ull;                     // version 4
        lo = (lo & ~(0xC000ull << 48)) | (0x8000ull << 48);     // RFC 4122 variant
        // The braced form is 38 characters (32 hex digits, 4 dashes, 2 braces) plus the
        // terminating NUL.
        char buf[40];
        std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%04X-%012llX}", unsigned(hi >> 32),
                      unsigned((hi >> 16) & 0xFFFF), unsigned(hi & 0xFFFF), unsigned(lo >> 48),
                      static_cast<unsigned long long>(lo & 0xFFFFFFFFFFFFull));
        return buf;
    } catch (...) {
        return {};
    }
}

Date LastDayOfMonth(Date d) {
    // A null date comes back unchanged instead of being built from its parts.
    if (d.isNull()) return d;
    return Date::fromYmd(d.year(), d.month(), Date::daysInMonth(d.year(), d.month()));
}

Date LastDayOfMonth(const DateTime& dt) { return LastDayOfMonth(dt.date); }

std::string RightChars(std::string_view text, int count) {
    // A count of 0 or less gives empty text, and a count at or past the length gives the whole
    // text.
    if (count <= 0) return {};
    size_t len = lengthOf(text);
    if (size_t(count) >= len) return std::string(text);
    // Skips len minus count code points: "Hotel" with count 3 has length 5, so it starts at code
    // point 2 and gives "tel".
    return std::string(text.substr(offsetOf(text, len - size_t(count))));
}

std::string DateToIsoText(Date d) { return core::isoDate(d); }
// A null date gives empty text.
std::string DateToDtosText(Date d) { return d.isNull() ? std::string() : core::dtosDate(d); }
int DayOfWeekNumber(Date d) { return d.dayOfWeek(); }

std::string DayNameOf(std::string_view text) {
    static const char* kNames[] = {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    // Only the exact texts "1" to "7" match, so " 1" or "01" give empty text.
    for (int i = 0; i < 7; ++i)
        if (text == std::to_string(i + 1)) return kNames[i];
    return {};
}

std::string MonthNameOf(std::string_view text) {
    static const char* kNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
    // Likewise only the exact texts "1" to "12" match.
    for (int i = 0; i < 12; ++i)
        if (text == std::to_string(i + 1)) return kNames[i];
    return {};
}

std::string FilledString(char c, int count) { return count <= 0 ? std::string() : std::string(size_t(count), c); }
std::string BlankString(int count) { return FilledString(' ', count); }

std::string PadToWidth(std::string_view text, int width, std::string_view fill) {
    // A fill that holds no whole character (empty, NUL, stray continuation
    // bytes) pads with blanks; otherwise the loop below could never end.
    const bool noFill = fill.empty() || (fill.size() == 1 && fill[0] == '\0') || lengthOf(fill) == 0;
    std::string f = noFill ? std::string(" ") : std::string(fill);
    // A width below 1 means 80.
    if (width < 1) width = 80;
    size_t len = lengthOf(text);
    // Text at or past the width is cut to exactly width code points.
    if (len >= size_t(width)) return std::string(text.substr(0, offsetOf(text, size_t(width))));
    std::string out(text);
    size_t fillLen = lengthOf(f);
    // The fill is appended whole each time, so a multi-character fill can overshoot: "ab" padded
    // to 5 with "-=" goes 2, 4, 6 and gives "ab-=-=".
    while (len < size_t(width)) {
        out += f;
        len += fillLen;
    }
    return out;
}

std::string SubText(std::string_view text, int start, int count) {
    size_t len = lengthOf(text);
    // A start past the end gives empty text, and a start of 0 or less counts as 1.
    if (start > 0 && size_t(start) > len) return {};
    // A count below 1 takes everything to the end. A count past the end is also clamped, because
    // offsetOf stops at the text size.
    if (count < 1) count = static_cast<int>(len);
    size_t from = start < 1 ? 0 : size_t(start - 1);
    size_t b = offsetOf(text, from);
    size_t e = offsetOf(text, from + size_t(count));
    // For example "Hotel" with start 2 and count 3 gives from 1, byte range 1 to 4, and so "ote".
    return std::string(text.substr(b, e - b));
}

}  // namespace MyGlobals
