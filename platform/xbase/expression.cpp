#include "platform/xbase/expression.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/xbase/dbf_util.h"

namespace xbase {

namespace {

constexpr int32_t kNoDate = std::numeric_limits<int32_t>::min();

// One evaluated value. Texts are views into the record, a constant or a node's buffer.
struct Val {
    ExprType t = ExprType::Logical;
    bool b = false;
    double n = 0;
    int32_t d = kNoDate;  // days since 1970-01-01
    int32_t ms = 0;
    std::string_view s;
};

struct Ctx {
    const char* rec;
    const MemoSource* memos;
};

struct Node {
    ExprType type = ExprType::Logical;
    int width = 0;  // widest text result
    int pos = 1;
    virtual ~Node() = default;
    virtual void eval(const Ctx& c, Val& out) const = 0;
    virtual bool isConst() const { return false; }
};
using NodePtr = std::unique_ptr<Node>;

// ---------------------------------------------------------------- text helpers

unsigned char upperByte(unsigned char c) {
    if (c >= 'a' && c <= 'z') return static_cast<unsigned char>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<unsigned char>(c - 32);
    switch (c) {
        case 0x9A: return 0x8A;
        case 0x9C: return 0x8C;
        case 0x9E: return 0x8E;
        case 0xFF: return 0x9F;
        default: return c;
    }
}

unsigned char lowerByte(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
    switch (c) {
        case 0x8A: return 0x9A;
        case 0x8C: return 0x9C;
        case 0x8E: return 0x9E;
        case 0x9F: return 0xFF;
        default: return c;
    }
}

std::string_view rtrimView(std::string_view s) {
    size_t n = s.size();
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\0')) --n;
    return s.substr(0, n);
}

std::string_view ltrimView(std::string_view s) {
    size_t b = 0;
    while (b < s.size() && s[b] == ' ') ++b;
    return s.substr(b);
}

// Compares as if the shorter text were padded with blanks (the index key order).
int compareText(std::string_view a, std::string_view b) {
    size_t n = std::min(a.size(), b.size());
    int r = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (r != 0) return r < 0 ? -1 : 1;
    std::string_view rest = a.size() > n ? a.substr(n) : b.substr(n);
    int sign = a.size() > n ? 1 : -1;
    for (char ch : rest) {
        auto u = static_cast<unsigned char>(ch);
        if (u != ' ') return u > ' ' ? sign : -sign;
    }
    return 0;
}

bool equalText(std::string_view a, std::string_view b) {
    a = rtrimView(a);
    b = rtrimView(b);
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size()) == 0);
}

std::string dtocText(int32_t days) {
    if (days == kNoDate) return "  /  /  ";
    return core::shortDate(core::Date::fromDays(days));
}

int32_t ctodDays(std::string_view s) {
    std::string t = core::trimmed(s);
    if (t.empty()) return kNoDate;
    core::Date d = core::parseShortDate(t);
    if (d.isNull()) d = core::parseIsoDate(t);
    return d.isNull() ? kNoDate : d.days();
}

std::string strText(double v, int len, int dec) {
    if (len <= 0) return {};
    if (len > 255) len = 255;
    if (dec < 0) dec = 0;
    if (dec > 0 && dec > len - 2) dec = std::max(0, len - 2);
    char buf[400];
    // xBase rounds halves away from zero.
    double scale = std::pow(10.0, dec);
    double r = std::round(v * scale) / scale;
    if (!std::isfinite(r)) return std::string(size_t(len), '*');
    int n = std::snprintf(buf, sizeof buf, "%*.*f", len, dec, r);
    if (n < 0 || n > len) {
        // Too wide: drop decimals first, then show asterisks.
        n = std::snprintf(buf, sizeof buf, "%*.0f", len, std::round(v));
        if (n < 0 || n > len) return std::string(size_t(len), '*');
    }
    return std::string(buf, size_t(n));
}

double valOf(std::string_view s) {
    s = ltrimView(s);
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    while (i < s.size() && (std::isdigit(static_cast<unsigned char>(s[i])) || s[i] == '.')) ++i;
    std::string_view num = s.substr(0, i);
    if (!num.empty() && num[0] == '+') num.remove_prefix(1);
    double d = 0;
    auto r = std::from_chars(num.data(), num.data() + num.size(), d);
    if (r.ec != std::errc()) return 0;
    return d;
}

core::Date dateOf(int32_t days) { return days == kNoDate ? core::Date() : core::Date::fromDays(days); }

// ---------------------------------------------------------------- leaves

struct ConstNode : Node {
    Val v;
    std::string storage;
    bool isConst() const override { return true; }
    void eval(const Ctx&, Val& out) const override {
        out = v;
        if (type == ExprType::Character) out.s = storage;
    }
};

NodePtr makeConst(const Val& v, int pos) {
    auto n = std::make_unique<ConstNode>();
    n->type = v.t;
    n->v = v;
    n->pos = pos;
    if (v.t == ExprType::Character) {
        n->storage.assign(v.s);
        n->width = static_cast<int>(n->storage.size());
    }
    return n;
}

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
            case 'N': case 'F': {
                const char* b = p;
                const char* e = p + f->length;
                while (b < e && *b == ' ') ++b;
                while (e > b && (e[-1] == ' ' || e[-1] == '\0')) --e;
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
                out.d = jd <= 0 ? kNoDate : jd - kJulian1970;
                out.ms = jd <= 0 ? 0 : int32_t(getLE32(u + 4));
                break;
            }
            case 'L':
                out.b = *p == 'T' || *p == 't' || *p == 'Y' || *p == 'y';
                break;
            default:  // memo
                buf = c.memos ? c.memos->memoText(*f, c.rec) : std::string();
                out.s = buf;
                break;
        }
    }
};

