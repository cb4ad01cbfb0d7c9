/*
 * Compiles xBase expression text into the node tree from expression_nodes.h, checking types as it
 * goes. Parser is a recursive-descent parser with one token of lookahead in tok_, which advance()
 * refills from src_ at offset i_. Precedence runs from .or. through .and., .not., comparison, +
 * and -, *, / and %, ^ and signs down to primaries. Each level type-checks its operands, builds a
 * node and passes it to fold, which replaces all-constant subtrees by one constant. Text
 * comparisons and .and. chains first try the fast nodes from fastCompare and joinAndChain. Every
 * error throws ExpressionError carrying the 1-based position; parseExpression is the entry point.
 */
#include "platform/xbase/expression_parser.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "platform/core/text.h"
#include "platform/xbase/expression_nodes.h"

namespace xbase::expr {

namespace {

// ---------------------------------------------------------------- lexer

enum class Tok { End, Ident, Number, String, DateLit, Logical, Op, LParen, RParen, Comma };

struct Token {
    Tok kind = Tok::End;
    std::string text;  // identifier (upper), operator, literal text
    double num = 0;
    bool logical = false;
    // 1-based column where the token starts, used for error positions.
    int pos = 1;
};

// Readable type names for error messages.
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
    // Reads the first token at once, so tok_ always holds the current lookahead.
    Parser(std::string_view text, const DbfHeader& layout) : src_(text), layout_(layout) { advance(); }

    NodePtr parseAll() {
        NodePtr n = parseOr();
        // Anything left after a complete expression is an error, as in "a b".
        if (tok_.kind != Tok::End) fail("Unexpected '" + tok_.text + "'", tok_.pos);
        return n;
    }

