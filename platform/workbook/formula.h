#pragma once
// Formulas the reports write: arithmetic over numbers and cell references of
// the same sheet, as "=+M6+R6+W6" or "=(B2-C2)/C2". The sheet computes their
// values when they are read back and stores the results in the saved file.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace wb {

// A computed value, or the value of a referenced cell.
struct FormulaValue {
    enum class Kind { Empty, Number, Text, Boolean, Error };
    Kind kind = Kind::Empty;
    double number = 0;
    std::string text;  // Text; for Error the error's name, as "#DIV/0!"

    static FormulaValue num(double v) { return {Kind::Number, v, {}}; }
    static FormulaValue error(std::string name) { return {Kind::Error, 0, std::move(name)}; }
};

class Formula {
public:
    // Throws std::invalid_argument for a text that is not "=" followed by an
    // expression of numbers, cell references, + - * / and parentheses.
    static std::shared_ptr<const Formula> parse(std::string_view text);

    using CellLookup = std::function<FormulaValue(int row, int col)>;
    FormulaValue evaluate(const CellLookup& cell) const;

private:
    enum class Op : uint8_t { Number, Ref, Plus, Negate, Add, Subtract, Multiply, Divide };
    struct Step {
        Op op;
        double number = 0;
        int row = 0, col = 0;
    };
    std::vector<Step> program_;  // postfix
    friend class FormulaParser;
};

}  // namespace wb
