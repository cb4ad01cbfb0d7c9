/*
 * Converts values between the engine's storage and the program's Value and field types, in both
 * directions. Reading goes through readInto, which looks at how the engine stored a column and,
 * guided by the field type, makes one typed call on a sink. StoreSink appends that call to a
 * RowStore and tallies text bytes; ValueSink builds a single Value. Stored texts pass through
 * fromText, which parses numbers, dates and times and keeps the text where parsing fails. Writing
 * goes through bindValue, which checks a value against its field type and binds it as a whole
 * number, a double or a text in the stored form, throwing SqlError for values it cannot store.
 */
#include "platform/sql/engine_values.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "platform/core/text.h"
#include "platform/sql/engine.h"
#include "platform/sql/errors.h"

namespace sql {
namespace {

using ds::FieldType;

// The day a time-of-day value sits on (serial 0).
const core::Date kTimeBase = core::Date::fromSerial(0);

// Result values are read through the column's value object: one look-up of
// the column instead of one per call.
std::string_view valueText(sqlite3_value* v) {
    // A null pointer from the engine reads as an empty text. The byte count is asked for after the
    // text, so it measures that same UTF-8 text.
    auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return {p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))};
}

// An empty blob can come back as a null pointer; it reads as an empty view.
std::string_view valueBlob(sqlite3_value* v) {
    auto* p = static_cast<const char*>(sqlite3_value_blob(v));
    return {p ? p : "", static_cast<size_t>(sqlite3_value_bytes(v))};
}

// Fails where fewer than two characters remain at `at` or either one is not a digit; "07" at 0
// gives 7.
bool twoDigits(std::string_view s, size_t at, int& out) {
    if (at + 2 > s.size() || !std::isdigit(static_cast<unsigned char>(s[at])) ||
        !std::isdigit(static_cast<unsigned char>(s[at + 1])))
        return false;
    out = (s[at] - '0') * 10 + (s[at + 1] - '0');
    return true;
}

// "hh:mm[:ss[.zzz]]" -> milliseconds of the day, or -1.
int parseTimeOfDay(std::string_view s) {
    // Seconds and milliseconds start at 0, so "hh:mm" alone means the exact minute.
    int h, m, sec = 0, ms = 0;
    if (!twoDigits(s, 0, h) || s.size() < 5 || s[2] != ':' || !twoDigits(s, 3, m)) return -1;
    if (s.size() > 5) {
        if (s[5] != ':' || !twoDigits(s, 6, sec)) return -1;
        if (s.size() > 8) {
            // At most three fraction digits: "hh:mm:ss.zzz" is 12 characters. A bare "." with no
            // digits after it gives 0 ms.
            if (s[8] != '.' || s.size() > 12) return -1;
            // The first fraction digit counts hundreds, so ".5" gives 500, ".05" gives 50 and
            // ".123" gives 123.
            int scale = 100;
            for (size_t i = 9; i < s.size(); ++i, scale /= 10) {
                if (!std::isdigit(static_cast<unsigned char>(s[i]))) return -1;
                ms += (s[i] - '0') * scale;
            }
        }
    }
    // Only the ranges are checked here, so "24:00" or "12:60" give -1.
    if (h > 23 || m > 59 || sec > 59) return -1;
    // For example, "01:02:03.5" gives ((1*60+2)*60+3)*1000+500 = 3723500.
    return ((h * 60 + m) * 60 + sec) * 1000 + ms;
}