    // Never returns, which lets callers follow it without a return value.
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
        // Recorded before the End check, so the end token points just past the text.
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
                // For "CUST->NAME" the token becomes "NAME", because b moves to the field part.
                b = fb;
            }
            tok_.kind = Tok::Ident;
            tok_.text = core::toUpper(src_.substr(b, i - b));
            return;
        }
        if (std::isdigit(static_cast<unsigned char>(ch)) ||
            (ch == '.' && i + 1 < src_.size() && std::isdigit(static_cast<unsigned char>(src_[i + 1])))) {
            size_t b = i;
            // Dots are accepted inside numbers, except a dot followed by a letter, so "1.and.x"
            // yields the number 1 and then .and.
            while (i < src_.size() && (std::isdigit(static_cast<unsigned char>(src_[i])) || src_[i] == '.')) {
                // stop before ".and." style operators
                if (src_[i] == '.' && i + 1 < src_.size() && std::isalpha(static_cast<unsigned char>(src_[i + 1]))) break;
                ++i;
            }
            tok_.kind = Tok::Number;
            tok_.text = std::string(src_.substr(b, i - b));
            auto r = std::from_chars(tok_.text.data(), tok_.text.data() + tok_.text.size(), tok_.num);
            // The whole text must parse, so "1.2.3" is rejected rather than read as 1.2.
            if (r.ec != std::errc() || r.ptr != tok_.text.data() + tok_.text.size())
                fail("Malformed number '" + tok_.text + "'", tok_.pos);
            return;
        }
        if (ch == '\'' || ch == '"' || ch == '[') {
            char close = ch == '[' ? ']' : ch;
            size_t e = src_.find(close, i + 1);
            if (e == std::string_view::npos) fail("Unterminated text", tok_.pos);
            tok_.kind = Tok::String;
            // There is no escape inside literals; the first matching closer ends the text. Literal
            // text is converted from UTF-8 to code page 1252 to match record bytes.
            tok_.text = core::utf8ToCp1252(src_.substr(i + 1, e - i - 1));
            i = e + 1;
            return;
        }
        if (ch == '{') {
            size_t e = src_.find('}', i + 1);
            if (e == std::string_view::npos) fail("Unterminated date", tok_.pos);
            tok_.kind = Tok::DateLit;
            // Only the text between braces is kept, trimmed. parsePrimary decides its form.
            tok_.text = core::trimmed(src_.substr(i + 1, e - i - 1));
            i = e + 1;
            return;
        }
        if (ch == '.') {
            size_t e = src_.find('.', i + 1);
            // The limit allows words of up to three letters between dots, enough for .AND. and
            // .T..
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
        // Longer operators come before their prefixes, so "<=" is not read as "<" followed by "=".
        for (const char* op : kOps) {
            size_t n = std::strlen(op);
            if (src_.substr(i, n) == op) {
                tok_.kind = Tok::Op;
                tok_.text = op;
                // Both spellings of power become "^", and "!" becomes NOT, so the grammar checks
                // only one spelling.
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

    // Reports at the operand's position rather than the operator's.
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
            // Both sides are parsed before checking, so the error names whichever operand is not
            // logical.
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
            // When both sides are simple field comparisons, the joined chain replaces the pair and
            // the loop goes on, so "a=1 .and. b=2 .and. c=3" can end as one AndChainNode.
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
            // Recursion lets ".not. .not. x" stack.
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
            // Token texts are exact, so at most one entry matches.
            for (const auto& c : kCmp)
                if (tok_.text == c.first) hit = &c;
            if (!hit) break;
            int pos = tok_.pos;
            std::string opText = tok_.text;
            advance();
            NodePtr r = parseAdd();
            ExprType lt = l->type, rt = r->type;
            // Date and DateTime may be compared with each other; any other mix of types is an
            // error.
            bool dateLike = (lt == ExprType::Date || lt == ExprType::DateTime) &&
                            (rt == ExprType::Date || rt == ExprType::DateTime);
            if (lt != rt && !dateLike)
                fail("Cannot compare a " + std::string(typeName(lt)) + " with a " + typeName(rt) + " ('" + opText + "')", pos);
            // Operands already share one type here, so checking lt covers both sides.
            if (hit->second == CmpOp::Contains && lt != ExprType::Character)
                fail("'$' needs texts", pos);
            if (lt == ExprType::Logical && hit->second != CmpOp::Eq && hit->second != CmpOp::Ne)
                fail("Logical values compare only with = and <>", pos);
            if (lt == ExprType::Character) {
                // Comparisons that fastCompare recognises skip CompareNode entirely.
                if (NodePtr fast = fastCompare(hit->second, *l, *r, pos)) {
                    l = std::move(fast);
                    continue;
                }
            }
            auto n = std::make_unique<CompareNode>();
            n->pos = pos;
            n->op = hit->second;
            // A mixed date pair is compared on the Date path, which still reads each side's ms by
            // its own tag.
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
            // Two texts are joined. The width is the sum, so two 10-wide fields give 20.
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
                // Passing lt keeps a date-time a date-time after adding seconds.
                l = dateArith(op == '+' ? DateArithNode::DatePlusNum : DateArithNode::DateMinusNum, lt,
                              std::move(l), std::move(r), pos);
            } else if (op == '+' && lt == ExprType::Numeric && rd) {
                // Only '+' may put the number first, since number minus date has no meaning here.
                l = dateArith(DateArithNode::NumPlusDate, rt, std::move(l), std::move(r), pos);
            } else if (op == '-' && ld && rd) {
                // Subtracting two dates gives a number of days, or seconds when the left side is a
                // date-time.
                l = dateArith(DateArithNode::DateMinusDate, ExprType::Numeric, std::move(l), std::move(r), pos);
            } else {
                fail(std::string("Operator '") + op + "' cannot join a " + typeName(lt) + " and a " + typeName(rt), pos);
            }
        }
        return l;
    }

    // Type checks here cover the *, / and ^ paths, which reach arith without checks of their own.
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
        // The caller picks the result type, because it differs by kind.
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
        // Recursing on the right makes ^ right-associative, so 2^3^2 is 2^9 = 512.
        if (isOp("^")) {
            int pos = tok_.pos;
            advance();
            // Operands come from parseUnary, so a sign binds tighter than ^. "-2^2" folds to
            // (-2)^2 = 4.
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
            // A '+' sign only checks the type and returns the operand unchanged.
            if (!neg) return a;
            auto n = std::make_unique<NegNode>();
            n->type = ExprType::Numeric;
            n->pos = pos;
            n->a = std::move(a);
            return fold(std::move(n));
        }
        // Lets a negated condition stand as an operand, for example right of '='.
        if (isOp("NOT")) return parseNot();
        return parsePrimary();
    }

    NodePtr parsePrimary() {
        Token t = tok_;
        switch (t.kind) {
            case Tok::Number:
            case Tok::String:
            case Tok::Logical: {
                advance();
                Val v;
                v.t = t.kind == Tok::Number ? ExprType::Numeric : t.kind == Tok::String ? ExprType::Character : ExprType::Logical;
                v.n = t.num;
                v.s = t.text;
                v.b = t.logical;
                return makeConst(v, t.pos);
            }
            case Tok::DateLit: {
                advance();
                Val v;
                v.t = ExprType::Date;
                std::string s = t.text;
                // A leading '^' marks an ISO date. Blank and slash-only forms give the empty date.
                // Other text goes through ctodDays.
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
                // An identifier directly followed by '(' is a function call; otherwise it must
                // name a visible field.
                if (tok_.kind == Tok::LParen) return parseCall(t);
                int fi = layout_.fieldIndex(t.text);
                // Hidden fields are reported as unknown.
                if (fi < 0 || layout_.fields[size_t(fi)].hidden()) fail("Unknown field '" + t.text + "'", t.pos);
                const DbfField& f = layout_.fields[size_t(fi)];
                auto n = std::make_unique<FieldNode>();
                n->f = &f;
                n->h = &layout_;
                n->pos = t.pos;
                switch (f.type) {
                    case 'C': case 'V': case 'M': case 'G': case 'W': case 'P': case 'Q':
                        n->type = ExprType::Character;
                        // Memo-like fields have no fixed width, so their width is 0.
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
        // Steps over the '(' that parseIdent saw as lookahead. An empty list, as in date(), is
        // allowed.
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
        // Arity is checked before typeCall, which indexes args by position on that basis.
        if (argc < info->minArgs || argc > info->maxArgs)
            fail(std::string("Wrong number of arguments for ") + core::toLower(info->name) + "()", name.pos);
        std::string lowerName = core::toLower(info->name);
        typeCall(*n, lowerName.c_str());
        return fold(std::move(n));
    }

    void argType(const FuncNode& n, size_t i, ExprType t, const char* fname) const {
        const Node& a = *n.args[i];
        // A date-time is accepted wherever a date argument is required.
        bool ok = a.type == t || (t == ExprType::Date && a.type == ExprType::DateTime);
        if (!ok) fail(std::string(fname) + "() needs a " + typeName(t) + " as argument " + std::to_string(i + 1) + ", not a " +
                          typeName(a.type),
                      a.pos);
    }

    static int constInt(const FuncNode& n, size_t i, int fallback) {
        if (i < n.args.size() && n.args[i]->isConst()) {
            Val v;
            n.args[i]->eval(Ctx{nullptr, nullptr}, v);
            // Only constant arguments count. They are evaluated with no record and clamped to
            // 0..65535, so -5 becomes 0. Other arguments give the fallback.
            return static_cast<int>(std::clamp(v.n, 0.0, 65535.0));
        }
        return fallback;
    }

    void typeCall(FuncNode& n, const char* fname) const {
        using T = ExprType;
        auto& a = n.args;
        // Width of the first argument, the base for text width estimates. It is 0 when there are
        // no arguments.
        int w0 = a.empty() ? 0 : a[0]->width;
        switch (n.fn) {
            case Fn::Dtos:
                argType(n, 0, T::Date, fname);
                n.type = T::Character;
                n.width = 8;
                // Records the field when the argument is a plain D field, so evaluation can read
                // its stored digits.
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
                // left(x, 3) on a 10-wide text gives width 3. A non-constant count keeps 10.
                n.width = std::min(w0, constInt(n, 1, w0));
                break;
            case Fn::Substr: {
                argType(n, 0, T::Character, fname);
                argType(n, 1, T::Numeric, fname);
                if (a.size() > 2) argType(n, 2, T::Numeric, fname);
                n.type = T::Character;
                int start = constInt(n, 1, 1);
                // For a 10-wide text, substr(x, 3) gives 10 - 3 + 1 = 8. With a constant length of
                // 5 the width becomes min(8, 5) = 5.
                int rest = std::max(0, w0 - std::max(start, 1) + 1);
                n.width = a.size() > 2 ? std::min(rest, constInt(n, 2, rest)) : rest;
                break;
            }
            case Fn::Str:
                argType(n, 0, T::Numeric, fname);
                if (a.size() > 1) argType(n, 1, T::Numeric, fname);
                if (a.size() > 2) argType(n, 2, T::Numeric, fname);
                n.type = T::Character;
                // Without a constant length argument the width is 10.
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
                // Both results must share one type. The width is the wider of the two.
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
                // Capped at 65535, so a large constant count cannot overflow the width.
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
                // Both values must share one type, and the result takes it.
                if (a[0]->type != a[1]->type) fail(std::string(fname) + "() needs two values of one type", a[1]->pos);
                n.type = a[0]->type;
                n.width = std::max(a[0]->width, a[1]->width);
                break;
            case Fn::Chr: argType(n, 0, T::Numeric, fname); n.type = T::Character; n.width = 1; break;
            case Fn::Asc: argType(n, 0, T::Character, fname); n.type = T::Numeric; break;
        }
    }

    // Operations on constants only are worked out once here.
    template <class N>
    NodePtr fold(std::unique_ptr<N> n) {
        bool allConst = true;
        // The requires tests tell node shapes apart: args means a function, b a binary node, a a
        // unary node.
        if constexpr (requires { n->args; }) {
            // deleted() depends on the record's state, so it is never folded.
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
        // The folded constant keeps the widest width, so a folded text still reports the width its
        // expression was given.
        c->width = std::max(c->width, n->width);
        return c;
    }

    // A view of the caller's text. It must outlive the Parser.
    std::string_view src_;
    // FieldNodes keep pointers into this header and its fields, so the header must outlive the
    // compiled tree.
    const DbfHeader& layout_;
    size_t i_ = 0;
    Token tok_;
};

}  // namespace

NodePtr parseExpression(std::string_view text, const DbfHeader& layout) {
    Parser p(text, layout);
    // Blank text is rejected up front, with a message of its own at position 1.
    if (core::trimmed(text).empty()) p.fail("Empty expression", 1);
    return p.parseAll();
}

}  // namespace xbase::expr
