/*
 * Runtime support for the expression tree: code page 1252 case mapping and text helpers, the
 * built-in function table with its abbreviation lookup, evaluation of every function node, and two
 * rewrites used while building the tree. FuncNode::eval evaluates its arguments through arg into
 * scratch Vals and writes the result into out; text results are built in the node's buf and handed
 * over with setText. fastCompare turns a comparison of a character or date field with a constant
 * into a FieldConstCompareNode, and joinAndChain merges such nodes joined by .and. into one
 * AndChainNode.
 */
#include "platform/xbase/expression_nodes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "platform/core/clock.h"
#include "platform/core/text.h"
#include "platform/xbase/dbf_util.h"

namespace xbase::expr {

// ASCII letters and the 0xE0-0xFE block, skipping 0xF7, move down by 32; four further bytes map
// pairwise as listed. lowerByte is its exact inverse on all of these bytes, and every other byte
// maps to itself.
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


// Only the blank byte is trimmed; tabs and other control bytes stay.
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
    // After an equal common prefix the longer side's remainder decides: its first non-blank byte
    // makes that side greater if above ' ' and smaller if below. "H1" against "H1  " gives 0, "H1"
    // against "H10" gives -1.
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
    // The empty date shows as blanks and slashes rather than being passed to core::shortDate.
    if (days == kNoDate) return "  /  /  ";
    return core::shortDate(core::Date::fromDays(days));
}

int32_t ctodDays(std::string_view s) {
    std::string t = core::trimmed(s);
    if (t.empty()) return kNoDate;
    // The short-date form is tried first and the ISO form second; text neither accepts gives
    // kNoDate.
    core::Date d = core::parseShortDate(t);
    if (d.isNull()) d = core::parseIsoDate(t);
    return d.isNull() ? kNoDate : d.days();
}

// `v` with `dec` decimals right-aligned in `len` characters, as printf's
// "%*.*f" writes it in the "C" locale whatever the process's locale (keys and
// texts must not change with the desktop); empty when it is wider.
std::string fixedIn(double v, int len, int dec) {
    char buf[400];
    // std::to_chars ignores the process locale; a result that does not fit the buffer sets ec and
    // yields the empty string, which strText then treats as too wide.
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, dec);
    const auto n = size_t(end - buf);
    if (ec != std::errc() || n > size_t(len)) return {};
    return std::string(size_t(len) - n, ' ').append(buf, n);
}

std::string strText(double v, int len, int dec) {
    if (len <= 0) return {};
    if (len > 255) len = 255;
    if (dec < 0) dec = 0;
    // Decimals must leave room for a digit and the point: STR(x,4,3) uses 2 decimals.
    if (dec > 0 && dec > len - 2) dec = std::max(0, len - 2);
    // xBase rounds halves away from zero.
    double scale = std::pow(10.0, dec);
    // STR(-2.5,4) rounds to -3 and gives "  -3".
    double r = std::round(v * scale) / scale;
    if (!std::isfinite(r)) return std::string(size_t(len), '*');
    std::string text = fixedIn(r, len, dec);
    // Too wide: drop decimals first, then show asterisks.
    if (text.empty()) text = fixedIn(std::round(v), len, 0);
    return text.empty() ? std::string(size_t(len), '*') : text;
}

// Skips leading blanks, takes an optional sign, then digits and dots; the leading '+' is dropped
// because std::from_chars does not accept it. VAL("  -12.5kg") is -12.5, and text with no leading
// number, or a lone sign, gives 0.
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

// kNoDate in a Val's day count is the empty date and maps to a null core::Date.
core::Date dateOf(int32_t days) { return days == kNoDate ? core::Date() : core::Date::fromDays(days); }

NodePtr makeConst(const Val& v, int pos) {
    auto n = std::make_unique<ConstNode>();
    n->type = v.t;
    n->v = v;
    n->pos = pos;
    // A character constant's width is the byte length of its text, so a literal in an index key
    // contributes exactly its own length.
    if (v.t == ExprType::Character) {
        n->storage.assign(v.s);
        n->width = static_cast<int>(n->storage.size());
    }
    return n;
}

// Each entry gives the upper-case name, the function it runs, and the fewest and most arguments it
// takes. TRIM and RTRIM share Fn::Trim, and IF and IIF share Fn::Iif.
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

// An exact name always wins, so DATE is never read as an abbreviation. Otherwise a name of four or
// more letters matches every entry it is a prefix of, and is accepted only when all of them run
// the same function: "SUBS" finds SUBSTR, while "SUB" and "SUBSTRX" find nothing.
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

namespace {

void setNumber(Val& out, double n) {
    // out is reset first so text, dates or milliseconds left in it from an earlier value do not
    // carry into the new result.
    out = Val{};
    out.t = ExprType::Numeric;
    out.n = n;
}

void setDate(Val& out, int32_t days) {
    out = Val{};
    out.t = ExprType::Date;
    out.d = days;
}

void setLogical(Val& out, bool b) {
    out = Val{};
    out.t = ExprType::Logical;
    out.b = b;
}

}  // namespace

