/*
 * Declares the node tree that a compiled xBase expression is evaluated through, along with the
 * value record and text and date helpers the nodes share. Every node carries its static result
 * type, a text width and a source position. It fills a caller-supplied Val by evaluating its
 * children into the same or a local Val. Text results are string_views, and each one stays valid
 * only until the node that produced it runs again. The fast comparison nodes read record bytes
 * directly and skip the general evaluation path.
 */
#pragma once
// The evaluation tree of a compiled xBase expression: values, nodes and the
// helpers they share. Internal to the expression compiler.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/xbase/dbf_util.h"
#include "platform/xbase/expression.h"

namespace xbase::expr {

// Marks an empty date. CompareNode maps it to the smallest int64, so an empty date sorts before
// every real date.
constexpr int32_t kNoDate = std::numeric_limits<int32_t>::min();

// One evaluated value. Texts are views into the record, a constant or a node's buffer.
struct Val {
    // The static type tag. Only the member that matches it carries meaning, and the other members
    // keep stale or default values.
    ExprType t = ExprType::Logical;
    bool b = false;
    double n = 0;
    int32_t d = kNoDate;  // days since 1970-01-01
    // Milliseconds into the day. Only DateTime values use it.
    int32_t ms = 0;
    // May point into a node's mutable buffer, so it is only valid until that node evaluates again.
    std::string_view s;
};

// The record being evaluated. fold and constInt pass null for both members, so nodes that fold as
// constants must never touch rec or memos.
struct Ctx {
    const char* rec;
    const MemoSource* memos;
};

struct Node {
    // Set by the parser and used for type checks before evaluation. eval may leave out.t holding a
    // different tag for unchanged operands, as NegNode does.
    ExprType type = ExprType::Logical;
    int width = 0;  // widest text result
    // 1-based character position in the source text, reported in ExpressionError messages.
    int pos = 1;
    virtual ~Node() = default;
    virtual void eval(const Ctx& c, Val& out) const = 0;
    virtual bool isConst() const { return false; }
};
using NodePtr = std::unique_ptr<Node>;

// Text helpers (code page 1252 bytes) and date helpers.
inline std::string_view rtrimView(std::string_view s) {
    // Trailing blanks and NUL bytes both count as padding, so "AB \0" becomes "AB".
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return s.substr(0, n);
}
unsigned char upperByte(unsigned char c);
unsigned char lowerByte(unsigned char c);
std::string_view ltrimView(std::string_view s);
int compareText(std::string_view a, std::string_view b);
bool equalText(std::string_view a, std::string_view b);
std::string dtocText(int32_t days);
int32_t ctodDays(std::string_view s);
std::string strText(double v, int len, int dec);
double valOf(std::string_view s);
core::Date dateOf(int32_t days);

// The stored "yyyymmdd" of a D field, or eight blanks when it holds no date.
inline std::string_view dateFieldText(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr uint64_t k0 = 0x3030303030303030ull, kHigh = 0x8080808080808080ull;
    bool digits = (((x - k0) | (x + 0x4646464646464646ull)) & kHigh) == 0;  // every byte '0'..'9'
    // A field of all '0' digits also yields blanks, so it reads the same as an empty field.
    return digits && x != k0 ? std::string_view(p, 8) : std::string_view("        ");
}

// Orders two 8-byte texts as memcmp does.
inline int compare8(const char* a, const char* b) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    // Byte swapping on a little-endian host puts the first byte in the highest position. Unsigned
    // integer order then matches byte-by-byte unsigned order, as memcmp uses.
    x = __builtin_bswap64(x);
    y = __builtin_bswap64(y);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Holds a literal or a folded result. A text value lives in storage, which is why eval re-points
// out.s to it each time.
struct ConstNode : Node {
    Val v;
    std::string storage;
    bool isConst() const override { return true; }
    void eval(const Ctx&, Val& out) const override {
        out = v;
        if (type == ExprType::Character) out.s = storage;
    }
};

NodePtr makeConst(const Val& v, int pos);

// Decodes one field of the raw record at f->offset according to the field's dbf type letter. h is
// kept but not read here.
struct FieldNode : Node {
    const DbfField* f = nullptr;
    const DbfHeader* h = nullptr;
    mutable std::string buf;
    void eval(const Ctx& c, Val& out) const override {
        const char* p = c.rec + f->offset;
        out.t = type;
        switch (f->type) {
            case 'C': case 'V':
                out.s = std::string_view(p, f->length);
                break;
            // Numeric text is right-justified with blanks. Leading blanks and trailing blanks or
            // NULs are trimmed, so "  12.50" gives 12.5 and an all-blank field gives 0.
            case 'N': case 'F': {
                const char* b = p;
                const char* e = p + f->length;
                while (b < e && *b == ' ') ++b;
                while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
                // std::from_chars rejects a leading '+', so it is skipped here. A parse error
                // leaves the value at 0.
                if (b < e && *b == '+') ++b;
                out.n = 0;
                if (b < e) {
                    double d = 0;
                    auto r = std::from_chars(b, e, d);
                    if (r.ec == std::errc()) out.n = d;
                }
                break;
            }
            case 'I': case '+':
                // A little-endian 32-bit value read as signed.
                out.n = int32_t(getLE32(reinterpret_cast<const unsigned char*>(p)));
                break;
            case 'B': case 'O': {
                double d;
                std::memcpy(&d, p, 8);
                out.n = d;
                break;
            }
            case 'Y': {
                int64_t v;
                std::memcpy(&v, p, 8);
                // Currency is a 64-bit integer scaled by 10000, so a stored 125000 reads as 12.5.
                out.n = double(v) / 10000.0;
                break;
            }
            case 'D': {
                core::Date d = parseDateBytes(p);
                out.d = d.isNull() ? kNoDate : d.days();
                break;
            }
            case 'T': case '@': {
                auto* u = reinterpret_cast<const unsigned char*>(p);
                auto jd = int32_t(getLE32(u));
                // The first 4 bytes hold a day number offset by kJulian1970, and the next 4 hold
                // milliseconds. A day number of zero or below means no value.
                out.d = jd <= 0 ? kNoDate : jd - kJulian1970;
                out.ms = jd <= 0 ? 0 : int32_t(getLE32(u + 4));
                break;
            }
            case 'L':
                // Only T, t, Y and y are true. A blank or any other byte reads as false.
                out.b = *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y';
                break;
            default:  // memo
                // Memo text is copied into buf, so out.s stays valid until the next eval. Without
                // a memo source the text is empty.
                buf = c.memos ? c.memos->memoText(*f, c.rec) : std::string();
                out.s = buf;
                break;
        }
    }
};

struct NotNode : Node {
    NodePtr a;
    void eval(const Ctx& c, Val& out) const override {
        a->eval(c, out);
        out.b = !out.b;
        out.t = ExprType::Logical;
    }
};

struct NegNode : Node {
    NodePtr a;
    void eval(const Ctx& c, Val& out) const override {
        a->eval(c, out);
        // The type tag is left as the operand set it. The parser only builds this node over
        // numerics.
        out.n = -out.n;
    }
};

// The result is whichever operand was evaluated last. For .and. a false left side stops
// evaluation. For .or. a true left side stops it, so b is never run.
struct AndOrNode : Node {
    bool isAnd = true;
    NodePtr a, b;
    void eval(const Ctx& c, Val& out) const override {
        a->eval(c, out);
        if (out.b != isAnd) return;  // short cut
        b->eval(c, out);
    }
};

struct ArithNode : Node {
    char op = '+';
    NodePtr a, b;
    void eval(const Ctx& c, Val& out) const override {
        Val r;
        a->eval(c, out);
        b->eval(c, r);
        switch (op) {
            case '+': out.n += r.n; break;
            case '-': out.n -= r.n; break;
            case '*': out.n *= r.n; break;
            // Division by zero yields 0 rather than infinity or NaN.
            case '/': out.n = r.n == 0 ? 0 : out.n / r.n; break;
            // fmod keeps the sign of the left side, so -7 % 3 gives -1. A zero divisor gives 0.
            case '%': out.n = r.n == 0 ? 0 : std::fmod(out.n, r.n); break;
            case '^': out.n = std::pow(out.n, r.n); break;
            default: break;
        }
        // Set after the switch because out still carries the left operand's tag.
        out.t = ExprType::Numeric;
    }
};

// Texts: + joins; - joins with the left side's trailing blanks moved to the end.
struct ConcatNode : Node {
    bool moveBlanks = false;
    NodePtr a, b;
    mutable std::string buf;
    void eval(const Ctx& c, Val& out) const override {
        Val r;
        a->eval(c, out);
        // The left text is copied before the right side runs, so the result does not depend on the
        // left view staying valid.
        buf.assign(out.s);
        b->eval(c, r);
        // With '-', "AB  " - "CD" gives "ABCD  ". The total length always matches plain joining.
        if (moveBlanks) {
            size_t kept = rtrimView(buf).size();
            size_t blanks = buf.size() - kept;
            buf.resize(kept);
            buf.append(r.s);
            buf.append(blanks, ' ');
        } else {
            buf.append(r.s);
        }
        out.t = ExprType::Character;
        out.s = buf;
    }
};

struct DateArithNode : Node {
    // The parser picks the kind from the operand types. Numbers count as days for dates and as
    // seconds for date-times when the date is on the left.
    enum Kind { DatePlusNum, NumPlusDate, DateMinusNum, DateMinusDate } kind = DatePlusNum;
    NodePtr a, b;
    void eval(const Ctx& c, Val& out) const override {
        Val l, r;
        a->eval(c, l);
        b->eval(c, r);
        out = Val{};
        switch (kind) {
            case DatePlusNum:
            case DateMinusNum: {
                out.t = l.t;
                out.ms = l.ms;
                if (l.d == kNoDate) { out.d = kNoDate; break; }
                double delta = kind == DatePlusNum ? r.n : -r.n;
                // The sum is worked in seconds and split back into days and milliseconds with
                // floor. Day 10 at midnight minus 1 second gives day 9 with ms 86399000.
                if (l.t == ExprType::DateTime) {  // seconds
                    double total = double(l.d) * 86400.0 + l.ms / 1000.0 + delta;
                    double days = std::floor(total / 86400.0);
                    out.d = int32_t(days);
                    out.ms = int32_t(std::llround((total - days * 86400.0) * 1000.0));
                } else {
                    // Fractions are floored, so +2.7 adds 2 days and -1.5 (date minus 1.5)
                    // subtracts 2.
                    out.d = l.d + int32_t(std::floor(delta));
                }
                break;
            }
            case NumPlusDate:
                out.t = r.t;
                out.ms = r.ms;
                // The number is always taken as whole days here, including when the date side is a
                // date-time.
                out.d = r.d == kNoDate ? kNoDate : r.d + int32_t(std::floor(l.n));
                break;
            case DateMinusDate:
                out.t = ExprType::Numeric;
                // An empty date on either side gives 0. With a date-time on the left the
                // difference is in seconds, otherwise in days.
                if (l.d == kNoDate || r.d == kNoDate) out.n = 0;
                else if (l.t == ExprType::DateTime)
                    out.n = (double(l.d - r.d) * 86400000.0 + (l.ms - r.ms)) / 1000.0;
                else out.n = double(l.d - r.d);
                break;
        }
    }
};

enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge, Contains };

