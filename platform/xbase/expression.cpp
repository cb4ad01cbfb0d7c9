/*
 * The Expression type keeps a parsed node tree in a pimpl, so it moves but cannot be copied; a
 * default-constructed one answers every call with a neutral result (true, a null value, an empty
 * key, width 0). test, evaluate and key each evaluate the root node against the raw record bytes
 * and the memo source, then turn the resulting Val into a boolean, a core::Value or index key
 * bytes. Keys are encoded so that byte order matches value order: texts blank-padded to the tag
 * width, numbers and dates as reordered IEEE bits, and a lone integer field as four bytes.
 */
#include "platform/xbase/expression.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/core/text.h"
#include "platform/xbase/expression_nodes.h"
#include "platform/xbase/expression_parser.h"

namespace xbase {

using namespace expr;

struct Expression::Impl {
    std::string text;
    NodePtr root;
    const MemoSource* memos = nullptr;
    bool intKey = false;  // a lone integer field keys as 4 bytes
};

namespace {

void encodeIntKey(double v, char out[4]) {
    // The clamp keeps the int32 cast in range, fractions truncate toward zero, and flipping the
    // sign bit makes big-endian byte order follow signed order: -1 becomes 0x7FFFFFFF and 0
    // becomes 0x80000000.
    auto u = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0))) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(u >> (24 - 8 * i));
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::compile(std::string_view text, const DbfHeader& layout, const MemoSource* memos) {
    Expression e;
    e.impl_ = std::make_unique<Impl>();
    e.impl_->text = std::string(text);
    e.impl_->root = parseExpression(text, layout);
    e.impl_->memos = memos;
    // dynamic_cast matches only when the whole expression is a single field node, not when the
    // field sits inside a function or operator.
    if (auto* f = dynamic_cast<const FieldNode*>(e.impl_->root.get()))
        e.impl_->intKey = f->f->type == 'I' || f->f->type == '+';
    return e;
}

const std::string& Expression::text() const {
    static const std::string kEmpty;
    return impl_ ? impl_->text : kEmpty;
}

ExprType Expression::type() const { return impl_ ? impl_->root->type : ExprType::Logical; }

int Expression::width() const {
    if (!impl_) return 0;
    switch (impl_->root->type) {
        case ExprType::Character: return impl_->root->width;
        case ExprType::Logical: return 1;
        // Numeric, Date and DateTime keys all use the 8-byte encodeNumberKey form unless the
        // expression is a lone integer field.
        default: return impl_->intKey ? 4 : 8;
    }
}

bool Expression::test(const char* record) const {
    if (!impl_) return true;
    // Non-logical results are not coerced to a truth value; the error always reports position 1.
    if (impl_->root->type != ExprType::Logical)
        throw ExpressionError("The expression '" + impl_->text + "' is not a condition", 1);
    Val v;
    impl_->root->eval(Ctx{record, impl_->memos}, v);
    return v.b;
}

core::Value Expression::evaluate(const char* record) const {
    if (!impl_) return core::Value();
    Val v;
    impl_->root->eval(Ctx{record, impl_->memos}, v);
    switch (v.t) {
        case ExprType::Character: return core::Value(core::cp1252ToUtf8(v.s));
        case ExprType::Numeric: return core::Value(v.n);
        case ExprType::Date: return core::Value(dateOf(v.d));
        // A datetime on day kNoDate becomes the null value; a plain Date goes through dateOf,
        // which gives the empty date instead.
        case ExprType::DateTime: return v.d == kNoDate ? core::Value() : core::Value(core::DateTime{dateOf(v.d), v.ms});
        case ExprType::Logical: return core::Value(v.b);
    }
    return core::Value();
}

