/*
 * Converts between Date and DateTime and year/month/day values, serial numbers and three text
 * forms: ISO (yyyy-mm-dd), dtos (yyyymmdd) and short (mm/dd/yy). Date's day count is read as
 * std::chrono sys_days, so it counts from 1970-01-01. A null date gives 0 for every part and empty
 * text, except dtos, which gives eight blanks. The parsers return a null value on bad input; only
 * fromYmd throws.
 */
#include "platform/core/date.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace core {
namespace {

using namespace std::chrono;

year_month_day ymdOf(int32_t days) { return year_month_day{sys_days{std::chrono::days{days}}}; }

// Reads exactly n ASCII digits starting at pos. On a short string or a non-digit it fails and
// leaves out unchanged.
bool digits(std::string_view s, size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    int v = 0;
    for (size_t i = pos; i < pos + n; ++i) {
        if (s[i] < '0' || s[i] > '9') return false;
        v = v * 10 + (s[i] - '0');
    }
    out = v;
    return true;
}

}  // namespace

std::optional<Date> Date::tryFromYmd(int y, int m, int d) {
    // Years are held to 1 through 9999, and the day is checked against the month's length.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m)) return std::nullopt;
    auto sd = sys_days{std::chrono::year{y} / std::chrono::month{static_cast<unsigned>(m)} / std::chrono::day{static_cast<unsigned>(d)}};
    return fromDays(static_cast<int32_t>(sd.time_since_epoch().count()));
}

Date Date::fromYmd(int y, int m, int d) {
    auto r = tryFromYmd(y, m, d);
    if (!r) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "Invalid date %04d-%02d-%02d", y, m, d);
        throw std::invalid_argument(buf);
    }
    return *r;
}

int Date::year() const { return isNull() ? 0 : int(ymdOf(days_).year()); }
int Date::month() const { return isNull() ? 0 : int(unsigned(ymdOf(days_).month())); }
int Date::day() const { return isNull() ? 0 : int(unsigned(ymdOf(days_).day())); }

int Date::dayOfWeek() const {
    if (isNull()) return 0;
    unsigned wd = weekday{sys_days{std::chrono::days{days_}}}.c_encoding();  // Sunday = 0
    // Maps C's Sunday 0 to 7, giving Monday 1 through Sunday 7.
    return wd == 0 ? 7 : int(wd);
}

int Date::dayOfYear() const {
    if (isNull()) return 0;
    // For example, February 1 gives 31 + 1 = 32.
    return days_ - fromYmd(year(), 1, 1).days_ + 1;
}

Date Date::addMonths(int n) const {
    if (isNull()) return *this;
    // Months are counted from year zero so the year carries. For 2024-01-31 plus 1, the total
    // gives 2024 month 2, and day 31 is clamped to that month's 29.
    int total = year() * 12 + (month() - 1) + n;
    int y = total / 12, m = total % 12 + 1;
    int d = day();
    int dim = daysInMonth(y, m);
    return fromYmd(y, m, d > dim ? dim : d);
}

bool Date::isLeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int Date::daysInMonth(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m < 1 || m > 12) return 0;
    return m == 2 && isLeapYear(y) ? 29 : kDays[m - 1];
}

DateTime DateTime::fromSerial(double serial) {
    // The test is written negated so a NaN serial also yields a null DateTime.
    if (!(serial >= Date::kFirstDay + Date::kSerialOffset && serial < Date::kLastDay + Date::kSerialOffset + 1.0))
        return {};
    double whole = std::floor(serial);
    int32_t ms = static_cast<int32_t>(std::llround((serial - whole) * 86'400'000.0));
    // Rounding the fraction can reach a whole day, for example .9999999999; it is then carried
    // into the next date.
    if (ms >= 86'400'000) { whole += 1; ms -= 86'400'000; }
    return DateTime{Date::fromSerial(static_cast<int32_t>(whole)), ms};
}

DateTime DateTime::fromYmdHms(int y, int mo, int d, int h, int mi, int s, int ms) {
    // The time fields are not range-checked here.
    return DateTime{Date::fromYmd(y, mo, d), ((h * 60 + mi) * 60 + s) * 1000 + ms};
}

std::string isoDate(Date d) {
    if (d.isNull()) return {};
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year(), d.month(), d.day());
    return buf;
}