inline bool cmpResult(CmpOp op, int c) {
    switch (op) {
        case CmpOp::Eq: return c == 0;
        case CmpOp::Ne: return c != 0;
        case CmpOp::Lt: return c < 0;
        case CmpOp::Le: return c <= 0;
        case CmpOp::Gt: return c > 0;
        case CmpOp::Ge: return c >= 0;
        // Contains is never decided from an ordering. CompareNode tests it separately.
        case CmpOp::Contains: return false;
    }
    return false;
}

struct CompareNode : Node {
    CmpOp op = CmpOp::Eq;
    ExprType operands = ExprType::Character;
    NodePtr a, b;
    void eval(const Ctx& c, Val& out) const override {
        Val l, r;
        a->eval(c, l);
        b->eval(c, r);
        bool res = false;
        // operands holds the type chosen by the parser. Mixed Date and DateTime pairs arrive here
        // as Date.
        switch (operands) {
            case ExprType::Character:
                if (op == CmpOp::Contains) {
                    // The left side is the text searched for and the right side the text searched
                    // in, so "b" $ "abc" is true.
                    std::string_view needle = l.s;
                    res = !needle.empty() && r.s.find(needle) != std::string_view::npos;  // "" is in nothing
                } else if (op == CmpOp::Eq || op == CmpOp::Ne) {
                    res = equalText(l.s, r.s) == (op == CmpOp::Eq);
                } else {
                    res = cmpResult(op, compareText(l.s, r.s));
                }
                break;
            case ExprType::Numeric:
                res = cmpResult(op, l.n < r.n ? -1 : l.n > r.n ? 1 : 0);
                break;
            case ExprType::Date:
            case ExprType::DateTime: {
                // The empty date sorts before every date.
                int64_t x = l.d == kNoDate ? std::numeric_limits<int64_t>::min() : int64_t(l.d) * 86400000 + (l.t == ExprType::DateTime ? l.ms : 0);
                // Both sides become milliseconds, and the ms of a plain Date side is ignored. A
                // date and a date-time at midnight of the same day compare equal.
                int64_t y = r.d == kNoDate ? std::numeric_limits<int64_t>::min() : int64_t(r.d) * 86400000 + (r.t == ExprType::DateTime ? r.ms : 0);
                res = cmpResult(op, x < y ? -1 : x > y ? 1 : 0);
                break;
            }
            case ExprType::Logical:
                // false orders before true. The parser allows only = and <> on logicals.
                res = cmpResult(op, int(l.b) - int(r.b));
                break;
        }
        out = Val{};
        out.t = ExprType::Logical;
        out.b = res;
    }
};

