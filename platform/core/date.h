#pragma once
// Calendar dates and date-times as the program uses them: a date is a day with no
// time zone; an empty (null) date is distinct from every real date.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace core {

class Date {
public:
    constexpr Date() = default;  // the empty date
    // Throws std::invalid_argument for a day that does not exist.
    static Date fromYmd(int year, int month, int day);
    static std::optional<Date> tryFromYmd(int year, int month, int day);
    // Days since 1970-01-01 (may be negative).
    static constexpr Date fromDays(int32_t days) { Date d; d.days_ = days; return d; }
    // The spreadsheet serial number: days since 1899-12-30; the empty date
    // for a serial outside the days a date may lie on.
    static constexpr Date fromSerial(int64_t serial) {
        return serial >= int64_t{kFirstDay} + kSerialOffset && serial <= int64_t{kLastDay} + kSerialOffset
                   ? fromDays(static_cast<int32_t>(serial - kSerialOffset))
                   : Date();
    }
    // The days a date may lie on: 0001-01-01 to 9999-12-31, the years its
    // stored and written forms hold. Dates from elsewhere are held to them.
    static constexpr int32_t kFirstDay = -719'162;
    static constexpr int32_t kLastDay = 2'932'896;
    static constexpr bool inRange(int64_t days) { return days >= kFirstDay && days <= kLastDay; }

    bool isNull() const { return days_ == kNull; }
    explicit operator bool() const { return !isNull(); }
    int32_t days() const { return days_; }
    int32_t serial() const { return days_ + kSerialOffset; }
    int year() const;
    int month() const;
    int day() const;
    // Monday = 1 .. Sunday = 7.
    int dayOfWeek() const;
    int dayOfYear() const;
    Date addDays(int n) const { return isNull() ? *this : fromDays(days_ + n); }
    // Same day n months later, clamped to the month's last day.
    Date addMonths(int n) const;
    Date addYears(int n) const { return addMonths(12 * n); }
    static bool isLeapYear(int year);
    static int daysInMonth(int year, int month);

    friend constexpr bool operator==(Date a, Date b) = default;
    friend constexpr auto operator<=>(Date a, Date b) = default;
    friend int operator-(Date a, Date b) { return a.days_ - b.days_; }

    static constexpr int32_t kSerialOffset = 25569;  // 1970-01-01 as a serial

private:
    static constexpr int32_t kNull = INT32_MIN;
    int32_t days_ = kNull;
};

// A date with a time of day in milliseconds; null when its date is null.
struct DateTime {
    Date date;
    int32_t msecs = 0;  // 0 .. 86'399'999

    bool isNull() const { return date.isNull(); }
    int hour() const { return msecs / 3'600'000; }
    int minute() const { return msecs / 60'000 % 60; }
    int second() const { return msecs / 1000 % 60; }
    // Spreadsheet serial with the time as the fraction of a day.
    double serial() const { return date.serial() + msecs / 86'400'000.0; }
    // Null for a serial that is no number or lies outside the days a date may lie on.
    static DateTime fromSerial(double serial);
    static DateTime fromYmdHms(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0);

    friend bool operator==(const DateTime&, const DateTime&) = default;
    friend auto operator<=>(const DateTime&, const DateTime&) = default;
};

// "yyyy-mm-dd" / "yyyymmdd" / "yyyy-mm-dd hh:mm:ss" forms; parse returns null on bad input.
std::string isoDate(Date d);
std::string dtosDate(Date d);  // eight blanks for the empty date
std::string isoDateTime(const DateTime& dt);
Date parseIsoDate(std::string_view text);        // "yyyy-mm-dd" (time part ignored)
Date parseDtosDate(std::string_view text);       // "yyyymmdd"
DateTime parseIsoDateTime(std::string_view text);  // "yyyy-mm-dd[ T]hh:mm[:ss[.zzz]]"

// The program's short date format is fixed at "MM/DD/yy" whatever the locale.
std::string shortDate(Date d);
std::string shortDateTime(const DateTime& dt);  // "MM/DD/yy hh:mm:ss" (time left out at 00:00:00)
// Reads month-first texts "M/D/yy", "M/D/yyyy" (two-digit years pivot at 50); null when bad.
Date parseShortDate(std::string_view text);

}  // namespace core