// Appends the stored text as the field type wants it; a text that does not
// read as that type is kept as text so nothing is lost.
template <class Sink>
void fromText(std::string_view s, FieldType type, Sink& sink) {
    switch (type) {
        case FieldType::Integer:
        case FieldType::AutoInc: {
            int64_t i;
            if (core::parseInt(s, i)) return sink.i(i);
            break;
        }
        case FieldType::Float:
        case FieldType::Currency: {
            double d;
            if (core::parseDouble(s, d)) return sink.d(d);
            break;
        }
        case FieldType::Boolean:
            if (s.empty()) return sink.null();
            // A non-empty text in a Boolean field always yields a bool through Value's own reading
            // of it, never the text.
            return sink.b(Value(s).toBool());
        case FieldType::Date: {
            if (s.empty()) return sink.null();
            core::Date d = core::parseIsoDate(s);
            if (!d.isNull()) return sink.date(d);
            break;
        }
        case FieldType::DateTime: {
            if (s.empty()) return sink.null();
            core::DateTime dt = core::parseIsoDateTime(s);
            if (!dt.isNull()) return sink.dateTime(dt);
            break;
        }
        case FieldType::Time: {
            if (s.empty()) return sink.null();
            int ms = parseTimeOfDay(s);
            // A time of day is put on the serial-0 day, so all times share one date.
            if (ms >= 0) return sink.dateTime(core::DateTime{kTimeBase, ms});
            break;
        }
        default: break;
    }
    // Reached by field types without a parse and by texts that failed to parse.
    sink.text(s);
}

template <class Sink>
void readInto(sqlite3_stmt* st, int col, FieldType type, Sink& sink) {
    // The value object is fetched once, and both its type and its content are read from it.
    sqlite3_value* value = sqlite3_column_value(st, col);
    switch (sqlite3_value_type(value)) {
        case SQLITE_NULL: return sink.null();
        case SQLITE_INTEGER: {
            int64_t i = sqlite3_value_int64(value);
            switch (type) {
                case FieldType::Float:
                // A stored whole number in a numeric field widens to a double, so 3 reads as 3.0.
                case FieldType::Currency: return sink.d(static_cast<double>(i));
                case FieldType::Boolean: return sink.b(i != 0);
                case FieldType::String:
                case FieldType::Memo:
                // Text fields get the decimal form, so 42 reads as "42".
                case FieldType::Guid: return sink.text(std::to_string(i));
                default: return sink.i(i);
            }
        }
        case SQLITE_FLOAT: {
            double d = sqlite3_value_double(value);
            switch (type) {
                case FieldType::Boolean: return sink.b(d != 0.0);
                case FieldType::String:
                case FieldType::Memo:
                case FieldType::Guid: return sink.text(core::formatNumber(d));
                default: return sink.d(d);
            }
        }
        // A blob always reads as its raw bytes as text, whatever the field type.
        case SQLITE_BLOB: return sink.text(valueBlob(value));
        // Stored texts land here and are read by the field type.
        default: return fromText(valueText(value), type, sink);
    }
}

// Writes each read value into the row store. Only text values add their byte length to the tally,
// when one is given.
struct StoreSink {
    RowStore& out;
    RowTally* tally;
    void null() { out.addNull(); }
    void b(bool v) { out.addBool(v); }
    void i(int64_t v) { out.addInt(v); }
    void d(double v) { out.addDouble(v); }
    void text(std::string_view v) {
        if (tally) tally->add(v.size());
        out.addText(v);
    }
    void date(core::Date v) { out.addDate(v); }
    void dateTime(const core::DateTime& v) { out.addDateTime(v); }
};

// Keeps only the last value read, as a single Value.
struct ValueSink {
    Value v;
    void null() { v = Value(); }
    void b(bool x) { v = Value(x); }
    void i(int64_t x) { v = Value(x); }
    void d(double x) { v = Value(x); }
    void text(std::string_view x) { v = Value(x); }
    void date(core::Date x) { v = Value(x); }
    void dateTime(const core::DateTime& x) { v = Value(x); }
};