// ---------------------------------------------------------------- operators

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
        out.n = -out.n;
    }
};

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
            case '/': out.n = r.n == 0 ? 0 : out.n / r.n; break;
            case '%': out.n = r.n == 0 ? 0 : std::fmod(out.n, r.n); break;
            case '^': out.n = std::pow(out.n, r.n); break;
            default: break;
        }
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
        buf.assign(out.s);
        b->eval(c, r);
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
                if (l.t == ExprType::DateTime) {  // seconds
                    double total = double(l.d) * 86400.0 + l.ms / 1000.0 + delta;
                    double days = std::floor(total / 86400.0);
                    out.d = int32_t(days);
                    out.ms = int32_t(std::llround((total - days * 86400.0) * 1000.0));
                } else {
                    out.d = l.d + int32_t(std::floor(delta));
                }
                break;
            }
            case NumPlusDate:
                out.t = r.t;
                out.ms = r.ms;
                out.d = r.d == kNoDate ? kNoDate : r.d + int32_t(std::floor(l.n));
                break;
            case DateMinusDate:
                out.t = ExprType::Numeric;
                if (l.d == kNoDate || r.d == kNoDate) out.n = 0;
                else if (l.t == ExprType::DateTime)
                    out.n = (double(l.d - r.d) * 86400000.0 + (l.ms - r.ms)) / 1000.0;
                else out.n = double(l.d - r.d);
                break;
        }
    }
};

enum class CmpOp { Eq, Ne, Lt, Le, Gt, Ge, Contains };

bool cmpResult(CmpOp op, int c) {
    switch (op) {
        case CmpOp::Eq: return c == 0;
        case CmpOp::Ne: return c != 0;
        case CmpOp::Lt: return c < 0;
        case CmpOp::Le: return c <= 0;
        case CmpOp::Gt: return c > 0;
        case CmpOp::Ge: return c >= 0;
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
        switch (operands) {
            case ExprType::Character:
                if (op == CmpOp::Contains) {
                    std::string_view needle = l.s;
                    res = needle.empty() || r.s.find(needle) != std::string_view::npos;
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
                int64_t y = r.d == kNoDate ? std::numeric_limits<int64_t>::min() : int64_t(r.d) * 86400000 + (r.t == ExprType::DateTime ? r.ms : 0);
                res = cmpResult(op, x < y ? -1 : x > y ? 1 : 0);
                break;
            }
            case ExprType::Logical:
                res = cmpResult(op, int(l.b) - int(r.b));
                break;
        }
        out = Val{};
        out.t = ExprType::Logical;
        out.b = res;
    }
};

// ---------------------------------------------------------------- functions

enum class Fn {
    Dtos, Ctod, Dtoc, Stod, Upper, Lower, Trim, Alltrim, Ltrim, Left, Right, Substr, Str, Val, Len,
    Empty, Year, Month, Day, Date, Iif, Deleted, Space, Padl, Padr, Padc, Replicate, At, Abs, Int,
    Round, Max, Min, Chr, Asc, Dow, Ttod, Transform
};

struct FnInfo {
    const char* name;
    Fn fn;
    int minArgs, maxArgs;
};

const FnInfo kFunctions[] = {
    {"DTOS", Fn::Dtos, 1, 1},       {"CTOD", Fn::Ctod, 1, 1},       {"DTOC", Fn::Dtoc, 1, 2},
    {"STOD", Fn::Stod, 1, 1},       {"UPPER", Fn::Upper, 1, 1},     {"LOWER", Fn::Lower, 1, 1},
    {"TRIM", Fn::Trim, 1, 1},       {"RTRIM", Fn::Trim, 1, 1},      {"ALLTRIM", Fn::Alltrim, 1, 1},
    {"LTRIM", Fn::Ltrim, 1, 1},     {"LEFT", Fn::Left, 2, 2},       {"RIGHT", Fn::Right, 2, 2},
    {"SUBSTR", Fn::Substr, 2, 3},   {"STR", Fn::Str, 1, 3},         {"VAL", Fn::Val, 1, 1},
    {"LEN", Fn::Len, 1, 1},         {"EMPTY", Fn::Empty, 1, 1},     {"YEAR", Fn::Year, 1, 1},
    {"MONTH", Fn::Month, 1, 1},     {"DAY", Fn::Day, 1, 1},         {"DATE", Fn::Date, 0, 0},
    {"IIF", Fn::Iif, 3, 3},         {"IF", Fn::Iif, 3, 3},          {"DELETED", Fn::Deleted, 0, 0},
    {"SPACE", Fn::Space, 1, 1},     {"PADL", Fn::Padl, 2, 3},       {"PADR", Fn::Padr, 2, 3},
    {"PADC", Fn::Padc, 2, 3},       {"REPLICATE", Fn::Replicate, 2, 2}, {"AT", Fn::At, 2, 2},
    {"ABS", Fn::Abs, 1, 1},         {"INT", Fn::Int, 1, 1},         {"ROUND", Fn::Round, 2, 2},
    {"MAX", Fn::Max, 2, 2},         {"MIN", Fn::Min, 2, 2},         {"CHR", Fn::Chr, 1, 1},
    {"ASC", Fn::Asc, 1, 1},         {"DOW", Fn::Dow, 1, 1},         {"TTOD", Fn::Ttod, 1, 1},
};

const FnInfo* findFunction(const std::string& upperName) {
    for (const auto& f : kFunctions)
        if (upperName == f.name) return &f;
    // xBase accepts a function name cut to four or more letters.
    if (upperName.size() >= 4) {
        const FnInfo* found = nullptr;
        for (const auto& f : kFunctions) {
            if (std::strncmp(f.name, upperName.c_str(), upperName.size()) == 0) {
                if (found && found->fn != f.fn) return nullptr;
                found = &f;
            }
        }
        return found;
    }
    return nullptr;
}

// The stored "yyyymmdd" of a D field, or eight blanks when it holds no date.
std::string_view dateFieldText(const char* p) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    constexpr uint64_t k0 = 0x3030303030303030ull, kHigh = 0x8080808080808080ull;
    bool digits = (((x - k0) | (x + 0x4646464646464646ull)) & kHigh) == 0;  // every byte '0'..'9'
    return digits && x != k0 ? std::string_view(p, 8) : std::string_view("        ");
}

// Orders two 8-byte texts as memcmp does.
int compare8(const char* a, const char* b) {
    uint64_t x, y;
    std::memcpy(&x, a, 8);
    std::memcpy(&y, b, 8);
    x = __builtin_bswap64(x);
    y = __builtin_bswap64(y);
    return x < y ? -1 : x > y ? 1 : 0;
}

