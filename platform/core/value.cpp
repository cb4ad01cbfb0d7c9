/*
 * Field-value conversions, each written once as a template visitor over a variant and shared by
 * Value, which owns its text, and ValueView, whose text is a view; owned text reaches the same
 * string_view case. A ValueView made from a Value views that Value's text, and toValue copies it
 * back. compareValues builds the sort order from the kind checks and conversions.
 */
#include "platform/core/value.h"

#include <cmath>
#include <type_traits>

#include "platform/core/text.h"

namespace core {
namespace {
// Merges several lambdas into one visitor whose call operator overloads them all; the guide below
// deduces its type from the lambdas.
template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;

// One set of conversions for owned and viewed values: texts arrive as views.
template <class Variant>
std::string toStringOf(const Variant& v) {
    return std::visit(overloaded{
                          [](std::monostate) { return std::string(); },
                          [](bool b) { return std::string(b ? "True" : "False"); },
                          [](int64_t i) { return std::to_string(i); },
                          [](double d) { return formatNumber(d); },
                          [](std::string_view s) { return std::string(s); },
                          [](Date d) { return shortDate(d); },
                          [](const DateTime& dt) { return shortDateTime(dt); },
                      },
                      v);
}

template <class Variant>
int64_t toIntOf(const Variant& v) {
    // Doubles round half to even; a text is read first as a whole number, then as a number rounded
    // half to even ("2.5" gives 2), and otherwise gives 0; dates give their serial.
    return std::visit(overloaded{
                          [](std::monostate) -> int64_t { return 0; },
                          [](bool b) -> int64_t { return b ? 1 : 0; },
                          [](int64_t i) { return i; },
                          [](double d) { return roundHalfEven(d); },
                          [](std::string_view s) -> int64_t {
                              int64_t i;
                              if (parseInt(s, i)) return i;
                              double d;
                              return parseDouble(s, d) ? roundHalfEven(d) : 0;
                          },
                          [](Date d) -> int64_t { return d.serial(); },
                          [](const DateTime& dt) -> int64_t { return dt.date.serial(); },
                      },
                      v);
}

template <class Variant>
double toDoubleOf(const Variant& v) {
    return std::visit(overloaded{
                          [](std::monostate) { return 0.0; },
                          [](bool b) { return b ? 1.0 : 0.0; },
                          [](int64_t i) { return double(i); },
                          [](double d) { return d; },
                          [](std::string_view s) {
                              double d;
                              // Text that does not parse as a number reads as 0.0, so "x" and ""
                              // both give 0.
                              return parseDouble(s, d) ? d : 0.0;
                          },
                          [](Date d) { return double(d.serial()); },
                          [](const DateTime& dt) { return dt.serial(); },
                      },
                      v);
}

template <class Variant>
bool toBoolOf(const Variant& v) {
    // Any date is true, since the constructors never store a null date; zero numbers and null are
    // false.
    return std::visit(overloaded{
                          [](std::monostate) { return false; },
                          [](bool b) { return b; },
                          [](int64_t i) { return i != 0; },
                          [](double d) { return d != 0.0; },
                          [](std::string_view s) {
                              // Blanks are trimmed and case is ignored, so " yes " is true; any
                              // other text, "F" included, is false.
                              std::string t = toUpper(trimmed(s));
                              return t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1";
                          },
                          [](Date) { return true; },
                          [](const DateTime&) { return true; },
                      },
                      v);
}

template <class Variant>
DateTime toDateTimeOf(const Variant& v) {
    return std::visit(overloaded{
                          [](std::monostate) { return DateTime{}; },
                          [](bool) { return DateTime{}; },
                          [](int64_t i) { return DateTime{Date::fromSerial(i), 0}; },
                          [](double d) { return DateTime::fromSerial(d); },
                          [](std::string_view s) {
                              // A text is tried as an ISO date-time first, then through
                              // parseDtosDate, then as a short date after trimming; text none of
                              // them reads gives the null date with time 0.
                              DateTime dt = parseIsoDateTime(s);
                              if (!dt.isNull()) return dt;
                              Date d = parseDtosDate(s);
                              if (d.isNull()) d = parseShortDate(trimmed(s));
                              return DateTime{d, 0};
                          },
                          [](Date d) { return DateTime{d, 0}; },
                          [](const DateTime& dt) { return dt; },
                      },
                      v);
}

}  // namespace

std::string Value::toString() const { return toStringOf(v_); }
int64_t Value::toInt() const { return toIntOf(v_); }
double Value::toDouble() const { return toDoubleOf(v_); }
bool Value::toBool() const { return toBoolOf(v_); }
Date Value::toDate() const { return toDateTime().date; }
DateTime Value::toDateTime() const { return toDateTimeOf(v_); }

ValueView::ValueView(const Value& v) {
    std::visit(
        [this](const auto& x) {
            // Only the owned text becomes a view of v's own string; every other alternative is
            // copied as it is.
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::string>) v_ = std::string_view(x);
            else v_ = x;
        },
        v.variant());
}

std::string_view ValueView::text() const {
    const auto* s = std::get_if<std::string_view>(&v_);
    return s ? *s : std::string_view();
}

Value ValueView::toValue() const {
    return std::visit(
        [](const auto& x) {
            // Null is handled apart because Value has no constructor from std::monostate; a text
            // view becomes an owned copy through Value(std::string_view).
            if constexpr (std::is_same_v<std::decay_t<decltype(x)>, std::monostate>) return Value();
            else return Value(x);
        },
        v_);
}

std::string ValueView::toString() const { return toStringOf(v_); }
int64_t ValueView::toInt() const { return toIntOf(v_); }
double ValueView::toDouble() const { return toDoubleOf(v_); }
bool ValueView::toBool() const { return toBoolOf(v_); }
Date ValueView::toDate() const { return toDateTime().date; }
DateTime ValueView::toDateTime() const { return toDateTimeOf(v_); }

int compareValues(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        // Two whole numbers compare as int64_t, keeping exactness that converting to double could
        // lose beyond 2^53; mixed numbers compare as doubles, so 1 sorts before 1.5.
        if (a.isInt() && b.isInt()) {
            int64_t x = a.toInt(), y = b.toInt();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // A Date and a DateTime compare as date-times, the Date at time 0.
    if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime())) {
        DateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    // Other mixes order by variant index: null, Boolean, whole number, float, text, date,
    // date-time.
    size_t ka = a.variant().index(), kb = b.variant().index();
    if (ka != kb) return ka < kb ? -1 : 1;
    if (a.isString()) {
        // Byte-wise compare: "10" sorts before "2" and "B" before "a".
        int c = std::get<std::string>(a.variant()).compare(std::get<std::string>(b.variant()));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.isBool()) return int(a.toBool()) - int(b.toBool());
    // Only null is left, and two nulls are equal.
    return 0;
}

}  // namespace core