// A text or bytes the engine refuses to hold (past its length limit) is said so, never left bound as a null.
void bound(sqlite3_stmt* st, int rc, size_t bytes, const std::string& what) {
    // Any error other than "too big" goes through the engine's own error report. For "too big",
    // the current length limit is read without changing it (-1).
    if (rc == SQLITE_OK) return;
    if (rc == SQLITE_TOOBIG)
        throw SqlError("A value of " + std::to_string(bytes) + " bytes is longer than the database takes now (" +
                       std::to_string(sqlite3_limit(sqlite3_db_handle(st), SQLITE_LIMIT_LENGTH, -1)) +
                       " bytes at most) (field " + what + ")");
    throwEngineError(sqlite3_db_handle(st), rc);
}

void bindText(sqlite3_stmt* st, int index, const std::string& s, const std::string& what,
              sqlite3_destructor_type kept = SQLITE_TRANSIENT) {
    // By default the engine copies the bytes, so `s` need not outlive the statement.
    bound(st, sqlite3_bind_text64(st, index, s.data(), s.size(), kept, SQLITE_UTF8), s.size(), what);
}

void bindBytes(sqlite3_stmt* st, int index, const std::string& s, const std::string& what,
               sqlite3_destructor_type kept = SQLITE_TRANSIENT) {
    bound(st, sqlite3_bind_blob64(st, index, s.data(), s.size(), kept), s.size(), what);
}

// The engine's copy of a bound text or blob, or none where the caller keeps the value.
sqlite3_destructor_type keptBy(Binding binding) {
    // InPlace binds without a copy, so the caller's string must stay alive and unchanged while the
    // statement uses the binding.
    return binding == Binding::InPlace ? SQLITE_STATIC : SQLITE_TRANSIENT;
}

[[noreturn]] void notStorable(const Value& v, const char* kind, const std::string& what) {
    throw SqlError("'" + valueQuote(v) + "' is not " + kind + " (field " + what + ")");
}

// Whether a number rounds to a whole number the engine holds (64 bits).
bool fitsWhole(double d) { return d >= -0x1p63 && d < 0x1p63; }

// The number a value gives a numeric field, where it is a number or a text
// that reads as one; nothing for other values.
std::optional<double> numberOf(const Value& v) {
    if (v.isDouble()) return v.toDouble();
    double d;
    // A string is trimmed before parsing, so " 12.5 " reads as 12.5.
    if (v.isString() && core::parseDouble(core::trimmed(std::get<std::string>(v.variant())), d)) return d;
    return std::nullopt;
}

}  // namespace

// Milliseconds are written only when nonzero: 12:30:00 versus 12:30:00.250.
std::string storedTime(const core::DateTime& dt) {
    char buf[32];
    int ms = dt.msecs % 1000;
    if (ms)
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d.%03d", dt.hour(), dt.minute(), dt.second(), ms);
    else
        std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour(), dt.minute(), dt.second());
    return buf;
}

std::string storedDateTime(const core::DateTime& dt) {
    // A null date-time is stored as an empty text.
    if (dt.isNull()) return {};
    return core::isoDate(dt.date) + " " + storedTime(dt);
}