void Expression::key(const char* record, std::string& out) const {
    out.clear();
    if (!impl_) return;
    Val v;
    impl_->root->eval(Ctx{record, impl_->memos}, v);
    switch (v.t) {
        case ExprType::Character: {
            // Character keys keep the code page 1252 bytes (evaluate converts to UTF-8, key does
            // not) and are cut or blank-padded to the compiled width, so every key of a tag has
            // the same length: width 5 and "AB" give "AB   ".
            size_t w = static_cast<size_t>(impl_->root->width);
            out.assign(v.s.substr(0, std::min(w, v.s.size())));
            out.resize(w, ' ');
            break;
        }
        case ExprType::Numeric:
            out.resize(impl_->intKey ? 4 : 8);
            if (impl_->intKey) encodeIntKey(v.n, out.data());
            else encodeNumberKey(v.n, out.data());
            break;
        case ExprType::Date:
        case ExprType::DateTime:
            out.resize(8);
            // Dates key as Julian day numbers, days since 1970 plus kJulian1970, and datetimes add
            // the elapsed fraction of the day: 1970-01-01 at noon keys as 2440588.5. The empty
            // date keys as 0.0, below every real date.
            encodeNumberKey(v.d == kNoDate ? 0.0 : double(v.d) + kJulian1970 + (v.t == ExprType::DateTime ? v.ms / 86400000.0 : 0.0),
                            out.data());
            break;
        case ExprType::Logical:
            out.assign(1, v.b ? 'T' : 'F');
            break;
    }
}

void encodeNumberKey(double v, char out[8]) {
    if (v == 0) v = 0;  // -0 sorts as 0
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    // Non-negative values get the sign bit set so they sort above all negatives; negatives are
    // fully inverted so a larger magnitude sorts lower. 1.0 (0x3FF0...) becomes 0xBFF0..., -1.0
    // (0xBFF0...) becomes 0x400F....
    if (v >= 0) bits |= 0x8000000000000000ull;
    else bits = ~bits;
    // Bytes go out most significant first so a plain memcmp of two keys orders them like the
    // numbers.
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (56 - 8 * i));
}

double decodeNumberKey(const char in[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(in[i]);
    // A set top bit marks a value stored as non-negative; a clear one marks an inverted negative,
    // reversing both branches of encodeNumberKey.
    if (bits & 0x8000000000000000ull) bits &= ~0x8000000000000000ull;
    else bits = ~bits;
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

std::string encodeKeyValue(const core::Value& v, ExprType keyType, int width) {
    std::string out;
    switch (keyType) {
        case ExprType::Character: {
            // A date looked up on a character tag becomes its dtos text, so a tag on dtos() of a
            // date field can be searched with a date; a negative width is treated as 0.
            std::string t = v.isDate() ? core::dtosDate(v.toDate()) : core::utf8ToCp1252(v.toString());
            out = t.substr(0, std::min<size_t>(t.size(), size_t(std::max(width, 0))));
            out.resize(size_t(std::max(width, 0)), ' ');
            break;
        }
        case ExprType::Numeric:
            // Width 4 selects the integer form, matching what key() writes for a lone integer
            // field.
            out.resize(width == 4 ? 4 : 8);
            if (width == 4) encodeIntKey(v.toDouble(), out.data());
            else encodeNumberKey(v.toDouble(), out.data());
            break;
        case ExprType::Date:
        case ExprType::DateTime: {
            out.resize(8);
            double jd = 0;
            if (v.isDateTime()) {
                core::DateTime dt = v.toDateTime();
                jd = dt.date.days() + kJulian1970 + dt.msecs / 86400000.0;
            } else {
                core::Date d = v.toDate();
                // A string that core::Value cannot read as a date falls back to
                // core::parseDtosDate; a failure there too keys as 0.0, the empty date.
                if (v.isString() && d.isNull()) d = core::parseDtosDate(v.toString());
                jd = d.isNull() ? 0.0 : double(d.days() + kJulian1970);
            }
            encodeNumberKey(jd, out.data());
            break;
        }
        case ExprType::Logical:
            out.assign(1, v.toBool() ? 'T' : 'F');
            break;
    }
    return out;
}

}  // namespace xbase