struct FuncNode : Node {
    Fn fn = Fn::Dtos;
    std::vector<NodePtr> args;
    mutable std::string buf;
    const DbfField* dateField = nullptr;  // dtos() of a D field reads its stored digits

    void arg(const Ctx& c, size_t i, Val& v) const { args[i]->eval(c, v); }

    void setText(Val& out) const {
        out.t = ExprType::Character;
        out.s = buf;
    }

    void eval(const Ctx& c, Val& out) const override {
        Val a, b2;
        switch (fn) {
            case Fn::Dtos: {
                if (dateField) {
                    out = Val{};
                    out.t = ExprType::Character;
                    out.s = dateFieldText(c.rec + dateField->offset);
                    return;
                }
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Character;
                if (a.d == kNoDate) { out.s = "        "; return; }
                buf.resize(8);
                writeDateBytes(buf.data(), core::Date::fromDays(a.d));
                out.s = buf;
                return;
            }
            case Fn::Ctod:
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Date;
                out.d = ctodDays(a.s);
                return;
            case Fn::Stod:
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Date;
                if (a.s.size() >= 8) {
                    core::Date d = parseDateBytes(a.s.data());
                    out.d = d.isNull() ? kNoDate : d.days();
                }
                return;
            case Fn::Dtoc:
                arg(c, 0, a);
                if (args.size() > 1) {
                    arg(c, 1, b2);
                    if (b2.n == 1) {
                        buf = a.d == kNoDate ? std::string(8, ' ') : core::dtosDate(core::Date::fromDays(a.d));
                        setText(out);
                        return;
                    }
                }
                buf = dtocText(a.d);
                setText(out);
                return;
            case Fn::Upper:
            case Fn::Lower:
                arg(c, 0, a);
                buf.assign(a.s);
                for (char& ch : buf) {
                    auto u = static_cast<unsigned char>(ch);
                    ch = static_cast<char>(fn == Fn::Upper ? upperByte(u) : lowerByte(u));
                }
                setText(out);
                return;
            case Fn::Trim:
                arg(c, 0, out);
                out.s = rtrimView(out.s);
                return;
            case Fn::Ltrim:
                arg(c, 0, out);
                out.s = ltrimView(out.s);
                return;
            case Fn::Alltrim:
                arg(c, 0, out);
                out.s = ltrimView(rtrimView(out.s));
                return;
            case Fn::Left:
            case Fn::Right: {
                arg(c, 0, out);
                arg(c, 1, b2);
                double n = std::max(0.0, std::floor(b2.n));
                size_t k = n >= double(out.s.size()) ? out.s.size() : size_t(n);
                out.s = fn == Fn::Left ? out.s.substr(0, k) : out.s.substr(out.s.size() - k);
                return;
            }
            case Fn::Substr: {
                arg(c, 0, out);
                arg(c, 1, b2);
                double start = std::floor(b2.n);
                if (start < 1) start = 1;
                if (start > double(out.s.size())) { out.s = {}; return; }
                std::string_view rest = out.s.substr(size_t(start) - 1);
                if (args.size() > 2) {
                    Val l;
                    arg(c, 2, l);
                    double len = std::max(0.0, std::floor(l.n));
                    if (len < double(rest.size())) rest = rest.substr(0, size_t(len));
                }
                out.s = rest;
                return;
            }
            case Fn::Str: {
                arg(c, 0, a);
                int len = 10, dec = 0;
                if (args.size() > 1) { arg(c, 1, b2); len = int(b2.n); }
                if (args.size() > 2) { Val d; arg(c, 2, d); dec = int(d.n); }
                buf = strText(a.n, len, dec);
                setText(out);
                return;
            }
            case Fn::Val:
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Numeric;
                out.n = valOf(a.s);
                return;
            case Fn::Len:
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Numeric;
                out.n = double(a.s.size());
                return;
            case Fn::Empty: {
                arg(c, 0, a);
                bool e = false;
                switch (a.t) {
                    case ExprType::Character: e = rtrimView(ltrimView(a.s)).empty(); break;
                    case ExprType::Numeric: e = a.n == 0; break;
                    case ExprType::Date: case ExprType::DateTime: e = a.d == kNoDate; break;
                    case ExprType::Logical: e = !a.b; break;
                }
                out = Val{};
                out.t = ExprType::Logical;
                out.b = e;
                return;
            }
            case Fn::Year:
            case Fn::Month:
            case Fn::Day:
            case Fn::Dow: {
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Numeric;
                if (a.d == kNoDate) return;
                core::Date d = core::Date::fromDays(a.d);
                out.n = fn == Fn::Year ? d.year() : fn == Fn::Month ? d.month() : fn == Fn::Day ? d.day()
                                                                                : d.dayOfWeek() % 7 + 1;
                return;
            }
            case Fn::Ttod:
                arg(c, 0, out);
                out.t = ExprType::Date;
                out.ms = 0;
                return;
            case Fn::Date:
                out = Val{};
                out.t = ExprType::Date;
                out.d = core::today().days();
                return;
            case Fn::Iif:
                arg(c, 0, a);
                arg(c, a.b ? 1 : 2, out);
                return;
            case Fn::Deleted:
                out = Val{};
                out.t = ExprType::Logical;
                out.b = c.rec[0] == '*';
                return;
            case Fn::Space:
                arg(c, 0, a);
                buf.assign(size_t(std::clamp(a.n, 0.0, 65535.0)), ' ');
                setText(out);
                return;
            case Fn::Padl:
            case Fn::Padr:
            case Fn::Padc: {
                arg(c, 0, a);
                arg(c, 1, b2);
                char fill = ' ';
                if (args.size() > 2) {
                    Val f;
                    arg(c, 2, f);
                    if (!f.s.empty()) fill = f.s[0];
                }
                std::string text;
                if (a.t == ExprType::Character) text.assign(a.s);
                else if (a.t == ExprType::Numeric) text = core::formatNumber(a.n);
                else if (a.t == ExprType::Date || a.t == ExprType::DateTime) text = dtocText(a.d);
                else text = a.b ? "T" : "F";
                size_t w = size_t(std::clamp(b2.n, 0.0, 65535.0));
                if (text.size() >= w) {
                    buf = text.substr(0, w);
                } else {
                    size_t pad = w - text.size();
                    size_t left = fn == Fn::Padl ? pad : fn == Fn::Padr ? 0 : pad / 2;
                    buf.assign(left, fill);
                    buf += text;
                    buf.append(pad - left, fill);
                }
                setText(out);
                return;
            }
            case Fn::Replicate: {
                arg(c, 0, a);
                arg(c, 1, b2);
                size_t times = size_t(std::clamp(b2.n, 0.0, 65535.0));
                buf.clear();
                for (size_t i = 0; i < times && buf.size() < 65535; ++i) buf.append(a.s);
                setText(out);
                return;
            }
            case Fn::At: {
                arg(c, 0, a);
                std::string needle(a.s);
                arg(c, 1, b2);
                auto p = needle.empty() ? std::string_view::npos : b2.s.find(needle);
                out = Val{};
                out.t = ExprType::Numeric;
                out.n = p == std::string_view::npos ? 0 : double(p + 1);
                return;
            }
            case Fn::Abs:
            case Fn::Int:
                arg(c, 0, out);
                out.n = fn == Fn::Abs ? std::fabs(out.n) : std::trunc(out.n);
                return;
            case Fn::Round: {
                arg(c, 0, out);
                arg(c, 1, b2);
                double scale = std::pow(10.0, std::floor(b2.n));
                out.n = std::round(out.n * scale) / scale;
                return;
            }
            case Fn::Max:
            case Fn::Min: {
                arg(c, 0, out);
                arg(c, 1, b2);
                bool takeSecond = false;
                switch (out.t) {
                    case ExprType::Numeric: takeSecond = fn == Fn::Max ? b2.n > out.n : b2.n < out.n; break;
                    case ExprType::Date: case ExprType::DateTime:
                        takeSecond = fn == Fn::Max ? b2.d > out.d : b2.d < out.d;
                        break;
                    case ExprType::Character: {
                        int cmp = compareText(b2.s, out.s);
                        takeSecond = fn == Fn::Max ? cmp > 0 : cmp < 0;
                        break;
                    }
                    case ExprType::Logical: takeSecond = fn == Fn::Max ? b2.b > out.b : b2.b < out.b; break;
                }
                if (takeSecond) out = b2;
                return;
            }
            case Fn::Chr:
                arg(c, 0, a);
                buf.assign(1, static_cast<char>(static_cast<unsigned char>(int(a.n) & 0xFF)));
                setText(out);
                return;
            case Fn::Asc:
                arg(c, 0, a);
                out = Val{};
                out.t = ExprType::Numeric;
                out.n = a.s.empty() ? 0 : static_cast<unsigned char>(a.s[0]);
                return;
            case Fn::Transform:
                return;
        }
    }
};