std::string dtosDate(Date d) {
    if (d.isNull()) return std::string(8, ' ');
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", d.year(), d.month(), d.day());
    return buf;
}

std::string isoDateTime(const DateTime& dt) {
    if (dt.isNull()) return {};
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", isoDate(dt.date).c_str(), dt.hour(), dt.minute(),
                  dt.second());
    return buf;
}

Date parseIsoDate(std::string_view s) {
    int y, m, d;
    // Extra characters after the tenth are allowed, which parseIsoDateTime relies on.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !digits(s, 0, 4, y) || !digits(s, 5, 2, m) ||
        !digits(s, 8, 2, d))
        return {};
    return Date::tryFromYmd(y, m, d).value_or(Date{});
}

Date parseDtosDate(std::string_view s) {
    int y, m, d;
    if (s.size() != 8 || !digits(s, 0, 4, y) || !digits(s, 4, 2, m) || !digits(s, 6, 2, d)) return {};
    return Date::tryFromYmd(y, m, d).value_or(Date{});
}

DateTime parseIsoDateTime(std::string_view s) {
    Date d = parseIsoDate(s);
    if (d.isNull()) return {};
    int h = 0, mi = 0, sec = 0, ms = 0;
    // The separator may be 'T' or a space, and hours and minutes are required. Seconds are
    // optional, and a fraction of one to three digits is padded, so ".5" gives 500 ms; digits past
    // the third are ignored.
    if (s.size() > 10) {
        if ((s[10] != ' ' && s[10] != 'T') || !digits(s, 11, 2, h) || s.size() < 16 || s[13] != ':' ||
            !digits(s, 14, 2, mi))
            return {};
        if (s.size() >= 19 && s[16] == ':' && !digits(s, 17, 2, sec)) return {};
        if (s.size() >= 21 && s[19] == '.') {
            int frac = 0, n = 0;
            for (size_t i = 20; i < s.size() && n < 3 && s[i] >= '0' && s[i] <= '9'; ++i, ++n)
                frac = frac * 10 + (s[i] - '0');
            while (n++ < 3) frac *= 10;
            ms = frac;
        }
        if (h > 23 || mi > 59 || sec > 59) return {};
    }
    return DateTime{d, ((h * 60 + mi) * 60 + sec) * 1000 + ms};
}

std::string shortDate(Date d) {
    if (d.isNull()) return {};
    const int parts[] = {d.month(), d.day(), d.year() % 100};
    if (parts[2] < 0) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "%02d/%02d/%02d", parts[0], parts[1], parts[2]);
        return buf;
    }
    // Reports write dates by the hundred thousand: no format string to parse.
    std::string text = "00/00/00";
    // Each part is written as two digits, so 2024-03-05 gives "03/05/24".
    for (size_t i = 0; i < 3; ++i) {
        text[i * 3] = char('0' + parts[i] / 10);
        text[i * 3 + 1] = char('0' + parts[i] % 10);
    }
    return text;
}

std::string shortDateTime(const DateTime& dt) {
    if (dt.isNull()) return {};
    // A time of exactly midnight prints as the date alone.
    if (dt.msecs == 0) return shortDate(dt.date);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s %02d:%02d:%02d", shortDate(dt.date).c_str(), dt.hour(), dt.minute(),
                  dt.second());
    return buf;
}

Date parseShortDate(std::string_view s) {
    int parts[3] = {0, 0, 0};
    int lens[3] = {0, 0, 0};
    int idx = 0;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            if (lens[idx] >= 4) return {};
            parts[idx] = parts[idx] * 10 + (c - '0');
            ++lens[idx];
        } else if (c == '/' && idx < 2 && lens[idx] > 0) {
            ++idx;
        } else {
            return {};
        }
    }
    if (idx != 2 || lens[2] == 0 || lens[0] > 2 || lens[1] > 2) return {};
    int y = parts[2];
    // A year of one or two digits below 50 becomes 20xx and the rest 19xx: "1/2/49" gives 2049 and
    // "1/2/50" gives 1950. Three or four digits are taken as written.
    if (lens[2] <= 2) y += y < 50 ? 2000 : 1900;
    return Date::tryFromYmd(y, parts[0], parts[1]).value_or(Date{});
}

}  // namespace core
