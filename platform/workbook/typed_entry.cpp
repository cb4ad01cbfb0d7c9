/*
 * Turns the text typed into a cell into a TypedEntry. interpretTypedText tries, in order, a
 * leading apostrophe, readNumber, readDate and TRUE/FALSE, and keeps the untouched text when none
 * match. readNumber and readDate each walk a Reader cursor and succeed only when it reaches the
 * end of the trimmed text; both may also pick a numberFormat that mirrors how the value was typed.
 * Dates go through spreadsheetSerial, whose -1 turns the text down as a date.
 */
#include "platform/workbook/typed_entry.h"

#include <cctype>
#include <charconv>
#include <optional>

#include "platform/core/date.h"
#include "platform/core/text.h"

namespace wb {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Cursor over the text being read.
struct Reader {
    std::string_view s;
    size_t i = 0;

    bool done() const { return i >= s.size(); }
    char peek() const { return done() ? '\0' : s[i]; }
    bool eat(char c) {
        if (peek() != c) return false;
        ++i;
        return true;
    }
    // Up to maxDigits digits; the count read goes to `count`.
    std::optional<int> number(int maxDigits, int& count) {
        int v = 0;
        count = 0;
        while (!done() && isDigit(s[i]) && count < maxDigits) {
            v = v * 10 + (s[i++] - '0');
            ++count;
        }
        // Reading stops after maxDigits, so a further digit means the field is too long and the
        // whole number fails: with maxDigits 2, "123/" gives nullopt rather than 12.
        if (count == 0 || (!done() && isDigit(s[i]))) return std::nullopt;
        return v;
    }
};

// Digits with optional thousands groups, decimals and exponent, as "1,234.50" or "1.5E3".
struct NumberBody {
    double value = 0;
    bool grouped = false, decimals = false, exponent = false;
};

std::optional<NumberBody> readNumberBody(Reader& r) {
    NumberBody body;
    std::string plain;
    size_t lead = 0;
    while (!r.done() && isDigit(r.peek())) plain += r.s[r.i++], ++lead;
    // Groups are taken only after one to three leading digits; lead does not change across groups,
    // so "1,234,567" loops twice, while "1234,567" skips the loop and fails at the comma check
    // below.
    while (lead >= 1 && lead <= 3 && r.peek() == ',') {
        // A thousands group is a comma and exactly three digits.
        if (r.i + 3 >= r.s.size()) return std::nullopt;
        for (size_t k = 1; k <= 3; ++k)
            if (!isDigit(r.s[r.i + k])) return std::nullopt;
        // A fourth digit after the comma, as in "1,2345", rejects the text.
        if (r.i + 4 < r.s.size() && isDigit(r.s[r.i + 4])) return std::nullopt;
        plain.append(r.s.substr(r.i + 1, 3));
        r.i += 4;
        body.grouped = true;
    }
    // A comma left here, as in "12,34" or ",5", cannot start a thousands group.
    if (r.peek() == ',') return std::nullopt;
    if (r.eat('.')) {
        plain += '.';
        while (!r.done() && isDigit(r.peek())) plain += r.s[r.i++], body.decimals = true;
        // "5." keeps its lead digits, but a lone "." has digits on neither side.
        if (!body.decimals && lead == 0) return std::nullopt;
    }
    if (lead == 0 && !body.decimals) return std::nullopt;
    // An exponent is read only on ungrouped numbers, so "1,234E2" stops at the E and then fails
    // the end check in readNumber.
    if ((r.peek() == 'e' || r.peek() == 'E') && !body.grouped) {
        plain += 'e';
        ++r.i;
        if (r.peek() == '+' || r.peek() == '-') plain += r.s[r.i++];
        int digits = 0;
        while (!r.done() && isDigit(r.peek())) plain += r.s[r.i++], ++digits;
        if (digits == 0) return std::nullopt;
        body.exponent = true;
    }
    // plain holds the digits without commas, so from_chars sees "1234.50" for "1,234.50"; an
    // out-of-range value or unread characters fail here.
    const auto [end, ec] = std::from_chars(plain.data(), plain.data() + plain.size(), body.value);
    if (ec != std::errc() || end != plain.data() + plain.size()) return std::nullopt;
    return body;
}

// [-|+] [$] body [%], or ( [$] body [%] ) for a negative amount.
std::optional<TypedEntry> readNumber(std::string_view s) {
    Reader r{s};
    bool negative = false, parens = false;
    // An opening parenthesis marks the amount negative and requires the closing one after the
    // optional percent sign.
    if (r.eat('(')) parens = negative = true;
    else if (r.eat('-')) negative = true;
    else r.eat('+');
    const bool currency = r.eat('$');
    if (!currency && !parens && r.peek() == '$') return std::nullopt;
    // Only a bare "$" lets a minus follow it: "$-5" is -5, while "-$-5" and "($-5)" fail in
    // readNumberBody, which sees the minus with no digits before it.
    if (currency && !parens && !negative && r.peek() == '-') negative = r.eat('-');
    auto body = readNumberBody(r);
    if (!body) return std::nullopt;
    const bool percent = r.eat('%');
    if (parens && !r.eat(')')) return std::nullopt;
    if (!r.done()) return std::nullopt;

    TypedEntry e;
    e.kind = TypedEntry::Kind::Number;
    // The percent division comes after the sign: "-12.5%" gives -0.125.
    e.number = (negative ? -body->value : body->value) / (percent ? 100.0 : 1.0);
    // Any typed decimals give exactly two places in the format, so "1,234.5" gets "#,##0.00".
    const std::string places = body->decimals ? ".00" : "";
    if (body->exponent) e.numberFormat = "0.00E+00";
    else if (percent) e.numberFormat = "0" + places + "%";
    else if (currency) {
        e.numberFormat = "$#,##0" + places;
        // Parentheses add a section for negatives: "($1,234.50)" gets "$#,##0.00_);($#,##0.00)". A
        // plain "42" leaves numberFormat empty.
        if (parens) e.numberFormat += "_);($#,##0" + places + ")";
    } else if (body->grouped) e.numberFormat = "#,##0" + places;
    return e;
}

// M/D/Y with a year of 1, 2 or 4 digits, optionally followed by h:mm[:ss] [AM|PM].
std::optional<TypedEntry> readDate(std::string_view s) {
    Reader r{s};
    int mDigits, dDigits, yDigits;
    const auto month = r.number(2, mDigits);
    if (!month || !r.eat('/')) return std::nullopt;
    const auto day = r.number(2, dDigits);
    if (!day || !r.eat('/')) return std::nullopt;
    auto year = r.number(4, yDigits);
    // A three-digit year is refused; one or two digits map below 30 to the 2000s and from 30 to
    // the 1900s, so "3/7/24" is 2024 and "1/1/30" is 1930.
    if (!year || yDigits == 3) return std::nullopt;
    if (yDigits <= 2) *year += *year < 30 ? 2000 : 1900;
    const double serial = spreadsheetSerial(*year, *month, *day);
    // Month and day are checked only by spreadsheetSerial; its -1, which also covers a four-digit
    // year before 1900, makes the text fall back to the next reading.
    if (serial < 0) return std::nullopt;

    TypedEntry e;
    e.kind = TypedEntry::Kind::Number;
    e.number = serial;
    // The format echoes the typed widths: "03/7/2024" gives "mm/d/yyyy".
    e.numberFormat = std::string(mDigits == 2 ? "mm" : "m") + "/" + (dDigits == 2 ? "dd" : "d") + "/" +
                     (yDigits == 4 ? "yyyy" : "yy");
    if (r.done()) return e;

    // Anything after the date must begin with at least one space and then a time.
    if (!r.eat(' ')) return std::nullopt;
    while (r.eat(' ')) {}
    int hDigits, minDigits, sDigits = 0;
    auto hour = r.number(2, hDigits);
    if (!hour || !r.eat(':')) return std::nullopt;
    const auto minute = r.number(2, minDigits);
    // Minutes and seconds need exactly two digits; the hour takes one or two and is bounded only
    // after AM/PM is handled.
    if (!minute || minDigits != 2 || *minute > 59) return std::nullopt;
    int second = 0;
    if (r.eat(':')) {
        const auto sec = r.number(2, sDigits);
        if (!sec || sDigits != 2 || *sec > 59) return std::nullopt;
        second = *sec;
    }
    while (r.eat(' ')) {}
    bool ampm = false;
    if (!r.done()) {
        const std::string rest = core::toUpper(s.substr(r.i));
        // The suffix is matched ignoring case and requires an hour from 1 to 12; 12 AM becomes 0
        // and 1 PM becomes 13.
        if ((rest != "AM" && rest != "PM") || *hour < 1 || *hour > 12) return std::nullopt;
        ampm = true;
        *hour = *hour % 12 + (rest == "PM" ? 12 : 0);
    }
    if (*hour > 23) return std::nullopt;
    // The time adds a fraction of a day: "3/7/2024 1:05 PM" adds (13*3600 + 5*60)/86400, about
    // 0.545, and its format gains " h:mm AM/PM".
    e.number += (*hour * 3600 + *minute * 60 + second) / 86400.0;
    e.numberFormat += std::string(hDigits == 2 ? " hh" : " h") + ":mm" + (sDigits ? ":ss" : "") +
                      (ampm ? " AM/PM" : "");
    return e;
}

}  // namespace