// A character field (or dtos() of a date field) compared with a constant text:
// the filters the reports build, evaluated without the general machinery.
struct FieldConstCompareNode : Node {
    uint32_t offset = 0, length = 0;
    bool isDate = false;
    bool swapped = false;  // the constant stands on the left
    CmpOp op = CmpOp::Eq;
    std::string constant;
    std::string trimmedConstant;

    bool test(const char* rec) const {
        std::string_view field = isDate ? dateFieldText(rec + offset) : std::string_view(rec + offset, length);
        if (op == CmpOp::Eq || op == CmpOp::Ne) {
            std::string_view f = rtrimView(field);
            bool eq = f.size() == trimmedConstant.size() && std::memcmp(f.data(), trimmedConstant.data(), f.size()) == 0;
            return eq == (op == CmpOp::Eq);
        }
        int cmp;
        if (constant.size() == 8 && field.size() == 8) {
            cmp = compare8(field.data(), constant.data());
        } else if (constant.size() == field.size()) {
            cmp = std::memcmp(field.data(), constant.data(), field.size());
            cmp = cmp < 0 ? -1 : cmp > 0 ? 1 : 0;
        } else {
            cmp = compareText(field, constant);
        }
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
            if (!p->test(c.rec)) {
                out.b = false;
                return;
            }
        }
        out.b = true;
    }
};

// Joins two conditions into one AndChainNode when both are simple comparisons.
NodePtr joinAndChain(NodePtr& l, NodePtr& r) {
    auto simple = [](const NodePtr& n) {
        return dynamic_cast<FieldConstCompareNode*>(n.get()) || dynamic_cast<AndChainNode*>(n.get());
    };
    if (!simple(l) || !simple(r)) return nullptr;
    auto chain = std::make_unique<AndChainNode>();
    chain->type = ExprType::Logical;
    chain->pos = l->pos;
    for (NodePtr* side : {&l, &r}) {
        if (auto* c = dynamic_cast<AndChainNode*>(side->get())) {
            for (auto& p : c->parts) chain->parts.push_back(std::move(p));
        } else {
            chain->parts.emplace_back(static_cast<FieldConstCompareNode*>(side->release()));
        }
    }
    return chain;
}

// The field and constant of a comparison that FieldConstCompareNode can take.
NodePtr fastCompare(CmpOp op, const Node& a, const Node& b, int pos) {
    if (op == CmpOp::Contains) return nullptr;
    auto view = [](const Node& n, uint32_t& off, uint32_t& len, bool& isDate) {
        if (auto* f = dynamic_cast<const FieldNode*>(&n); f && (f->f->type == 'C' || f->f->type == 'V')) {
            off = f->f->offset;
            len = f->f->length;
            isDate = false;
            return true;
        }
        if (auto* fn = dynamic_cast<const FuncNode*>(&n); fn && fn->dateField) {
            off = fn->dateField->offset;
            len = 8;
            isDate = true;
            return true;
        }
        return false;
    };
    const Node* field = &a;
    const Node* constant = &b;
    bool swapped = false;
    if (!b.isConst()) {
        std::swap(field, constant);
        swapped = true;
    }
    auto n = std::make_unique<FieldConstCompareNode>();
    if (!constant->isConst() || !view(*field, n->offset, n->length, n->isDate)) return nullptr;
    Val v;
    constant->eval(Ctx{nullptr, nullptr}, v);
    n->constant.assign(v.s);
    n->trimmedConstant.assign(rtrimView(v.s));
    n->op = op;
    n->swapped = swapped;
    n->pos = pos;
    n->type = ExprType::Logical;
    return n;
}

