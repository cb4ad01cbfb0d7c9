/*
 * Fixed-width little- and big-endian integer reads and writes over raw byte pointers, plus
 * conversion between eight-digit "yyyymmdd" date bytes and core::Date through a day count since
 * 1970. No helper checks bounds, so every caller must supply at least as many bytes as the width
 * read or written.
 */
#pragma once
// Byte-order and date helpers shared by the DBF, memo, index and expression code.

#include <cstdint>
#include <cstring>

#include "platform/core/date.h"

namespace xbase {

inline uint16_t getLE16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t getLE32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint32_t getBE32(const unsigned char* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint16_t getBE16(const unsigned char* p) { return uint16_t((p[0] << 8) | p[1]); }
inline void putLE16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void putLE32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
inline void putBE32(unsigned char* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (24 - 8 * i));
}
inline void putBE16(unsigned char* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}

// Days since 1970-01-01 of a proleptic Gregorian date (no validation).
constexpr int32_t daysFromCivil(int y, int m, int d) {
    // The year is shifted to start in March so the leap day falls last, and 400-year eras of
    // 146097 days keep the division exact for negative years. Worked through for 1970-01-01: y
    // becomes 1969, era 4, yoe 369, doy 306, doe 135080, and 584388 + 135080 - 719468 = 0.
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

inline int daysIn(int y, int m) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Leap years are those divisible by 4 but not by 100, or by 400; m must be 1 to 12, which
    // parseDateBytes checks before it calls here.
    return m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : kDays[m - 1];
}

// "yyyymmdd" bytes as a date; blanks, zeros and impossible dates give the empty date.
inline core::Date parseDateBytes(const char* p) {
    int v[8];
    for (int i = 0; i < 8; ++i) {
        // Any non-digit, a blank included, rejects the whole field, so an all-blank date reads as
        // the empty date.
        if (p[i] < '0' || p[i] > '9') return core::Date();
        v[i] = p[i] - '0';
    }
    int y = v[0] * 1000 + v[1] * 100 + v[2] * 10 + v[3];
    int m = v[4] * 10 + v[5];
    int d = v[6] * 10 + v[7];
    // Month 13, year 0000 or a day past the month's end are rejected; "20240230" fails because
    // February 2024 has 29 days.
    if (y < 1 || m < 1 || m > 12 || d < 1 || d > daysIn(y, m)) return core::Date();
    return core::Date::fromDays(daysFromCivil(y, m, d));
}

inline void writeDateBytes(char* p, core::Date d) {
    // Years outside 1 to 9999 and the null date write eight blanks, which parseDateBytes reads
    // back as the empty date.
    if (d.isNull() || d.year() < 1 || d.year() > 9999) {
        std::memset(p, ' ', 8);
        return;
    }
    int y = d.year(), m = d.month(), dd = d.day();
    int parts[8] = {y / 1000, y / 100 % 10, y / 10 % 10, y % 10, m / 10, m % 10, dd / 10, dd % 10};
    for (int i = 0; i < 8; ++i) p[i] = char('0' + parts[i]);
}

}  // namespace xbase
