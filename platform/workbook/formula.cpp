/*
 * Compiles a formula of numbers, single-cell references, + - * / and parentheses into a postfix
 * list of steps, then evaluates that list on a value stack. FormulaParser fills the Formula's
 * program_ by recursive descent, emitting each operator after its operands, so evaluation needs no
 * precedence: "=1+2*A1" becomes Number 1, Number 2, Ref A1, Multiply, Add. evaluate pushes
 * operands, and for each binary step pops two values, passing them through toNumber; an error
 * operand wins over the operation.
 */
#include "platform/workbook/formula.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <stdexcept>

#include "platform/workbook/address.h"
#include "platform/workbook/typed_entry.h"

namespace wb {

// Recursive descent over: expr = term {(+|-) term}; term = unary {(*|/) unary};
// unary = (+|-) unary | number | cell | "(" expr ")".
class FormulaParser {
public:
    FormulaParser(std::string_view text, Formula& out) : s_(text), out_(out) {}

    void run() {
        // Any text not starting with '=' throws invalid_argument naming the whole formula.
        if (s_.empty() || s_[0] != '=') fail("a formula starts with \"=\"");
        i_ = 1;
        expr();
        skipBlanks();
        // Text left over after a complete expression is refused: "=1 2" fails on "2".
        if (i_ != s_.size()) fail("unexpected \"" + std::string(s_.substr(i_)) + "\"");
    }

private:
    using Op = Formula::Op;

    [[noreturn]] void fail(const std::string& why) const {
        throw std::invalid_argument("unsupported formula \"" + std::string(s_) + "\": " + why);
    }
    void skipBlanks() {
        while (i_ < s_.size() && s_[i_] == ' ') ++i_;
    }
    // Blanks are skipped before each look, so spaces may stand around every operator and
    // parenthesis.
    bool eat(char c) {
        skipBlanks();
        if (i_ < s_.size() && s_[i_] == c) {
            ++i_;
            return true;
        }
        return false;
    }
    void emit(Op op) { out_.program_.push_back({op}); }

    void expr() {
        term();
        for (;;) {
            // The left side is already emitted, which makes the operators left-associative:
            // "=8-2-1" runs 8 2 Subtract 1 Subtract and gives 5.
            if (eat('+')) term(), emit(Op::Add);
            else if (eat('-')) term(), emit(Op::Subtract);
            else return;
        }
    }
    void term() {
        unary();
        for (;;) {
            if (eat('*')) unary(), emit(Op::Multiply);
            else if (eat('/')) unary(), emit(Op::Divide);
            else return;
        }
    }
    void unary() {
        // Nesting of signs and parentheses past 200 levels throws instead of recursing further.
        if (++depth_ > 200) fail("nested too deeply");
        if (eat('+')) unary(), emit(Op::Plus);
        else if (eat('-')) unary(), emit(Op::Negate);
        else if (eat('(')) {
            expr();
            if (!eat(')')) fail("missing \")\"");
        } else operand();
        --depth_;
    }
    void operand() {
        skipBlanks();
        const size_t start = i_;
        // Letters, digits, '$' and '.' form one token, so "$A$1" and "1.5" each come whole; the
        // exponent step below extends only a token that starts with a digit.
        while (i_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[i_])) || s_[i_] == '$' ||
                                  s_[i_] == '.'))
            ++i_;
        // An exponent's sign belongs to the number: "1E+3".
        if (i_ < s_.size() && (s_[i_] == '+' || s_[i_] == '-') && i_ > start &&
            (s_[i_ - 1] == 'e' || s_[i_ - 1] == 'E') && std::isdigit(static_cast<unsigned char>(s_[start]))) {
            ++i_;
            while (i_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[i_]))) ++i_;
        }
        const std::string_view tok = s_.substr(start, i_ - start);
        if (tok.empty()) fail(i_ < s_.size() ? "unexpected \"" + std::string(1, s_[i_]) + "\"" : "missing operand");
        // from_chars must consume the whole token, so "12AB" fails as a bad number rather than
        // being read as a cell.
        if (std::isdigit(static_cast<unsigned char>(tok[0])) || tok[0] == '.') {
            double v = 0;
            const auto [end, ec] = std::from_chars(tok.data(), tok.data() + tok.size(), v);
            if (ec != std::errc() || end != tok.data() + tok.size()) fail("bad number \"" + std::string(tok) + "\"");
            out_.program_.push_back({Op::Number, v});
            return;
        }
        Rect r;
        try {
            // Anything not a number must parse as a range of a single cell; "A1:B2" is refused,
            // and the step keeps its row and column.
            r = parseRange(tok);
        } catch (const std::invalid_argument&) {
            fail("\"" + std::string(tok) + "\" is neither a number nor a cell");
        }
        if (!r.isSingleCell()) fail("\"" + std::string(tok) + "\" is not a single cell");
        out_.program_.push_back({Op::Ref, 0, r.top, r.left});
    }

    std::string_view s_;
    Formula& out_;
    size_t i_ = 0;
    int depth_ = 0;
};