// ---------------------------------------------------------------- lexer

enum class Tok { End, Ident, Number, String, DateLit, Logical, Op, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper), operator, literal text
    double num = 0;
    bool logical = false;
    int pos = 1;
};

const char* typeName(ExprType t) {
    switch (t) {
        case ExprType::Character: return "text";
        case ExprType::Numeric: return "number";
        case ExprType::Date: return "date";
        case ExprType::Logical: return "logical";
        case ExprType::DateTime: return "date-time";
    }
    return "?";
}

class Parser {
public:
    Parser(std::string_view text, const DbfHeader& layout) : src_(text), layout_(layout) { advance(); }

    NodePtr parseAll() {
        NodePtr n = parseOr();
        if (tok_.kind != Tok::End) fail("Unexpected '" + tok_.text + "'", tok_.pos);
        return n;
    }

    [[noreturn]] void fail(const std::string& what, int pos) const {
        throw ExpressionError(what + " at position " + std::to_string(pos) + " in expression '" +
                                  std::string(src_) + "'",
                              pos);
    }

private:
    // ------------------------------------------------------------ tokens
    void advance() {
        size_t& i = i_;
        while (i < src_.size() && std::isspace(static_cast<unsigned char>(src_[i]))) ++i;
        tok_ = Token{};
        tok_.pos = static_cast<int>(i) + 1;
        if (i >= src_.size()) return;
        char ch = src_[i];
        auto isIdStart = [](char x) { return std::isalpha(static_cast<unsigned char>(x)) || x == '_'; };
        auto isId = [](char x) { return std::isalnum(static_cast<unsigned char>(x)) || x == '_'; };
        if (isIdStart(ch)) {
            size_t b = i;
            while (i < src_.size() && isId(src_[i])) ++i;
            // alias->field: the alias is dropped
            if (i + 1 < src_.size() && src_[i] == '-' && src_[i + 1] == '>') {
                i += 2;
                size_t fb = i;
                while (i < src_.size() && isId(src_[i])) ++i;
                if (fb == i) fail("Field name expected after '->'", int(fb) + 1);
                b = fb;
            }
            tok_.kind = Tok::Ident;
            tok_.text = core::toUpper(src_.substr(b, i - b));
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) ||
            (ch == '.' && i + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[i + 1])))) {
            size_t b = i;
            while (i < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[i])) || src_[i] == '.')) {
                // stop before ".and." style operators
                if (src_[i] == '.' && i + 1 < src_.size() && std::isalpha(static_cast<unsigned char>(src_[i + 1]))) break;
                ++i;
            }
            tok_.kind = Tok::Number;
            tok_.text = std::string(src_.substr(b, i - b));
            auto r = std::from_chars(tok_.text.data(), tok_.text.data() + tok_.text.size(), tok_.num);
            if (r.ec != std::errc() || r.ptr != tok_.text.data() + tok_.text.size())
                fail("Malformed number '" + tok_.text + "'", tok_.pos);
            return;
        }
        if (ch == '\'' || ch == '"' || ch == '[') {
            char close = ch == '[' ? ']' : ch;
            size_t e = src_.find(close, i + 1);
            if (e == std::string_view::npos) fail("Unterminated text", tok_.pos);
            tok_.kind = Tok::String;
            tok_.text = core::utf8ToCp1252(src_.substr(i + 1, e - i - 1));
            i = e + 1;
            return;
        }
        if (ch == '{') {
            size_t e = src_.find('}', i + 1);
            if (e == std::string_view::npos) fail("Unterminated date", tok_.pos);
            tok_.kind = Tok::DateLit;
            tok_.text = core::trimmed(src_.substr(i + 1, e - i - 1));
            i = e + 1;
            return;
        }
        if (ch == '.') {
            size_t e = src_.find('.', i + 1);
            if (e != std::string_view::npos && e - i <= 4) {
                std::string word = core::toUpper(src_.substr(i + 1, e - i - 1));
                if (word == "AND" || word == "OR" || word == "NOT") {
                    tok_.kind = Tok::Op;
                    tok_.text = word;
                    i = e + 1;
                    return;
                }
                if (word == "T" || word == "F" || word == "Y" || word == "N") {
                    tok_.kind = Tok::Logical;
                    tok_.logical = word == "T" || word == "Y";
                    tok_.text = "." + word + ".";
                    i = e + 1;
                    return;
                }
            }
            fail("Unexpected '.'", tok_.pos);
        }
        static const char* kOps[] = {"==", "<>", "!=", "<=", ">=", "**", "=", "#", "<", ">", "+", "-",
                                     "*",  "/",  "%",  "^",  "$",  "!"};
        for (const char* op : kOps) {
            size_t n = std::strlen(op);
            if (src_.substr(i, n) == op) {
                tok_.kind = Tok::Op;
                tok_.text = op;
                if (tok_.text == "**") tok_.text = "^";
                if (tok_.text == "!" ) tok_.text = "NOT";
                i += n;
                return;
            }
        }
        if (ch == '(') { tok_.kind = Tok::LParen; tok_.text = "("; ++i; return; }
        if (ch == ')') { tok_.kind = Tok::RParen; tok_.text = ")"; ++i; return; }
        if (ch == ',') { tok_.kind = Tok::Comma; tok_.text = ","; ++i; return; }
        fail(std::string("Unexpected character '") + ch + "'", tok_.pos);
    }

    bool isOp(const char* op) const { return tok_.kind == Tok::Op && tok_.text == op; }

    void expect(Tok k, const char* what) {
        if (tok_.kind != k) fail(std::string("Expected ") + what, tok_.pos);
        advance();
    }

    void requireType(const Node& n, ExprType t, const std::string& context) const {
        if (n.type != t)
            fail(context + " needs a " + typeName(t) + ", not a " + typeName(n.type), n.pos);
    }

    // ------------------------------------------------------------ grammar
    NodePtr parseOr() {
        NodePtr l = parseAnd();
        while (isOp("OR")) {
            int pos = tok_.pos;
            advance();
            NodePtr r = parseAnd();
            requireType(*l, ExprType::Logical, ".or.");
            requireType(*r, ExprType::Logical, ".or.");
            auto n = std::make_unique<AndOrNode>();
            n->isAnd = false;
            n->pos = pos;
            n->a = std::move(l);
            n->b = std::move(r);
            l = fold(std::move(n));
        }
        return l;
    }

    NodePtr parseAnd() {
        NodePtr l = parseNot();
        while (isOp("AND")) {
            int pos = tok_.pos;
            advance();
            NodePtr r = parseNot();
            requireType(*l, ExprType::Logical, ".and.");
            requireType(*r, ExprType::Logical, ".and.");
            if (NodePtr chain = joinAndChain(l, r)) {
                l = std::move(chain);
                continue;
            }
            auto n = std::make_unique<AndOrNode>();
            n->pos = pos;
            n->a = std::move(l);
            n->b = std::move(r);
            l = fold(std::move(n));
        }
        return l;
    }

    NodePtr parseNot() {
        if (isOp("NOT")) {
            int pos = tok_.pos;
            advance();
            NodePtr a = parseNot();
            requireType(*a, ExprType::Logical, ".not.");
            auto n = std::make_unique<NotNode>();
            n->pos = pos;
            n->a = std::move(a);
            return fold(std::move(n));
        }
        return parseCompare();
    }

    NodePtr parseCompare() {
        NodePtr l = parseAdd();
        static const std::pair<const char*, CmpOp> kCmp[] = {
            {"=", CmpOp::Eq},  {"==", CmpOp::Eq}, {"<>", CmpOp::Ne}, {"#", CmpOp::Ne},
            {"!=", CmpOp::Ne}, {"<", CmpOp::Lt},  {"<=", CmpOp::Le}, {">", CmpOp::Gt},
            {">=", CmpOp::Ge}, {"$", CmpOp::Contains}};
        while (tok_.kind == Tok::Op) {
            const std::pair<const char*, CmpOp>* hit = nullptr;
            for (const auto& c : kCmp)
                if (tok_.text == c.first) hit = &c;
            if (!hit) break;
            int pos = tok_.pos;
            std::string opText = tok_.text;
            advance();
            NodePtr r = parseAdd();
            ExprType lt = l->type, rt = r->type;
            bool dateLike = (lt == ExprType::Date || lt == ExprType::DateTime) &&
                            (rt == ExprType::Date || rt == ExprType::DateTime);
            if (lt != rt && !dateLike)
                fail("Cannot compare a " + std::string(typeName(lt)) + " with a " + typeName(rt) + " ('" + opText + "')", pos);
            if (hit->second == CmpOp::Contains && lt != ExprType::Character)
                fail("'$' needs texts", pos);
            if (lt == ExprType::Logical && hit->second != CmpOp::Eq && hit->second != CmpOp::Ne)
                fail("Logical values compare only with = and <>", pos);
            if (lt == ExprType::Character) {
                if (NodePtr fast = fastCompare(hit->second, *l, *r, pos)) {
                    l = std::move(fast);
                    continue;
                }
            }
            auto n = std::make_unique<CompareNode>();
            n->pos = pos;
            n->op = hit->second;
            n->operands = dateLike ? ExprType::Date : lt;
            n->a = std::move(l);
            n->b = std::move(r);
            l = fold(std::move(n));
        }
        return l;
    }

    NodePtr parseAdd() {
        NodePtr l = parseMul();
        while (isOp("+") || isOp("-")) {
            int pos = tok_.pos;
            char op = tok_.text[0];
            advance();
            NodePtr r = parseMul();
            ExprType lt = l->type, rt = r->type;
            bool ld = lt == ExprType::Date || lt == ExprType::DateTime;
            bool rd = rt == ExprType::Date || rt == ExprType::DateTime;
            if (lt == ExprType::Character && rt == ExprType::Character) {
                auto n = std::make_unique<ConcatNode>();
                n->type = ExprType::Character;
                n->moveBlanks = op == '-';
                n->width = l->width + r->width;
                n->pos = pos;
                n->a = std::move(l);
                n->b = std::move(r);
                l = fold(std::move(n));
            } else if (lt == ExprType::Numeric && rt == ExprType::Numeric) {
                l = arith(op, std::move(l), std::move(r), pos);
            } else if (ld && rt == ExprType::Numeric) {
                l = dateArith(op == '+' ? DateArithNode::DatePlusNum : DateArithNode::DateMinusNum, lt,
                              std::move(l), std::move(r), pos);
            } else if (op == '+' && lt == ExprType::Numeric && rd) {
                l = dateArith(DateArithNode::NumPlusDate, rt, std::move(l), std::move(r), pos);
            } else if (op == '-' && ld && rd) {
                l = dateArith(DateArithNode::DateMinusDate, ExprType::Numeric, std::move(l), std::move(r), pos);
            } else {
                fail(std::string("Operator '") + op + "' cannot join a " + typeName(lt) + " and a " + typeName(rt), pos);
            }
        }
        return l;
    }

    NodePtr arith(char op, NodePtr l, NodePtr r, int pos) {
        requireType(*l, ExprType::Numeric, std::string("Operator '") + op + "'");
        requireType(*r, ExprType::Numeric, std::string("Operator '") + op + "'");
        auto n = std::make_unique<ArithNode>();
        n->type = ExprType::Numeric;
        n->op = op;
        n->pos = pos;
        n->a = std::move(l);
        n->b = std::move(r);
        return fold(std::move(n));
    }

    NodePtr dateArith(DateArithNode::Kind kind, ExprType result, NodePtr l, NodePtr r, int pos) {
        auto n = std::make_unique<DateArithNode>();
        n->type = result;
        n->kind = kind;
        n->pos = pos;
        n->a = std::move(l);
        n->b = std::move(r);
        return fold(std::move(n));
    }

    NodePtr parseMul() {
        NodePtr l = parsePow();
        while (isOp("*") || isOp("/") || isOp("%")) {
            int pos = tok_.pos;
            char op = tok_.text[0];
            advance();
            l = arith(op, std::move(l), parsePow(), pos);
        }
        return l;
    }

    NodePtr parsePow() {
        NodePtr l = parseUnary();
        if (isOp("^")) {
            int pos = tok_.pos;
            advance();
            l = arith('^', std::move(l), parsePow(), pos);
        }
        return l;
    }

    NodePtr parseUnary() {
        if (isOp("-") || isOp("+")) {
            int pos = tok_.pos;
            bool neg = tok_.text == "-";
            advance();
            NodePtr a = parseUnary();
            requireType(*a, ExprType::Numeric, "A sign");
            if (!neg) return a;
            auto n = std::make_unique<NegNode>();
            n->type = ExprType::Numeric;
            n->pos = pos;
            n->a = std::move(a);
            return fold(std::move(n));
        }
        if (isOp("NOT")) return parseNot();
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        Token t = tok_;
        switch (t.kind) {
            case Tok::Number: {
                advance();
                Val v;
                v.t = ExprType::Numeric;
                v.n = t.num;
                return makeConst(v, t.pos);
            }
            case Tok::String: {
                advance();
                Val v;
                v.t = ExprType::Character;
                v.s = t.text;
                return makeConst(v, t.pos);
            }
            case Tok::Logical: {
                advance();
                Val v;
                v.t = ExprType::Logical;
                v.b = t.logical;
                return makeConst(v, t.pos);
            }
            case Tok::DateLit: {
                advance();
                Val v;
                v.t = ExprType::Date;
                std::string s = t.text;
                if (!s.empty() && s[0] == '^') {
                    core::Date d = core::parseIsoDate(core::trimmed(s.substr(1)));
                    if (d.isNull()) fail("Malformed date {" + s + "}", t.pos);
                    v.d = d.days();
                } else if (s.empty() || s == "/  /" || s == "//") {
                    v.d = kNoDate;
                } else {
                    v.d = ctodDays(s);
                    if (v.d == kNoDate) fail("Malformed date {" + s + "}", t.pos);
                }
                return makeConst(v, t.pos);
            }
            case Tok::LParen: {
                advance();
                NodePtr n = parseOr();
                expect(Tok::RParen, "')'");
                return n;
            }
            case Tok::Ident: {
                advance();
                if (tok_.kind == Tok::LParen) return parseCall(t);
                int fi = layout_.fieldIndex(t.text);
                if (fi < 0 || layout_.fields[size_t(fi)].hidden()) fail("Unknown field '" + t.text + "'", t.pos);
                const DbfField& f = layout_.fields[size_t(fi)];
                auto n = std::make_unique<FieldNode>();
                n->f = &f;
                n->h = &layout_;
                n->pos = t.pos;
                switch (f.type) {
                    case 'C': case 'V': case 'M': case 'G': case 'W': case 'P': case 'Q':
                        n->type = ExprType::Character;
                        n->width = f.isMemo() ? 0 : int(f.length);
                        break;
                    case 'D': n->type = ExprType::Date; break;
                    case 'T': case '@': n->type = ExprType::DateTime; break;
                    case 'L': n->type = ExprType::Logical; break;
                    default: n->type = ExprType::Numeric; break;
                }
                return n;
            }
            case Tok::End:
                fail("Unexpected end of expression", t.pos);
            default:
                fail("Unexpected '" + t.text + "'", t.pos);
        }
    }

    NodePtr parseCall(const Token& name) {
        const FnInfo* info = findFunction(name.text);
        if (!info) fail("Unknown function '" + name.text + "'", name.pos);
        advance();  // (
        auto n = std::make_unique<FuncNode>();
        n->fn = info->fn;
        n->pos = name.pos;
        if (tok_.kind != Tok::RParen) {
            while (true) {
                n->args.push_back(parseOr());
                if (tok_.kind == Tok::Comma) { advance(); continue; }
                break;
            }
        }
        expect(Tok::RParen, "')'");
        int argc = static_cast<int>(n->args.size());
        if (argc < info->minArgs || argc > info->maxArgs)
            fail(std::string("Wrong number of arguments for ") + core::toLower(info->name) + "()", name.pos);
        std::string lowerName = core::toLower(info->name);
        typeCall(*n, lowerName.c_str());
        return fold(std::move(n));
    }

    void argType(const FuncNode& n, size_t i, ExprType t, const char* fname) const {
        const Node& a = *n.args[i];
        bool ok = a.type == t || (t == ExprType::Date && a.type == ExprType::DateTime);
        if (!ok) fail(std::string(fname) + "() needs a " + typeName(t) + " as argument " + std::to_string(i + 1) + ", not a " +
                          typeName(a.type),
                      a.pos);
    }

    static int constInt(const FuncNode& n, size_t i, int fallback) {
        if (i < n.args.size() && n.args[i]->isConst()) {
            Val v;
            n.args[i]->eval(Ctx{nullptr, nullptr}, v);
            return static_cast<int>(std::clamp(v.n, 0.0, 65535.0));
        }
        return fallback;
    }

    void typeCall(FuncNode& n, const char* fname) const {
        using T = ExprType;
        auto& a = n.args;
        int w0 = a.empty() ? 0 : a[0]->width;
        switch (n.fn) {
            case Fn::Dtos:
                argType(n, 0, T::Date, fname);
                n.type = T::Character;
                n.width = 8;
                if (auto* f = dynamic_cast<const FieldNode*>(a[0].get()); f && f->f->type == 'D') n.dateField = f->f;
                break;
            case Fn::Dtoc: argType(n, 0, T::Date, fname); n.type = T::Character; n.width = 8; break;
            case Fn::Ctod: argType(n, 0, T::Character, fname); n.type = T::Date; break;
            case Fn::Stod: argType(n, 0, T::Character, fname); n.type = T::Date; break;
            case Fn::Upper: case Fn::Lower: case Fn::Trim: case Fn::Ltrim: case Fn::Alltrim:
                argType(n, 0, T::Character, fname);
                n.type = T::Character;
                n.width = w0;
                break;
            case Fn::Left: case Fn::Right:
                argType(n, 0, T::Character, fname);
                argType(n, 1, T::Numeric, fname);
                n.type = T::Character;
                n.width = std::min(w0, constInt(n, 1, w0));
                break;
            case Fn::Substr: {
                argType(n, 0, T::Character, fname);
                argType(n, 1, T::Numeric, fname);
                if (a.size() > 2) argType(n, 2, T::Numeric, fname);
                n.type = T::Character;
                int start = constInt(n, 1, 1);
                int rest = std::max(0, w0 - std::max(start, 1) + 1);
                n.width = a.size() > 2 ? std::min(rest, constInt(n, 2, rest)) : rest;
                break;
            }
            case Fn::Str:
                argType(n, 0, T::Numeric, fname);
                if (a.size() > 1) argType(n, 1, T::Numeric, fname);
                if (a.size() > 2) argType(n, 2, T::Numeric, fname);
                n.type = T::Character;
                n.width = constInt(n, 1, 10);
                break;
            case Fn::Val: argType(n, 0, T::Character, fname); n.type = T::Numeric; break;
            case Fn::Len: argType(n, 0, T::Character, fname); n.type = T::Numeric; break;
            case Fn::Empty: n.type = T::Logical; break;
            case Fn::Year: case Fn::Month: case Fn::Day: case Fn::Dow:
                argType(n, 0, T::Date, fname);
                n.type = T::Numeric;
                break;
            case Fn::Ttod: argType(n, 0, T::Date, fname); n.type = T::Date; break;
            case Fn::Date: n.type = T::Date; break;
            case Fn::Iif:
                argType(n, 0, T::Logical, fname);
                if (a[1]->type != a[2]->type)
                    fail("iif() needs two results of one type", a[2]->pos);
                n.type = a[1]->type;
                n.width = std::max(a[1]->width, a[2]->width);
                break;
            case Fn::Deleted: n.type = T::Logical; break;
            case Fn::Space:
                argType(n, 0, T::Numeric, fname);
                n.type = T::Character;
                n.width = constInt(n, 0, 0);
                break;
            case Fn::Padl: case Fn::Padr: case Fn::Padc:
                argType(n, 1, T::Numeric, fname);
                if (a.size() > 2) argType(n, 2, T::Character, fname);
                n.type = T::Character;
                n.width = constInt(n, 1, w0);
                break;
            case Fn::Replicate:
                argType(n, 0, T::Character, fname);
                argType(n, 1, T::Numeric, fname);
                n.type = T::Character;
                n.width = std::min(65535, w0 * constInt(n, 1, 1));
                break;
            case Fn::At:
                argType(n, 0, T::Character, fname);
                argType(n, 1, T::Character, fname);
                n.type = T::Numeric;
                break;
            case Fn::Abs: case Fn::Int:
                argType(n, 0, T::Numeric, fname);
                n.type = T::Numeric;
                break;
            case Fn::Round:
                argType(n, 0, T::Numeric, fname);
                argType(n, 1, T::Numeric, fname);
                n.type = T::Numeric;
                break;
            case Fn::Max: case Fn::Min:
                if (a[0]->type != a[1]->type) fail(std::string(fname) + "() needs two values of one type", a[1]->pos);
                n.type = a[0]->type;
                n.width = std::max(a[0]->width, a[1]->width);
                break;
            case Fn::Chr: argType(n, 0, T::Numeric, fname); n.type = T::Character; n.width = 1; break;
            case Fn::Asc: argType(n, 0, T::Character, fname); n.type = T::Numeric; break;
            case Fn::Transform: break;
        }
    }

    // Operations on constants only are worked out once here.
    template <class N>
    NodePtr fold(std::unique_ptr<N> n) {
        bool allConst = true;
        if constexpr (requires { n->args; }) {
            if (n->fn == Fn::Deleted) return n;
            for (const auto& a : n->args) allConst = allConst && a->isConst();
        } else if constexpr (requires { n->b; }) {
            allConst = n->a->isConst() && n->b->isConst();
        } else if constexpr (requires { n->a; }) {
            allConst = n->a->isConst();
        }
        if (!allConst) return n;
        Val v;
        n->eval(Ctx{nullptr, nullptr}, v);
        NodePtr c = makeConst(v, n->pos);
        c->width = std::max(c->width, n->width);
        return c;
    }

    std::string_view src_;
    const DbfHeader& layout_;
    size_t i_ = 0;
    Token tok_;
};

}  // namespace

