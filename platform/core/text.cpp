/*
 * Text and number helpers: ASCII-only case mapping and comparison, trimming, splitting, counted
 * nouns, half-even rounding, shortest round-trip number formatting, strict parsing, and conversion
 * between Windows-1252 bytes and UTF-8. Case helpers change only ASCII letters, so UTF-8 sequences
 * pass through unchanged. Both converters share one table for bytes 0x80..0x9F and treat its
 * undefined slots the same way, so such bytes survive a round trip.
 */
#include "platform/core/text.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <system_error>

namespace core {
namespace {
char up(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
char low(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

std::string toUpper(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = up(c);
    return r;
}

std::string toLower(std::string_view s) {
    std::string r(s);
    for (char& c : r) c = low(c);
    return r;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (up(a[i]) != up(b[i])) return false;
    return true;
}

// Bytes compare unsigned after upper-casing, so bytes of 0x80 and above sort after all ASCII; when
// one is a prefix of the other, the shorter sorts first, e.g. "ab" before "abc".
bool lessNoCase(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        unsigned char x = static_cast<unsigned char>(up(a[i])), y = static_cast<unsigned char>(up(b[i]));
        if (x != y) return x < y;
    }
    return a.size() < b.size();
}

std::string trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && isSpace(s[b])) ++b;
    while (e > b && isSpace(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Unlike trimmed, strips only blanks and NULs, so a trailing tab or newline stays.
std::string trimmedRight(std::string_view s) {
    size_t e = s.size();
    while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\0')) --e;
    return std::string(s.substr(0, e));
}

std::string trimmedLeft(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return std::string(s.substr(b));
}

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && equalsNoCase(s.substr(0, prefix.size()), prefix);
}

std::vector<std::string> split(std::string_view s, char sep) {
    std::vector<std::string> out;
    size_t start = 0;
    // Running to i == size emits the last field, so "a-b--c" gives a, b, "", c; an empty input
    // gives one empty field, and a trailing separator gives a trailing empty field.
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == sep) {
            out.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return out;
}

std::string counted(int64_t n, std::string_view one, std::string_view plural) {
    std::string out = std::to_string(n) + " ";
    // Only exactly 1 takes the singular; 0 and negative counts take the plural.
    if (n == 1) return out.append(one);
    if (plural.empty()) return out.append(one).append("s");
    return out.append(plural);
}

std::string systemReason(int err) {
    std::string reason = std::generic_category().message(err);
    if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    return reason;
}

int64_t roundHalfEven(double v) {
    if (!std::isfinite(v)) return 0;
    double r = std::nearbyint(v);  // default rounding mode is to nearest, ties to even
    return static_cast<int64_t>(r);
}

std::string formatNumber(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    // Whole numbers under 1e15 print through int64_t with no decimal point; -0.0 equals its floor
    // and casts to 0, so it prints "0".
    if (v == std::floor(v) && std::fabs(v) < 1e15) {
        // A whole number prints as its integer (minus zero as "0").
        char buf[32];
        const auto end = std::to_chars(buf, buf + sizeof buf, static_cast<int64_t>(v)).ptr;
        return std::string(buf, end);
    }
    // As printf's "%.*g" writes it, with the fewest digits from 15 that read back the same.
    char buf[64];
    char* end = buf;
    // Tries 15, 16, then 17 significant digits and stops at the first that parses back equal: 0.1
    // stops at 15 as "0.1"; if none matches, the 17-digit text stays.
    for (int prec = 15; prec <= 17; ++prec) {
        end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, prec).ptr;
        double back = 0;
        std::from_chars(buf, end, back);
        if (back == v) break;
    }
    return std::string(buf, end);
}

bool parseInt(std::string_view s, int64_t& out) {
    std::string t = trimmed(s);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), out);
    // The parse must consume the whole trimmed text: "4x" stops at 'x' and fails, and a value
    // beyond int64_t gives an error code and fails too.
    return ec == std::errc() && p == t.data() + t.size();
}

bool parseDouble(std::string_view s, double& out) {
    std::string t = trimmed(s);
    if (t.empty()) return false;
    const char* b = t.data();
    if (*b == '+') ++b;
    // std::from_chars always uses '.' regardless of locale, so "1,5" stops at the comma and fails.
    auto [p, ec] = std::from_chars(b, t.data() + t.size(), out);
    return ec == std::errc() && p == t.data() + t.size();
}

namespace {
// Code points of 0x80..0x9F in Windows-1252 (0 where undefined).
const char16_t kCp1252High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}
}  // namespace

std::string cp1252ToUtf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0xA0) {
            char16_t cp = kCp1252High[c - 0x80];
            // Undefined slots hold 0 and pass through as the code point equal to the byte, which
            // utf8ToCp1252 maps back to the same byte.
            appendUtf8(out, cp ? cp : c);
        } else {
            appendUtf8(out, c);
        }
    }
    return out;
}

std::string utf8ToCp1252(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        char32_t cp;
        int len;
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { out += '?'; ++i; continue; }
        // A sequence cut off by the end of the input yields one '?' and stops, dropping its
        // remaining bytes.
        if (i + len > s.size()) { out += '?'; break; }
        bool ok = true;
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) { ok = false; break; }
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (!ok) { out += '?'; ++i; continue; }
        i += len;
        // ASCII and 0xA0..0xFF share their values with Windows-1252 and are written as single
        // bytes.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) { out += char(cp); continue; }
        char mapped = '?';
        for (int k = 0; k < 32; ++k)
            if (kCp1252High[k] == cp) { mapped = char(0x80 + k); break; }
        // Table entries are all 0 or above 0x9F, so a code point in 0x80..0x9F never matches one
        // and is written back as its own byte.
        if (cp >= 0x80 && cp < 0xA0) mapped = char(cp);  // undefined slots pass through
        out += mapped;
    }
    return out;
}

}  // namespace core