std::shared_ptr<const Formula> Formula::parse(std::string_view text) {
    auto f = std::make_shared<Formula>();
    FormulaParser(text, *f).run();
    return f;
}

namespace {

using Kind = FormulaValue::Kind;

// The number an arithmetic operator sees: empty is 0, TRUE is 1, and a text
// counts when it reads as a typed number or date.
FormulaValue toNumber(const FormulaValue& v) {
    switch (v.kind) {
        case Kind::Empty: return FormulaValue::num(0);
        case Kind::Number:
        case Kind::Boolean: return FormulaValue::num(v.number);
        case Kind::Error: return v;
        case Kind::Text: {
            // A text counts only when interpretTypedText reads it as a number; any other text is
            // #VALUE!.
            const TypedEntry e = interpretTypedText(v.text);
            if (e.kind == TypedEntry::Kind::Number) return FormulaValue::num(e.number);
            return FormulaValue::error("#VALUE!");
        }
    }
    return FormulaValue::error("#VALUE!");
}

}  // namespace

FormulaValue Formula::evaluate(const CellLookup& cell) const {
    std::vector<FormulaValue> stack;
    stack.reserve(8);
    for (const Step& step : program_) {
        switch (step.op) {
            case Op::Number: stack.push_back(FormulaValue::num(step.number)); continue;
            case Op::Ref: stack.push_back(cell(step.row, step.col)); continue;
            // Plus leaves the value untouched, so "=+A1" on a text cell gives the text, while
            // "=-A1" converts it.
            case Op::Plus: continue;  // a leading plus changes nothing, not even a text
            case Op::Negate: {
                FormulaValue v = toNumber(stack.back());
                if (v.kind == Kind::Number) v.number = -v.number;
                stack.back() = std::move(v);
                continue;
            }
            default: break;
        }
        // The right operand was pushed last, so it comes off first; the result then overwrites the
        // left operand's slot.
        FormulaValue b = toNumber(stack.back());
        stack.pop_back();
        FormulaValue a = toNumber(stack.back());
        FormulaValue& result = stack.back();
        // The left error wins when both sides are errors.
        if (a.kind == Kind::Error) result = std::move(a);
        else if (b.kind == Kind::Error) result = std::move(b);
        else if (step.op == Op::Add) result = FormulaValue::num(a.number + b.number);
        else if (step.op == Op::Subtract) result = FormulaValue::num(a.number - b.number);
        else if (step.op == Op::Multiply) result = FormulaValue::num(a.number * b.number);
        else if (b.number == 0) result = FormulaValue::error("#DIV/0!");
        else result = FormulaValue::num(a.number / b.number);
        // An overflow such as "=1E308*10" reaches infinity and becomes #NUM!.
        if (result.kind == Kind::Number && !std::isfinite(result.number)) result = FormulaValue::error("#NUM!");
    }
    // The parser refuses any text without a complete expression, so exactly one value is left
    // here.
    FormulaValue v = std::move(stack.back());
    // A formula that only points at an empty cell shows 0.
    if (v.kind == Kind::Empty) return FormulaValue::num(0);
    return v;
}

}  // namespace wb