void bindValue(sqlite3_stmt* st, int index, const Value& v, FieldType type, const std::string& what,
               Binding binding) {
    // Null values are bound as the engine's NULL before any type check, so no field type refuses
    // them.
    if (v.isNull()) {
        sqlite3_bind_null(st, index);
        return;
    }
    // Every form of a date outside its range (its serial number above all) would be wrong.
    if ((v.isDate() || v.isDateTime()) && !core::Date::inRange(v.toDate().days()))
        throw SqlError("A date outside the years 1 to 9999 (day " + std::to_string(v.toDate().days()) +
                       " counted from 1970-01-01) cannot be stored (field " + what + ")");
    switch (type) {
        case FieldType::Integer:
        case FieldType::AutoInc: {
            int64_t i;
            // An integer text is parsed exactly first, so a large whole number is not rounded on
            // its way through a double.
            if (v.isString() && core::parseInt(core::trimmed(std::get<std::string>(v.variant())), i)) {
                sqlite3_bind_int64(st, index, i);
                return;
            }
            // A string that reads as no number is refused, as is any number outside 64 bits.
            // Values that are neither strings nor doubles are converted by toInt without a check.
            const std::optional<double> d = numberOf(v);
            if (v.isString() && !d) notStorable(v, "a whole number", what);
            if (d && !fitsWhole(*d)) notStorable(v, "a whole number this field can hold", what);
            sqlite3_bind_int64(st, index, v.toInt());
            return;
        }
        case FieldType::Float:
        case FieldType::Currency: {
            double d;
            if (v.isString() && !core::parseDouble(core::trimmed(std::get<std::string>(v.variant())), d))
                notStorable(v, "a number", what);
            sqlite3_bind_double(st, index, v.toDouble());
            return;
        }
        // Any value goes through toBool and is stored as 1 or 0.
        case FieldType::Boolean: sqlite3_bind_int(st, index, v.toBool() ? 1 : 0); return;
        case FieldType::Date: {
            core::Date d = v.toDate();
            // A value that gives no date is refused rather than stored as an empty text.
            if (d.isNull()) notStorable(v, "a date", what);
            bindText(st, index, core::isoDate(d), what);
            return;
        }
        case FieldType::DateTime: {
            core::DateTime dt = v.toDateTime();
            if (dt.isNull()) notStorable(v, "a date and time", what);
            bindText(st, index, storedDateTime(dt), what);
            return;
        }
        case FieldType::Time: {
            core::DateTime dt = v.toDateTime();
            if (dt.isNull()) notStorable(v, "a time", what);
            bindText(st, index, storedTime(dt), what);
            return;
        }
        case FieldType::Blob: {
            // A text's bytes are bound where they lie, never copied first.
            if (const auto* bytes = std::get_if<std::string>(&v.variant()))
                return bindBytes(st, index, *bytes, what, keptBy(binding));
            // Other values are converted to text first; the engine copies that temporary.
            return bindBytes(st, index, v.toString(), what);
        }
        default: {
            // Texts keep dates in the stored form, so they compare with date columns.
            if (v.isDate()) return bindText(st, index, core::isoDate(v.toDate()), what);
            if (v.isDateTime()) return bindText(st, index, storedDateTime(v.toDateTime()), what);
            if (const auto* text = std::get_if<std::string>(&v.variant()))
                return bindText(st, index, *text, what, keptBy(binding));
            return bindText(st, index, v.toString(), what);
        }
    }
}

void bindFieldValue(sqlite3_stmt* st, int index, const Value& v, const ds::FieldDef& field, Binding binding) {
    const auto* text = std::get_if<std::string>(&v.variant());
    // A text can have no more characters than bytes, so only one longer in bytes than the limit
    // needs its characters counted. A size of 0 or less sets no limit.
    if (text && field.type == FieldType::String && field.size > 0 && text->size() > static_cast<size_t>(field.size)) {
        // Characters, not bytes: those that do not continue one before.
        const auto starts = [](char c) { return (static_cast<unsigned char>(c) & 0xc0) != 0x80; };
        // "héllo" is 6 bytes but 5 characters: the continuation byte of é is not counted.
        const auto characters = static_cast<size_t>(std::count_if(text->begin(), text->end(), starts));
        if (characters > static_cast<size_t>(field.size))
            throw SqlError("'" + valueQuote(v) + "' is " + std::to_string(characters) +
                           " characters long, more than the " + std::to_string(field.size) +
                           " this field holds (field " + field.name + ")");
    }
    bindValue(st, index, v, field.type, field.name, binding);
}

void readColumn(sqlite3_stmt* st, int col, FieldType type, RowStore& out, RowTally* tally) {
    StoreSink sink{out, tally};
    // The row store receives exactly one entry for the column, whichever sink call readInto makes.
    readInto(st, col, type, sink);
}

Value readColumnValue(sqlite3_stmt* st, int col, FieldType type) {
    ValueSink sink;
    readInto(st, col, type, sink);
    // The value is moved out of the sink, which is not used again.
    return std::move(sink.v);
}

}  // namespace sql