double spreadsheetSerial(int year, int month, int day) {
    // Years outside 1900 to 9999 are refused before any date is built.
    if (year < 1900 || year > 9999) return -1;
    const auto date = core::Date::tryFromYmd(year, month, day);
    if (!date) {
        // The spreadsheet counts a 29 February 1900 that never was (serial 60).
        return (year == 1900 && month == 2 && day == 29) ? 60 : -1;
    }
    const double serial = date->serial();
    // Core serials below 61 drop by one, leaving 60 free for the phantom day; from 61 on, both
    // counts agree.
    return serial < 61 ? serial - 1 : serial;
}

TypedEntry interpretTypedText(std::string_view text) {
    TypedEntry e;
    // An apostrophe keeps everything after it as text, spaces included, with no reading as a
    // number, date or Boolean.
    if (!text.empty() && text.front() == '\'') {
        e.text = text.substr(1);
        return e;
    }
    // Spaces are trimmed only for matching; text that stays text keeps them, and text made only of
    // spaces stays as typed.
    std::string_view t = text;
    while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    while (!t.empty() && t.back() == ' ') t.remove_suffix(1);
    if (!t.empty()) {
        // Numbers are tried before dates, so "1/2/2024" reaches readDate only because the slash
        // stops readNumber.
        if (auto n = readNumber(t)) return *n;
        if (auto d = readDate(t)) return *d;
        if (core::equalsNoCase(t, "TRUE") || core::equalsNoCase(t, "FALSE")) {
            e.kind = TypedEntry::Kind::Boolean;
            e.number = core::equalsNoCase(t, "TRUE") ? 1 : 0;
            return e;
        }
    }
    e.text = text;
    return e;
}

}  // namespace wb