void FuncNode::eval(const Ctx& c, Val& out) const {
    Val a, b2;
    switch (fn) {
        case Fn::Dtos: {
            // When dateField is set, the field's stored bytes are read straight from the record
            // and the argument node is not evaluated.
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
            setDate(out, ctodDays(a.s));
            return;
        case Fn::Stod:
            arg(c, 0, a);
            out = Val{};
            out.t = ExprType::Date;
            // Text shorter than eight bytes leaves the day count as Val{} sets it.
            if (a.s.size() >= 8) {
                core::Date d = parseDateBytes(a.s.data());
                out.d = d.isNull() ? kNoDate : d.days();
            }
            return;
        case Fn::Dtoc:
            arg(c, 0, a);
            if (args.size() > 1) {
                arg(c, 1, b2);
                // DTOC(d,1) gives the "yyyymmdd" form; any other second argument gives the
                // short-date form.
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
            // Negative or fractional counts floor to at least 0, and a count past the length takes
            // the whole text: LEFT("abc",5) is "abc", RIGHT("abc",2) is "bc".
            double n = std::max(0.0, std::floor(b2.n));
            size_t k = n >= double(out.s.size()) ? out.s.size() : size_t(n);
            out.s = fn == Fn::Left ? out.s.substr(0, k) : out.s.substr(out.s.size() - k);
            return;
        }
        case Fn::Substr: {
            arg(c, 0, out);
            arg(c, 1, b2);
            // A start below 1 counts as 1 and a start past the end gives empty text;
            // SUBSTR("abcdef",2,3) is "bcd".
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
            // Without width and decimals STR uses 10 and 0: STR(3.7) is nine blanks then "4".
            int len = 10, dec = 0;
            if (args.size() > 1) { arg(c, 1, b2); len = int(b2.n); }
            if (args.size() > 2) { Val d; arg(c, 2, d); dec = int(d.n); }
            buf = strText(a.n, len, dec);
            setText(out);
            return;
        }
        case Fn::Val:
            arg(c, 0, a);
            setNumber(out, valOf(a.s));
            return;
        case Fn::Len:
            arg(c, 0, a);
            setNumber(out, double(a.s.size()));
            return;
        case Fn::Empty: {
            arg(c, 0, a);
            bool e = false;
            switch (a.t) {
                // Blank-only text, numeric zero, the empty date and .F. all count as empty.
                case ExprType::Character: e = rtrimView(ltrimView(a.s)).empty(); break;
                case ExprType::Numeric: e = a.n == 0; break;
                case ExprType::Date: case ExprType::DateTime: e = a.d == kNoDate; break;
                case ExprType::Logical: e = !a.b; break;
            }
            setLogical(out, e);
            return;
        }
        case Fn::Year:
        case Fn::Month:
        case Fn::Day:
        case Fn::Dow: {
            arg(c, 0, a);
            out = Val{};
            out.t = ExprType::Numeric;
            // An empty date returns before any component is set, leaving the number as Val{} sets
            // it.
            if (a.d == kNoDate) return;
            core::Date d = core::Date::fromDays(a.d);
            out.n = fn == Fn::Year ? d.year() : fn == Fn::Month ? d.month() : fn == Fn::Day ? d.day()
                                                                            : d.dayOfWeek() % 7 + 1;
            return;
        }
        case Fn::Ttod:
            // The day count stays and the time of day is dropped.
            arg(c, 0, out);
            out.t = ExprType::Date;
            out.ms = 0;
            return;
        case Fn::Date:
            setDate(out, core::today().days());
            return;
        case Fn::Iif:
            arg(c, 0, a);
            // Only the chosen branch is evaluated, so the other branch's functions never run for
            // this record.
            arg(c, a.b ? 1 : 2, out);
            return;
        case Fn::Deleted:
            // Byte 0 of the record is the deleted flag, '*' for a deleted record.
            setLogical(out, c.rec[0] == '*');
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
                // Only the first byte of the fill text is used; empty fill text keeps the blank.
                if (!f.s.empty()) fill = f.s[0];
            }
            std::string text;
            // Non-text values are turned into text first: numbers through core::formatNumber,
            // dates through dtocText, logicals as "T" or "F".
            if (a.t == ExprType::Character) text.assign(a.s);
            else if (a.t == ExprType::Numeric) text = core::formatNumber(a.n);
            else if (a.t == ExprType::Date || a.t == ExprType::DateTime) text = dtocText(a.d);
            else text = a.b ? "T" : "F";
            size_t w = size_t(std::clamp(b2.n, 0.0, 65535.0));
            if (text.size() >= w) {
                buf = text.substr(0, w);
            } else {
                size_t pad = w - text.size();
                // PADC puts the smaller half of the padding on the left: PADC("ab",5,"*") is
                // "*ab**".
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
            // Copies stop once buf reaches 65535 bytes, though the last whole copy is still
            // appended; an empty text gives empty output for any count.
            for (size_t i = 0; i < times && buf.size() < 65535; ++i) buf.append(a.s);
            setText(out);
            return;
        }
        case Fn::At: {
            arg(c, 0, a);
            std::string needle(a.s);
            arg(c, 1, b2);
            // AT(needle, text) is 1-based with 0 for no match, and an empty needle gives 0:
            // AT("c","abc") is 3.
            auto p = needle.empty() ? std::string_view::npos : b2.s.find(needle);
            setNumber(out, p == std::string_view::npos ? 0 : double(p + 1));
            return;
        }
        case Fn::Abs:
        case Fn::Int:
            arg(c, 0, out);
            // INT truncates toward zero: INT(-2.7) is -2.
            out.n = fn == Fn::Abs ? std::fabs(out.n) : std::trunc(out.n);
            return;
        case Fn::Round: {
            arg(c, 0, out);
            arg(c, 1, b2);
            // The decimal count is floored, and a negative one rounds to tens: ROUND(1234,-2) is
            // 1200.
            double scale = std::pow(10.0, std::floor(b2.n));
            out.n = std::round(out.n * scale) / scale;
            return;
        }
        case Fn::Max:
        case Fn::Min: {
            arg(c, 0, out);
            arg(c, 1, b2);
            bool takeSecond = false;
            // The first argument's type decides how both are compared, and a tie keeps the first
            // argument.
            switch (out.t) {
                case ExprType::Numeric: takeSecond = fn == Fn::Max ? b2.n > out.n : b2.n < out.n; break;
                case ExprType::Date: case ExprType::DateTime:
                    takeSecond = fn == Fn::Max ? b2.d > out.d : b2.d < out.d;
                    break;
                case ExprType::Character: {
                    // Texts compare as if blank-padded, so MAX("A","A  ") keeps the first.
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
            // Only the low 8 bits count: CHR(321) is the same byte as CHR(65).
            buf.assign(1, static_cast<char>(static_cast<unsigned char>(int(a.n) & 0xFF)));
            setText(out);
            return;
        case Fn::Asc:
            arg(c, 0, a);
            // The first byte is read unsigned, so bytes above 0x7F give 128 to 255; empty text
            // gives 0.
            setNumber(out, a.s.empty() ? 0 : static_cast<unsigned char>(a.s[0]));
            return;
    }
}

// Joins two conditions into one AndChainNode when both are simple comparisons.
NodePtr joinAndChain(NodePtr& l, NodePtr& r) {
    // Only comparison nodes and existing chains qualify; when either side does not, nullptr comes
    // back and both operands stay untouched.
    auto simple = [](const NodePtr& n) {
        return dynamic_cast<FieldConstCompareNode*>(n.get()) || dynamic_cast<AndChainNode*>(n.get());
    };
    if (!simple(l) || !simple(r)) return nullptr;
    auto chain = std::make_unique<AndChainNode>();
    chain->type = ExprType::Logical;
    chain->pos = l->pos;
    // Existing chains are flattened, so (a .and. b) .and. c becomes one chain of three parts.
    // Afterwards l and r hold either nothing or chains emptied of their parts, so only the
    // returned chain may be used.
    for (NodePtr* side : {&l, &r}) {
        if (auto* c = dynamic_cast<AndChainNode*>(side->get())) {
            for (auto& p : c->parts) chain->parts.push_back(std::move(p));
        } else {
            // simple() has already shown this operand is a FieldConstCompareNode, so release hands
            // its ownership to the chain.
            chain->parts.emplace_back(static_cast<FieldConstCompareNode*>(side->release()));
        }
    }
    return chain;
}

// The field and constant of a comparison that FieldConstCompareNode can take.
NodePtr fastCompare(CmpOp op, const Node& a, const Node& b, int pos) {
    // The $ operator is never turned into a fast field comparison.
    if (op == CmpOp::Contains) return nullptr;
    auto view = [](const Node& n, uint32_t& off, uint32_t& len, bool& isDate) {
        // A C or V field is viewed at its stored offset and length; a function node with dateField
        // set is viewed as that field's eight date bytes.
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
    // The constant may stand on either side; swapped records that the field was on the right, so
    // the operator's direction can be kept.
    if (!b.isConst()) {
        std::swap(field, constant);
        swapped = true;
    }
    auto n = std::make_unique<FieldConstCompareNode>();
    // nullptr comes back when neither side is a constant or the non-constant side is not a field
    // view.
    if (!constant->isConst() || !view(*field, n->offset, n->length, n->isDate)) return nullptr;
    Val v;
    // A constant needs no record or memo source, so it is evaluated once here; its text and its
    // right-trimmed text are kept for comparing against the record bytes.
    constant->eval(Ctx{nullptr, nullptr}, v);
    n->constant.assign(v.s);
    n->trimmedConstant.assign(rtrimView(v.s));
    n->op = op;
    n->swapped = swapped;
    n->pos = pos;
    n->type = ExprType::Logical;
    return n;
}

}  // namespace xbase::expr