enum class Fn {
    Dtos, Ctod, Dtoc, Stod, Upper, Lower, Trim, Alltrim, Ltrim, Left, Right, Substr, Str, Val, Len,
    Empty, Year, Month, Day, Date, Iif, Deleted, Space, Padl, Padr, Padc, Replicate, At, Abs, Int,
    Round, Max, Min, Chr, Asc, Dow, Ttod
};

struct FnInfo {
    const char* name;
    Fn fn;
    // parseCall rejects calls whose argument count falls outside this range.
    int minArgs, maxArgs;
};

const FnInfo* findFunction(const std::string& upperName);

struct FuncNode : Node {
    Fn fn = Fn::Dtos;
    std::vector<NodePtr> args;
    mutable std::string buf;
    const DbfField* dateField = nullptr;  // dtos() of a D field reads its stored digits

    void arg(const Ctx& c, size_t i, Val& v) const { args[i]->eval(c, v); }

    // The result text lives in buf, so it stays valid until this node evaluates again.
    void setText(Val& out) const {
        out.t = ExprType::Character;
        out.s = buf;
    }

    void eval(const Ctx& c, Val& out) const override;
};

// A character field (or dtos() of a date field) compared with a constant text:
// the filters the reports build, evaluated without the general machinery.
struct FieldConstCompareNode : Node {
    // Byte offset and length of the field inside the record. For date fields the length is not
    // used, because dateFieldText always reads 8 bytes.
    uint32_t offset = 0, length = 0;
    bool isDate = false;
    bool swapped = false;  // the constant stands on the left
    CmpOp op = CmpOp::Eq;
    std::string constant;
    // The constant with its trailing padding removed, used by = and <>.
    std::string trimmedConstant;