struct Expression::Impl {
    std::string text;
    NodePtr root;
    const MemoSource* memos = nullptr;
    bool intKey = false;  // a lone integer field keys as 4 bytes
};

namespace {

void encodeIntKey(double v, char out[4]) {
    auto u = static_cast<uint32_t>(static_cast<int32_t>(std::clamp(v, -2147483648.0, 2147483647.0))) ^ 0x80000000u;
    for (int i = 0; i < 4; ++i) out[i] = static_cast<char>(u >> (24 - 8 * i));
}

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;
Expression::Expression(Expression&&) noexcept = default;
Expression& Expression::operator=(Expression&&) noexcept = default;

Expression Expression::compile(std::string_view text, const DbfHeader& layout, const MemoSource* memos) {
    Parser p(text, layout);
    if (core::trimmed(text).empty()) p.fail("Empty expression", 1);
    Expression e;
    e.impl_ = std::make_unique<Impl>();
    e.impl_->text = std::string(text);
    e.impl_->root = p.parseAll();
    e.impl_->memos = memos;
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
        default: return impl_->intKey ? 4 : 8;
    }
}

bool Expression::test(const char* record) const {
    if (!impl_) return true;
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
    if (v >= 0) bits |= 0x8000000000000000ull;
    else bits = ~bits;
    for (int i = 0; i < 8; ++i) out[i] = static_cast<char>(bits >> (56 - 8 * i));
}

double decodeNumberKey(const char in[8]) {
    uint64_t bits = 0;
    for (int i = 0; i < 8; ++i) bits = (bits << 8) | static_cast<unsigned char>(in[i]);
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
            std::string t = v.isDate() ? core::dtosDate(v.toDate()) : core::utf8ToCp1252(v.toString());
            out = t.substr(0, std::min<size_t>(t.size(), size_t(std::max(width, 0))));
            out.resize(size_t(std::max(width, 0)), ' ');
            break;
        }
        case ExprType::Numeric:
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
