#pragma once
// A field value: null, Boolean, whole number, float, text (also memo and blob
// bytes), date or date-time. Conversions follow what a report expects of a field:
// a null reads as "" / 0 / false / the empty date.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include "platform/core/date.h"

namespace core {

class Value {
public:
    using Variant = std::variant<std::monostate, bool, int64_t, double, std::string, Date, DateTime>;

    Value() = default;
    Value(bool v) : v_(v) {}
    Value(int v) : v_(int64_t{v}) {}
    Value(int64_t v) : v_(v) {}
    Value(double v) : v_(v) {}
    Value(std::string v) : v_(std::move(v)) {}
    Value(std::string_view v) : v_(std::string(v)) {}
    Value(const char* v) : v_(std::string(v)) {}
    Value(Date v) { if (!v.isNull()) v_ = v; }
    Value(DateTime v) { if (!v.isNull()) v_ = v; }

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isBool() const { return std::holds_alternative<bool>(v_); }
    bool isInt() const { return std::holds_alternative<int64_t>(v_); }
    bool isDouble() const { return std::holds_alternative<double>(v_); }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return std::holds_alternative<std::string>(v_); }
    bool isDate() const { return std::holds_alternative<Date>(v_); }
    bool isDateTime() const { return std::holds_alternative<DateTime>(v_); }
    const Variant& variant() const { return v_; }

    // Text: numbers in shortest form, dates in the short date format "MM/DD/yy",
    // Booleans "True"/"False", null "".
    std::string toString() const;
    // Whole number: floats round half to even, texts parse (else 0), true is 1.
    int64_t toInt() const;
    double toDouble() const;
    bool toBool() const;  // texts "T", "TRUE", "Y", "1" (any case) are true
    Date toDate() const;  // texts read as ISO or short dates; numbers as serials
    DateTime toDateTime() const;

    friend bool operator==(const Value&, const Value&) = default;

private:
    Variant v_;
};

// A value read in place: text is a view of bytes the record set holds, so
// reading a field copies nothing. It holds only as long as those bytes (a
// record set's view lasts until it moves or changes). Conversions are
// Value's.
class ValueView {
public:
    using Variant = std::variant<std::monostate, bool, int64_t, double, std::string_view, Date, DateTime>;

    ValueView() = default;
    ValueView(bool v) : v_(v) {}
    ValueView(int64_t v) : v_(v) {}
    ValueView(double v) : v_(v) {}
    ValueView(std::string_view v) : v_(v) {}
    ValueView(Date v) { if (!v.isNull()) v_ = v; }
    ValueView(DateTime v) { if (!v.isNull()) v_ = v; }
    ValueView(const Value& v);  // views v's text; v must outlive the view

    bool isNull() const { return std::holds_alternative<std::monostate>(v_); }
    bool isNumber() const { return std::holds_alternative<int64_t>(v_) || std::holds_alternative<double>(v_); }
    bool isString() const { return std::holds_alternative<std::string_view>(v_); }
    const Variant& variant() const { return v_; }
    // The text of a text value; empty for any other kind.
    std::string_view text() const;

    Value toValue() const;
    std::string toString() const;
    int64_t toInt() const;
    double toDouble() const;
    bool toBool() const;
    Date toDate() const;
    DateTime toDateTime() const;

private:
    Variant v_;
};

// Orders values for sorting: null first, numbers by value, texts ordinally
// (case-sensitive), dates by day; values of different kinds by kind.
int compareValues(const Value& a, const Value& b);

}  // namespace core
