#include "platform/core/value.h"

#include <cmath>

#include "platform/core/text.h"

namespace core {
namespace {
template <class... Ts>
struct overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
overloaded(Ts...) -> overloaded<Ts...>;
}  // namespace

std::string Value::toString() const {
    return std::visit(overloaded{
                          [](std::monostate) { return std::string(); },
                          [](bool b) { return std::string(b ? "True" : "False"); },
                          [](int64_t i) { return std::to_string(i); },
                          [](double d) { return formatNumber(d); },
                          [](const std::string& s) { return s; },
                          [](Date d) { return shortDate(d); },
                          [](const DateTime& dt) { return shortDateTime(dt); },
                      },
                      v_);
}

int64_t Value::toInt() const {
    return std::visit(overloaded{
                          [](std::monostate) -> int64_t { return 0; },
                          [](bool b) -> int64_t { return b ? 1 : 0; },
                          [](int64_t i) { return i; },
                          [](double d) { return roundHalfEven(d); },
                          [](const std::string& s) -> int64_t {
                              int64_t i;
                              if (parseInt(s, i)) return i;
                              double d;
                              return parseDouble(s, d) ? roundHalfEven(d) : 0;
                          },
                          [](Date d) -> int64_t { return d.serial(); },
                          [](const DateTime& dt) -> int64_t { return dt.date.serial(); },
                      },
                      v_);
}

double Value::toDouble() const {
    return std::visit(overloaded{
                          [](std::monostate) { return 0.0; },
                          [](bool b) { return b ? 1.0 : 0.0; },
                          [](int64_t i) { return double(i); },
                          [](double d) { return d; },
                          [](const std::string& s) {
                              double d;
                              return parseDouble(s, d) ? d : 0.0;
                          },
                          [](Date d) { return double(d.serial()); },
                          [](const DateTime& dt) { return dt.serial(); },
                      },
                      v_);
}

bool Value::toBool() const {
    return std::visit(overloaded{
                          [](std::monostate) { return false; },
                          [](bool b) { return b; },
                          [](int64_t i) { return i != 0; },
                          [](double d) { return d != 0.0; },
                          [](const std::string& s) {
                              std::string t = toUpper(trimmed(s));
                              return t == "T" || t == "TRUE" || t == "Y" || t == "YES" || t == "1";
                          },
                          [](Date) { return true; },
                          [](const DateTime&) { return true; },
                      },
                      v_);
}

Date Value::toDate() const { return toDateTime().date; }

DateTime Value::toDateTime() const {
    return std::visit(overloaded{
                          [](std::monostate) { return DateTime{}; },
                          [](bool) { return DateTime{}; },
                          [](int64_t i) { return DateTime{Date::fromSerial(static_cast<int32_t>(i)), 0}; },
                          [](double d) { return DateTime::fromSerial(d); },
                          [](const std::string& s) {
                              DateTime dt = parseIsoDateTime(s);
                              if (!dt.isNull()) return dt;
                              Date d = parseDtosDate(s);
                              if (d.isNull()) d = parseShortDate(trimmed(s));
                              return DateTime{d, 0};
                          },
                          [](Date d) { return DateTime{d, 0}; },
                          [](const DateTime& dt) { return dt; },
                      },
                      v_);
}

int compareValues(const Value& a, const Value& b) {
    if (a.isNumber() && b.isNumber()) {
        if (a.isInt() && b.isInt()) {
            int64_t x = a.toInt(), y = b.toInt();
            return x < y ? -1 : x > y ? 1 : 0;
        }
        double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if ((a.isDate() || a.isDateTime()) && (b.isDate() || b.isDateTime())) {
        DateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    size_t ka = a.variant().index(), kb = b.variant().index();
    if (ka != kb) return ka < kb ? -1 : 1;
    if (a.isString()) {
        int c = std::get<std::string>(a.variant()).compare(std::get<std::string>(b.variant()));
        return c < 0 ? -1 : c > 0 ? 1 : 0;
    }
    if (a.isBool()) return int(a.toBool()) - int(b.toBool());
    return 0;
}

}  // namespace core