    bool test(const char* rec) const {
        std::string_view field = isDate ? dateFieldText(rec + offset) : std::string_view(rec + offset, length);
        if (op == CmpOp::Eq || op == CmpOp::Ne) {
            // Equality ignores trailing padding on both sides, so a field "AB  " equals "AB"
            // exactly, byte for byte, with no further folding.
            std::string_view f = rtrimView(field);
            bool eq = f.size() == trimmedConstant.size() && std::memcmp(f.data(), trimmedConstant.data(), f.size()) == 0;
            return eq == (op == CmpOp::Eq);
        }
        int cmp;
        // An 8-byte pair, the usual case for dtos() filters, uses the word compare. Equal lengths
        // use memcmp. Other lengths fall back to compareText.
        if (constant.size() == 8 && field.size() == 8) {
            cmp = compare8(field.data(), constant.data());
        } else if (constant.size() == field.size()) {
            cmp = std::memcmp(field.data(), constant.data(), field.size());
            cmp = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
        } else {
            cmp = compareText(field, constant);
        }
        // When the constant stands on the left, the order is reversed. "X" < field is true when
        // cmp is positive, since Lt on -cmp then holds.
        return cmpResult(op, swapped ? -cmp : cmp);
    }

    void eval(const Ctx& c, Val& out) const override {
        out.t = ExprType::Logical;
        out.b = test(c.rec);
    }
};

// Several such comparisons joined by .and., tested in one loop.
struct AndChainNode : Node {
    std::vector<std::unique_ptr<FieldConstCompareNode>> parts;
    void eval(const Ctx& c, Val& out) const override {
        out.t = ExprType::Logical;
        for (const auto& p : parts) {
            // Stops at the first comparison that fails. The parts are tested in the order they
            // were joined.
            if (!p->test(c.rec)) {
                out.b = false;
                return;
            }
        }
        out.b = true;
    }
};

// Joins two conditions into one AndChainNode when both are simple comparisons.
NodePtr joinAndChain(NodePtr& l, NodePtr& r);
// The fast node for a text field (or dtos() of a date field) compared with a
// constant; null when the comparison is of another shape.
NodePtr fastCompare(CmpOp op, const Node& a, const Node& b, int pos);

}  // namespace xbase::expr
